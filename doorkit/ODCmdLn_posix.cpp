/*
** ODCmdLn_posix.cpp - the command line's platform part on Linux: the built-in splitter splits, the
** program's name comes from /proc, and messages go to standard error.
*/
#include "ODCmdLn.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ODSafe.h"

/* Longest program name taken from /proc; a longer one is cut. */
#define OD_CMDLN_NAME_LIMIT 4096

int ODCmdLnPlatSplit(const char *pszText, tODCmdLnSplit *pSplit) {
  pSplit->pchText = nullptr;
  pSplit->nCount = 0;
  size_t nSize = 0;
  if (!ODSafeAddSize(strlen(pszText), 1, &nSize)) return 0;
  char *pchText = (char *)malloc(nSize);
  if (pchText == nullptr) return 0;
  int nCount = 0;
  if (!ODCmdLnSplitBuiltIn(pszText, pchText, nSize, OD_CMDLN_MAX_ELEMENTS, &nCount)) {
    free(pchText);
    return 0;
  }
  pSplit->pchText = pchText;
  pSplit->nCount = nCount;
  return 1;
}

/* Reads argv[0] from /proc/self/cmdline into szName; 0 when that cannot be read. */
static int ODCmdLnReadOwnArgv0(char *szName, size_t nSize) {
  FILE *pFile = fopen("/proc/self/cmdline", "rb");
  if (pFile == nullptr) return 0;
  size_t nRead = fread(szName, 1, nSize - 1, pFile);
  fclose(pFile);
  szName[nRead] = '\0';
  return nRead > 0;
}

/* The program's name as it was started (argv[0]), else the executable's path, else empty. */
char *ODCmdLnPlatProgramName(void) {
  char szName[OD_CMDLN_NAME_LIMIT + 1];
  if (!ODCmdLnReadOwnArgv0(szName, sizeof szName)) {
    ssize_t nLength = readlink("/proc/self/exe", szName, sizeof szName - 1);
    szName[nLength > 0 ? nLength : 0] = '\0';
  }
  size_t nLength = strlen(szName);
  char *pszName = (char *)malloc(nLength + 1);
  if (pszName == nullptr) return nullptr;
  memcpy(pszName, szName, nLength + 1);
  return pszName;
}

/* No message boxes on Linux: the help goes to standard error under its title. */
void ODCmdLnPlatShowHelp(const char *pszTitle, const char *pszText) {
  fprintf(stderr, "%s\n\n%s\n", pszTitle, pszText);
  fflush(stderr);
}

void ODCmdLnPlatReportWrongEntry(const char *pszMessage) {
  fputs(pszMessage, stderr);
  fflush(stderr);
}
