/*
** synclock_win32.cpp - the one-uploader lock as a named mutex local to the Windows session, one per
** installation: "Local\HolloxNativeSync-" and the first 16 hex digits of the SHA-256 of the game
** directory's full long path in upper case, so two BBSes on one account never wait for each other
** while two spellings of one directory still share the lock. The handle is held from the take to
** the release.
*/
#include "synclock.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "hubclient.h"

static HANDLE hSyncMutex = nullptr;

/* The mutex name of the installation in the current directory; 1 when it could be made. */
static int mutex_name(char *name, size_t size) {
  char directory[MAX_PATH * 2];
  char full[MAX_PATH * 2];
  DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  if (length == 0 || length >= sizeof directory) return 0;
  length = GetLongPathNameA(directory, full, sizeof full);
  if (length == 0 || length >= sizeof full) return 0;
  CharUpperBuffA(full, length);
  char digest[65];
  if (!hx_hash(full, length, nullptr, 0, digest)) return 0;
  int written = snprintf(name, size, "Local\\HolloxNativeSync-%.16s", digest);
  return written > 0 && (size_t)written < size;
}

/*
** Creates or opens the mutex (not initially owned) and tries it without waiting. Held elsewhere:
** busy. An abandoned mutex is ours now but says a run died mid-upload, so it is given back and the
** run fails; the next launch starts clean.
*/
int sync_lock_take(void) {
  char name[64];
  if (!mutex_name(name, sizeof name)) return kSyncLockFailed;
  hSyncMutex = CreateMutexA(nullptr, FALSE, name);
  if (hSyncMutex == nullptr) return kSyncLockFailed;
  DWORD dwWait = WaitForSingleObject(hSyncMutex, 0);
  if (dwWait == WAIT_OBJECT_0) return kSyncLockOwned;
  if (dwWait == WAIT_ABANDONED) ReleaseMutex(hSyncMutex);
  CloseHandle(hSyncMutex);
  hSyncMutex = nullptr;
  return dwWait == WAIT_TIMEOUT ? kSyncLockBusy : kSyncLockFailed;
}

void sync_lock_release(void) {
  if (hSyncMutex == nullptr) return;
  ReleaseMutex(hSyncMutex);
  CloseHandle(hSyncMutex);
  hSyncMutex = nullptr;
}
