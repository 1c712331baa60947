/*
** ODPlat_posix.cpp - process exit, error display and the local bell on Linux. Linux doors have no
** local window: there is no bell to sound and errors go to standard error.
*/
#include "ODPlat.h"

#include <cstdio>
#include <cstdlib>

void ODPlatBeep(void) {}

[[noreturn]] void ODPlatExitProcess(int nExitCode) {
  fflush(nullptr);
  exit(nExitCode);
}

void ODPlatShowError(const char *pszTitle, const char *pszMessage, int) {
  fprintf(stderr, "%s: %s\n", pszTitle, pszMessage);
  fflush(stderr);
}

/* Linux doors take the command line the way the Windows door program does. */
int ODPlatProgramKind(void) { return kODProgramKindWindowsGui; }

const char *ODPlatGetEnv(const char *pszName) { return getenv(pszName); }
