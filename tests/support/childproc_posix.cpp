/*
** childproc_posix.cpp - starting and reaping self-children on Linux.
*/
#include "childproc.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

void ChildProcSelfPath(char *pszPath, int nSize) {
  if (nSize < 1) return;
  // readlink adds no terminator, so one byte is held back for it. A failure returns -1, which the
  // next line turns into an empty string.
  ssize_t got = readlink("/proc/self/exe", pszPath, (size_t)nSize - 1);
  pszPath[got > 0 ? got : 0] = '\0';
}

int ChildProcStartSelf(const char *pszEnvName, const char *pszValue, tChildProc *pChild) {
  pChild->id = 0;
  char self[4096];
  ChildProcSelfPath(self, sizeof self);
  if (self[0] == '\0') return 0;

  // With the "=" in the prefix only the whole name matches: for AB, "AB=1" is dropped and "ABC=1"
  // stays.
  std::string prefix = std::string(pszEnvName) + "=";
  std::string added = prefix + pszValue;
  std::vector<char *> env;
  for (char **entry = environ; *entry != nullptr; ++entry)
    if (strncmp(*entry, prefix.c_str(), prefix.size()) != 0) env.push_back(*entry);
  // The array only points at the strings, so added must outlive the spawn call.
  env.push_back(added.data());
  env.push_back(nullptr);

  char *argv[] = {self, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0) return 0;
  pChild->id = pid;
  return 1;
}

int ChildProcWait(tChildProc *pChild, int nTimeoutMs) {
  pid_t pid = (pid_t)pChild->id;
  if (pid <= 0) return -1;
  // Cleared before waiting, so a second call returns -1 and never waits on a process number
  // already reaped.
  pChild->id = 0;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  for (;;) {
    // Polled before the deadline is checked, so even a time-out of 0 collects a child that has
    // ended.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // A killed child stays a zombie until it is reaped.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
