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
*/
#include "writelock.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "gameplat.h"
#include "hx_os.h"

namespace hollox {

namespace fs = std::filesystem;

enum { kMarkMax = 160, kHostMax = 64, kReleaseTries = 10, kReleaseWaitMs = 10 };

static const char kLockPath[] = "data/.hollox-write.lock";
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
  std::error_code ec;
  fs::file_time_type changed = fs::last_write_time(kLockPath, ec);
  if (ec) return 0;
  return fs::file_time_type::clock::now() - changed > std::chrono::seconds(kWriteLockStaleSeconds);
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
  std::error_code ec;
  if (!fs::create_directory(szClaim, ec) || ec) return 0;
  char szNow[kMarkMax];
  mark_read(szNow, sizeof szNow);
  if (strcmp(szNow, pszMark) != 0) {
    fs::remove(szClaim, ec);
    return 0;
  }
  mark_write();
  return 1;
}

/*
** create_directory reports an existing directory as false without an error, and an existing file
** as file_exists; both mean "held". Any other failure gives up at once.
*/
int write_lock_take(void) {
  for (int nAttempt = 1; nAttempt <= kWriteLockAttempts; ++nAttempt) {
    std::error_code ec;
    if (fs::create_directory(kLockPath, ec) && !ec) {
      mark_write();
      return 1;
    }
    if (ec && ec != std::errc::file_exists) return 0;
    char szMark[kMarkMax];
    if (lock_is_stale(szMark, sizeof szMark) && lock_take_over(szMark)) return 1;
    if (nAttempt < kWriteLockAttempts)
      std::this_thread::sleep_for(std::chrono::milliseconds(kWriteLockWaitMs));
  }
  return 0;
}

/* Another node reading the mark at this moment can make a removal fail on Windows; try again. */
void write_lock_release(void) {
  for (int nTry = 0; nTry < kReleaseTries; ++nTry) {
    std::error_code ec;
    fs::remove_all(kLockPath, ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseWaitMs));
  }
}

} // namespace hollox
