/*
** ODSpawn_posix.cpp - one child program with posix_spawnp, waited for with waitpid. The kit's own
** descriptors (the caller's line, the log, the reservation file) are close-on-exec, so the child
** gets only the standard streams, plus the line when it is asked for.
*/
#include "ODSpawn.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

/* 1 when the two descriptors are the same open file (a terminal or pipe shared by both streams). */
static int SameFile(int nFirst, int nSecond) {
  struct stat First, Second;
  if (fstat(nFirst, &First) != 0 || fstat(nSecond, &Second) != 0) return 0;
  return First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
}

/* Points the child's standard input and output (and error, when it shares the output) at /dev/null. */
static int CutStdStreams(posix_spawn_file_actions_t *pActions) {
  int bReady = posix_spawn_file_actions_addopen(pActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(pActions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0;
  if (bReady && SameFile(STDOUT_FILENO, STDERR_FILENO))
    bReady = posix_spawn_file_actions_addopen(pActions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
  return bReady;
}

int ODSpawnPlatRun(const char *pszPath, const char *const *papszArgs, const char *const *papszEnviro,
                   uintptr_t hKeepLine, int bCutStdStreams, int *pnExitCode) {
  posix_spawn_file_actions_t Actions;
  if (posix_spawn_file_actions_init(&Actions) != 0) return 0;
  /* A descriptor duplicated onto itself loses close-on-exec in the child only. */
  int bReady =
      hKeepLine == 0 || posix_spawn_file_actions_adddup2(&Actions, (int)hKeepLine, (int)hKeepLine) == 0;
  if (bReady && bCutStdStreams) bReady = CutStdStreams(&Actions);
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
