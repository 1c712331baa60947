/*
** gameplat_posix.cpp - program path, detached start, console and process identity on Linux.
*/
#include "gameplat.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* argv[0] and the directory the program was started in, kept by the entry. */
static char szInvokedName[4096];
static char szStartDirectory[4096];

void game_note_invocation(const char *pszArgv0) {
  szInvokedName[0] = '\0';
  if (pszArgv0 == nullptr || strlen(pszArgv0) >= sizeof szInvokedName) return;
  if (getcwd(szStartDirectory, sizeof szStartDirectory) == nullptr) return;
  strcpy(szInvokedName, pszArgv0);
}

/* 1 when path leads (through any links) to the binary that is running. */
static int is_running_binary(const char *pszPath) {
  struct stat self, candidate;
  if (stat("/proc/self/exe", &self) != 0 || stat(pszPath, &candidate) != 0) return 0;
  return self.st_dev == candidate.st_dev && self.st_ino == candidate.st_ino;
}

/* dir and name joined into pszPath, dir made absolute against the start directory; 1 when that is
** the running binary. */
static int join_absolute(const char *pszDir, size_t nDir, const char *pszName, char *pszPath, size_t nSize) {
  int nLength;
  if (nDir == 0)
    nLength = snprintf(pszPath, nSize, "%s/%s", szStartDirectory, pszName);
  else if (pszDir[0] == '/')
    nLength = snprintf(pszPath, nSize, "%.*s/%s", (int)nDir, pszDir, pszName);
  else
    nLength = snprintf(pszPath, nSize, "%s/%.*s/%s", szStartDirectory, (int)nDir, pszDir, pszName);
  return nLength > 0 && (size_t)nLength < nSize && is_running_binary(pszPath);
}

/* A bare name was found through PATH, as a shell or execvp finds it. */
static int search_path(const char *pszName, char *pszPath, size_t nSize) {
  const char *pszList = getenv("PATH");
  if (pszList == nullptr) return 0;
  for (const char *p = pszList;; ++p) {
    const char *pszEnd = strchr(p, ':');
    size_t nDir = pszEnd ? (size_t)(pszEnd - p) : strlen(p);
    if (join_absolute(p, nDir, pszName, pszPath, nSize)) return 1;
    if (pszEnd == nullptr) return 0;
    p = pszEnd;
  }
}

/*
** The path the program was started by, made absolute but with no link resolved: one binary linked
** into several BBS game directories keeps each BBS's data beside its own link. When argv[0] does not
** lead to the running binary, the binary's real location.
*/
int game_program_path(char *pszPath, size_t nSize) {
  if (nSize < 2) return 0;
  const char *pszName = szInvokedName;
  if (pszName[0] != '\0') {
    if (pszName[0] == '/') {
      if (strlen(pszName) < nSize && is_running_binary(pszName)) {
        strcpy(pszPath, pszName);
        return 1;
      }
    } else if (strchr(pszName, '/') != nullptr ? join_absolute("", 0, pszName, pszPath, nSize)
                                              : search_path(pszName, pszPath, nSize)) {
      return 1;
    }
  }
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
