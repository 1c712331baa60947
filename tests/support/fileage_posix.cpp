/*
** fileage_posix.cpp - a file's times set back on Linux.
*/
#include "fileage.h"

#include <sys/time.h>

#include <ctime>

int TestFileMakeOld(const char *pszPath, int nSeconds) {
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = time(nullptr) - nSeconds;
  times[0].tv_usec = times[1].tv_usec = 0;
  return utimes(pszPath, times) == 0;
}
