/*
** gameplat_posix.cpp - path texts, console and process identity on Linux.
*/
#include "gameplat.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

char game_path_separator(void) { return '/'; }

const char *game_sync_command(void) { return "hub/HOLLOX-SYNC"; }

/* A Linux program already has the standard streams it was started with. */
int game_open_console(void) { return 1; }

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

/*
** A flock on the directory itself. flock has no time-out, so a helper thread blocks in it and the
** caller waits for that thread with one; a caller that gives up leaves the thread to let go of the
** lock the moment it gets it.
*/
struct gate_wait {
  std::mutex guard;
  std::condition_variable changed;
  int hDirectory = -1;
  int nOutcome = 0; /* 1 locked, -1 failed, 0 still waiting */
  int bAbandoned = 0;
};

static void gate_block(std::shared_ptr<gate_wait> pWait) {
  int nResult;
  do nResult = flock(pWait->hDirectory, LOCK_EX);
  while (nResult != 0 && errno == EINTR);
  std::lock_guard<std::mutex> lock(pWait->guard);
  if (pWait->bAbandoned) {
    close(pWait->hDirectory); /* releases the lock it may have got */
    return;
  }
  pWait->nOutcome = nResult == 0 ? 1 : -1;
  pWait->changed.notify_one();
}

/* Starts the blocking wait on a thread; 0 when no thread could be started. */
static int gate_start_wait(std::shared_ptr<gate_wait> pWait) {
  try {
    std::thread(gate_block, pWait).detach();
    return 1;
  } catch (const std::system_error &) {
    return 0;
  }
}

int game_gate_take(const char *pszDirectory, int nTimeoutMs, intptr_t *pnGate) {
  int hDirectory = open(pszDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (hDirectory < 0) return -1;
  if (flock(hDirectory, LOCK_EX | LOCK_NB) == 0) {
    *pnGate = hDirectory;
    return 1;
  }
  if (errno != EWOULDBLOCK) {
    close(hDirectory);
    return -1;
  }
  std::shared_ptr<gate_wait> pWait = std::make_shared<gate_wait>();
  pWait->hDirectory = hDirectory;
  if (!gate_start_wait(pWait)) {
    close(hDirectory);
    return -1;
  }
  std::unique_lock<std::mutex> lock(pWait->guard);
  pWait->changed.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return pWait->nOutcome != 0; });
  if (pWait->nOutcome == 0) {
    pWait->bAbandoned = 1;
    return 0;
  }
  if (pWait->nOutcome < 0) {
    close(hDirectory);
    return -1;
  }
  *pnGate = hDirectory;
  return 1;
}

void game_gate_release(intptr_t nGate) { close((int)nGate); }
