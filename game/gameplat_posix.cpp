/*
** gameplat_posix.cpp - program path, detached start, console and process identity on Linux.
*/
#include "gameplat.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int game_program_path(char *pszPath, size_t nSize) {
  if (nSize < 2) return 0;
  ssize_t n = readlink("/proc/self/exe", pszPath, nSize - 1);
  if (n <= 0 || (size_t)n >= nSize - 1) return 0;
  pszPath[n] = '\0';
  return 1;
}

char game_path_separator(void) { return '/'; }

const char *game_sync_command(void) { return "hub/HOLLOX-SYNC"; }

/* In the grandchild: a session of its own, standard streams on /dev/null, then the program. */
[[noreturn]] static void exec_detached(const char *pszProgram) {
  int nNull = open("/dev/null", O_RDWR);
  if (nNull >= 0) {
    dup2(nNull, 0);
    dup2(nNull, 1);
    dup2(nNull, 2);
    if (nNull > 2) close(nNull);
  }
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
  pid_t nChild = fork();
  if (nChild < 0) return 0;
  if (nChild == 0) {
    setsid();
    pid_t nGrandchild = fork();
    if (nGrandchild == 0) exec_detached(pszCommandLine);
    _exit(nGrandchild < 0 ? 1 : 0);
  }
  int nStatus = 0;
  while (waitpid(nChild, &nStatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

/* A Linux program already has the standard streams it was started with. */
int game_open_console(void) { return 1; }

unsigned long game_process_id(void) { return (unsigned long)getpid(); }

/* Field 22 of /proc/<id>/stat, counted after the parenthesised command name that may hold blanks. */
int game_process_start(unsigned long nId, unsigned long long *pStart) {
  char szPath[64];
  snprintf(szPath, sizeof szPath, "/proc/%lu/stat", nId);
  FILE *pFile = fopen(szPath, "r");
  if (pFile == nullptr) return errno == ENOENT ? 0 : -1;
  char szStat[1024];
  size_t nRead = fread(szStat, 1, sizeof szStat - 1, pFile);
  fclose(pFile);
  szStat[nRead] = '\0';
  const char *pszAfterName = strrchr(szStat, ')');
  if (pszAfterName == nullptr) return -1;
  /* After ") " come field 3 (state) to field 22 (start time): skip 19 fields. */
  const char *p = pszAfterName + 1;
  for (int nField = 3; nField < 22 && p != nullptr; ++nField) p = strchr(p + 1, ' ');
  if (p == nullptr || sscanf(p, "%llu", pStart) != 1) return -1;
  return 1;
}

int game_host_name(char *pszName, size_t nSize) {
  if (nSize < 2 || gethostname(pszName, nSize - 1) != 0) return 0;
  pszName[nSize - 1] = '\0';
  return 1;
}
