/*
** main.cpp - bbshost: a local BBS host for trying doors without a BBS. See --help.
*/
#include <cstdio>

#include "bbshost.h"

int main(int argc, char **argv) {
  static tHostOptions Options;
  char szError[256];
  int nResult = HostParseOptions(argc, argv, &Options, szError, sizeof szError);
  if (nResult == kHostParseHelp) {
    fputs(HostUsageText(), stdout);
    return 0;
  }
  if (nResult != kHostParseOk) {
    fprintf(stderr, "bbshost: %s\n", szError);
    return 2;
  }
  return HostServe(&Options);
}
