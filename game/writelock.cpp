/*
** writelock.cpp - the cross-node write lock and the take-over of a lock whose holder is gone.
**
** The lock is a directory, because creating one is atomic everywhere. Its holder writes a mark
** file into it: machine, process id and process start time (the start time tells a reused id
** apart). A later node judges a held lock stale when the mark names a process of this machine
** that no longer runs, or when the lock is older than five minutes and its holder cannot be shown
** alive (no mark, an older build's lock, another machine's process). A live holder is always waited
** for. Take-over is a claim directory inside the stale lock named after the mark judged stale:
** only one node can create it, and the claim holds only while the mark is still the one judged,
** so a node that judged a lock already taken over and given back touches nothing.
**
** Nodes of this machine first queue on the operating system's lock of the data directory (the
** gate), held from taking the lock directory until giving it back: a waiting node sleeps there and
** wakes the moment the holder lets go, instead of trying every 100 ms. The lock directory keeps its
** meaning for everything else (nodes of other machines or builds, stale take-over), and the whole
** wait, gate and directory together, stays within the 100 attempts' ten seconds.
*/
#include "writelock.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gamedir.h"
#include "gameplat.h"
#include "hx_os.h"

namespace hollox {

enum { kMarkMax = 160, kHostMax = 64, kReleaseTries = 10, kReleaseWaitMs = 10 };

static const char kDataPath[] = "data";
static const char kLockPath[] = "data/.hollox-write.lock";

static intptr_t nHeldGate = 0;
static int bGateHeld = 0;
static const char kMarkPath[] = "data/.hollox-write.lock/holder";

int write_lock_mark(char *pszMark, size_t nSize) {
  char szHost[kHostMax];
  if (!game_host_name(szHost, sizeof szHost)) snprintf(szHost, sizeof szHost, "%s", "-");
  unsigned long long nStart = 0;
  unsigned long nId = hx_os_process_id();
  if (game_process_start(nId, &nStart) != 1) nStart = 0;
  int nLength = snprintf(pszMark, nSize, "%s %lu %llu", szHost, nId, nStart);
  return nLength > 0 && (size_t)nLength < nSize;
}

/* Writes this process's mark into the lock it holds; a lock without one is judged by age alone. */
static void mark_write(void) {
  char szMark[kMarkMax];
  if (!write_lock_mark(szMark, sizeof szMark)) return;
  FILE *pFile = fopen(kMarkPath, "w");
  if (pFile == nullptr) return;
  fprintf(pFile, "%s\n", szMark);
  fclose(pFile);
}

/* The held lock's mark, "" when there is none (or it is being written); line end removed. */
static void mark_read(char *pszMark, size_t nSize) {
  pszMark[0] = '\0';
  FILE *pFile = fopen(kMarkPath, "r");
  if (pFile == nullptr) return;
  if (fgets(pszMark, (int)nSize, pFile) == nullptr) pszMark[0] = '\0';
  fclose(pFile);
  pszMark[strcspn(pszMark, "\r\n")] = '\0';
}

/* What a mark says of its holder: gone for certain, alive for certain, or unknown. */
enum holder_state { kHolderUnknown, kHolderGone, kHolderAlive };

static holder_state holder_judge(const char *pszMark) {
  char szHost[kHostMax], szOurHost[kHostMax];
  unsigned long nId = 0;
  unsigned long long nStart = 0;
  if (sscanf(pszMark, "%63s %lu %llu", szHost, &nId, &nStart) != 3) return kHolderUnknown;
  if (!game_host_name(szOurHost, sizeof szOurHost) || strcmp(szHost, szOurHost) != 0)
    return kHolderUnknown;
  unsigned long long nRunning = 0;
  int nFound = game_process_start(nId, &nRunning);
  if (nFound == 0) return kHolderGone;
  if (nFound < 0) return kHolderUnknown;
  if (nStart != 0 && nRunning != nStart) return kHolderGone; /* the id now names another process */
  return kHolderAlive;
}

/* 1 when the lock directory was last changed more than five minutes ago. */
static int lock_is_old(void) {
  long long nAge = 0;
  return game_path_age_seconds(kLockPath, &nAge) && nAge > kWriteLockStaleSeconds;
}

/* 1 when the held lock's holder is gone; pszMark gets the mark it was judged by. */
static int lock_is_stale(char *pszMark, size_t nSize) {
  mark_read(pszMark, nSize);
  holder_state state = pszMark[0] != '\0' ? holder_judge(pszMark) : kHolderUnknown;
  if (state == kHolderGone) return 1;
  return state == kHolderUnknown && lock_is_old();
}

/* The claim's path inside the lock: the judged mark with everything but letters and digits as "-". */
static void claim_path(const char *pszMark, char *pszPath, size_t nSize) {
  char szToken[kMarkMax];
  size_t n = 0;
  for (const char *p = pszMark; *p != '\0' && n + 1 < sizeof szToken; ++p)
    szToken[n++] = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')
                       ? *p
                       : '-';
  szToken[n] = '\0';
  snprintf(pszPath, nSize, "%s/taken-over-%s", kLockPath, n > 0 ? szToken : "unmarked");
}

/*
** Takes over the lock judged stale by pszMark: the claim must be ours and the mark unchanged.
** The claim stays inside until the lock is given back, so a second judge of the same mark loses.
*/
static int lock_take_over(const char *pszMark) {
  char szClaim[sizeof kLockPath + kMarkMax + 16];
  claim_path(pszMark, szClaim, sizeof szClaim);
  if (game_dir_make(szClaim) != kGameDirMade) return 0;
  char szNow[kMarkMax];
  mark_read(szNow, sizeof szNow);
  if (strcmp(szNow, pszMark) != 0) {
    game_path_remove(szClaim);
    return 0;
  }
  mark_write();
  return 1;
}

/*
** The lock directory, in up to nAttempts attempts 100 ms apart. A directory or a file already
** there under its name means "held"; any other failure gives up at once.
*/
static int lock_directory_take(int nAttempts) {
  for (int nAttempt = 1; nAttempt <= nAttempts; ++nAttempt) {
    int nMade = game_dir_make(kLockPath);
    if (nMade == kGameDirMade) {
      mark_write();
      return 1;
    }
    if (nMade == kGameDirFailed) return 0;
    char szMark[kMarkMax];
    if (lock_is_stale(szMark, sizeof szMark) && lock_take_over(szMark)) return 1;
    if (nAttempt < nAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(kWriteLockWaitMs));
  }
  return 0;
}

static void gate_let_go(void) {
  if (bGateHeld) game_gate_release(nHeldGate);
  bGateHeld = 0;
}

/* The gate first (when the system has one), then the directory in the time that is left. */
int write_lock_take(void) {
  const int nBudgetMs = kWriteLockAttempts * kWriteLockWaitMs;
  std::chrono::steady_clock::time_point tStart = std::chrono::steady_clock::now();
  int nGate = bGateHeld ? 1 : game_gate_take(kDataPath, nBudgetMs, &nHeldGate);
  if (nGate == 0) return 0;
  bGateHeld = nGate == 1;
  long long nWaitedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
  long long nLeftMs = nBudgetMs - nWaitedMs;
  int nAttempts = nLeftMs > kWriteLockWaitMs ? (int)(nLeftMs / kWriteLockWaitMs) : 1;
  if (lock_directory_take(nAttempts)) return 1;
  gate_let_go();
  return 0;
}

/*
** Another node reading the mark at this moment can make a removal fail on Windows; try again. The
** gate goes last, so the next node of this machine finds the directory gone.
*/
void write_lock_release(void) {
  for (int nTry = 0; nTry < kReleaseTries; ++nTry) {
    if (game_dir_remove_tree(kLockPath)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseWaitMs));
  }
  gate_let_go();
}

} // namespace hollox
