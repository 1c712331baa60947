/*
** ODSpawn_posix.cpp - one child program with posix_spawnp, waited for with waitpid. The kit's own
** descriptors (the caller's line, the log, the reservation file) are close-on-exec, so the child
** gets only the standard streams, plus the line when it is asked for.
*/
#include "ODSpawn.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int ODSpawnPlatRun(const char *pszPath, const char *const *papszArgs, const char *const *papszEnviro,
                   uintptr_t hKeepLine, int *pnExitCode) {
  posix_spawn_file_actions_t Actions;
  if (posix_spawn_file_actions_init(&Actions) != 0) return 0;
  /* A descriptor duplicated onto itself loses close-on-exec in the child only. */
  int bReady =
      hKeepLine == 0 || posix_spawn_file_actions_adddup2(&Actions, (int)hKeepLine, (int)hKeepLine) == 0;
  pid_t nChild = -1;
  char *const *papszEnv = papszEnviro != nullptr ? const_cast<char *const *>(papszEnviro) : environ;
  int bStarted = bReady && posix_spawnp(&nChild, pszPath, &Actions, nullptr,
                                        const_cast<char *const *>(papszArgs), papszEnv) == 0;
  posix_spawn_file_actions_destroy(&Actions);
  if (!bStarted) return 0;
  int nStatus = 0;
  pid_t nWaited;
  do {
    nWaited = waitpid(nChild, &nStatus, 0);
  } while (nWaited < 0 && errno == EINTR);
  if (nWaited != nChild || !WIFEXITED(nStatus)) return 0;
  *pnExitCode = WEXITSTATUS(nStatus);
  return 1;
}
