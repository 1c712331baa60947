/*
** gameplat_posix.cpp - program path, detached start and console on Linux.
*/
#include "gameplat.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

int game_program_path(char *pszPath, size_t nSize) {
  if (nSize < 2) return 0;
  ssize_t n = readlink("/proc/self/exe", pszPath, nSize - 1);
  if (n <= 0 || (size_t)n >= nSize - 1) return 0;
  pszPath[n] = '\0';
  return 1;
}

char game_path_separator(void) { return '/'; }

const char *game_sync_command(void) { return "hub/HOLLOX-SYNC"; }

/* The highest descriptor number that can be open, found before forking (sysconf may lock). */
static int highest_descriptor(void) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536)
    return 65535;
  return (int)limit.rlim_cur - 1;
}

/*
** Closes every descriptor above the standard streams, whatever opened it (the caller's socket, a
** library's connection, a log): the program may outlive the visit, and a descriptor it held would
** keep the caller's line up after the BBS hangs up. Only async-signal-safe calls: the game has threads.
*/
static void close_inherited(int nHighest) {
  if (close_range(3, ~0U, 0) == 0) return;
  for (int nFd = 3; nFd <= nHighest; nFd++) close(nFd);
}

/* In the grandchild: a session of its own, standard streams on /dev/null, nothing else, then the program. */
[[noreturn]] static void exec_detached(const char *pszProgram, int nHighest) {
  int nNull = open("/dev/null", O_RDWR);
  if (nNull >= 0) {
    dup2(nNull, 0);
    dup2(nNull, 1);
    dup2(nNull, 2);
    if (nNull > 2) close(nNull);
  }
  close_inherited(nHighest);
  char *const apszArgs[] = {const_cast<char *>(pszProgram), nullptr};
  execv(pszProgram, apszArgs);
  _exit(127);
}

/*
** Double fork: the intermediate child exits at once and is reaped here, so the program runs on
** without a parent that must wait for it and no zombie stays. The command has no arguments.
*/
int game_start_detached(const char *pszCommandLine) {
  if (access(pszCommandLine, X_OK) != 0) return 0;
  int nHighest = highest_descriptor();
  pid_t nChild = fork();
  if (nChild < 0) return 0;
  if (nChild == 0) {
    setsid();
    pid_t nGrandchild = fork();
    if (nGrandchild == 0) exec_detached(pszCommandLine, nHighest);
    _exit(nGrandchild < 0 ? 1 : 0);
  }
  int nStatus = 0;
  while (waitpid(nChild, &nStatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

/* A Linux program already has the standard streams it was started with. */
int game_open_console(void) { return 1; }
