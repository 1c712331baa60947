/*
** ODPlat_posix.cpp - process exit, error display and the local bell on Linux. Linux doors have no
** local window: there is no bell to sound and errors go to standard error.
*/
#include "ODPlat.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

void ODPlatBeep(void) {}

void ODPlatKeepFileFromChildren(FILE *pFile) {
  int nFd = pFile != nullptr ? fileno(pFile) : -1;
  int nFlags = nFd >= 0 ? fcntl(nFd, F_GETFD) : -1;
  if (nFlags >= 0) fcntl(nFd, F_SETFD, nFlags | FD_CLOEXEC);
}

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
