/*
** ODPlat_posix.cpp - process exit, error display, the local bell and directory listing on Linux.
** Linux doors have no local window: there is no bell to sound and errors go to standard error.
*/
#include "ODPlat.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void ODPlatBeep(void) {}

void ODPlatKeepFileFromChildren(FILE *pFile) {
  int nFd = pFile != nullptr ? fileno(pFile) : -1;
  int nFlags = nFd >= 0 ? fcntl(nFd, F_GETFD) : -1;
  if (nFlags >= 0) fcntl(nFd, F_SETFD, nFlags | FD_CLOEXEC);
}

/*
** Like ExitProcess: the files are flushed, but the libraries' exit handlers do not run. A thread the
** door left running (a chat worker still busy with its request) would otherwise meet the library it
** is using torn down under it, and the caller's hang-up would end in a crash instead of its error
** level. Only handlers registered with at_quick_exit run.
*/
[[noreturn]] void ODPlatExitProcess(int nExitCode) {
  fflush(nullptr);
  quick_exit(nExitCode);
}

void ODPlatShowError(const char *pszTitle, const char *pszMessage, int) {
  fprintf(stderr, "%s: %s\n", pszTitle, pszMessage);
  fflush(stderr);
}

/* Linux doors take the command line the way the Windows door program does. */
int ODPlatProgramKind(void) { return kODProgramKindWindowsGui; }

const char *ODPlatGetEnv(const char *pszName) { return getenv(pszName); }

int ODPlatForEachName(const char *pszDir, tODNameVisitor pfVisit, void *pContext) {
  DIR *pDir = opendir(pszDir);
  if (pDir == nullptr) return 0;
  for (const struct dirent *pEntry = readdir(pDir); pEntry != nullptr; pEntry = readdir(pDir)) {
    if (strcmp(pEntry->d_name, ".") == 0 || strcmp(pEntry->d_name, "..") == 0) continue;
    if (!pfVisit(pEntry->d_name, pContext)) break;
  }
  closedir(pDir);
  return 1;
}
