/*
** synclock_win32.cpp - the one-uploader lock as the named mutex "Local\HolloxNativeSync", local to
** the Windows session. The handle is held from the take to the release.
*/
#include "synclock.h"

#include <windows.h>

static HANDLE hSyncMutex = nullptr;

/*
** Creates or opens the mutex (not initially owned) and tries it without waiting. Held elsewhere:
** busy. An abandoned mutex is ours now but says a run died mid-upload, so it is given back and the
** run fails; the next launch starts clean.
*/
int sync_lock_take(void) {
  hSyncMutex = CreateMutexA(nullptr, FALSE, "Local\\HolloxNativeSync");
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
