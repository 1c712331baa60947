/*
** options.cpp - HOLLOX-CONFIG's command line for the setup path.
*/
#include <cstring>

#include "setup.h"

namespace hollox_setup {

/* Keeps at most nSize - 1 bytes of the option's value. */
static void take_value(char *pszField, size_t nSize, const char *pszValue) {
  size_t nLength = strnlen(pszValue, nSize - 1);
  memcpy(pszField, pszValue, nLength);
  pszField[nLength] = '\0';
}

/* Reads "--gui-setup", "--bbs", "--domain" and "--interbbs"; a value option standing last is
** ignored, and anything else is skipped. */
void setup_read_options(int argc, char **argv, SetupOptions *pOptions) {
  memset(pOptions, 0, sizeof *pOptions);
  for (int i = 1; i < argc; ++i) {
    const char *pszArg = argv[i];
    if (strcmp(pszArg, "--gui-setup") == 0) {
      pOptions->bGuiSetup = 1;
      continue;
    }
    if (i + 1 >= argc) continue;
    if (strcmp(pszArg, "--bbs") == 0) {
      take_value(pOptions->szBbs, sizeof pOptions->szBbs, argv[++i]);
      pOptions->bHaveBbs = 1;
    } else if (strcmp(pszArg, "--domain") == 0) {
      take_value(pOptions->szDomain, sizeof pOptions->szDomain, argv[++i]);
      pOptions->bHaveDomain = 1;
    } else if (strcmp(pszArg, "--interbbs") == 0) {
      take_value(pOptions->szAnswer, sizeof pOptions->szAnswer, argv[++i]);
      pOptions->bHaveAnswer = 1;
    }
  }
}

} // namespace hollox_setup
