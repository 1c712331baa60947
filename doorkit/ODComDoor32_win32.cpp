/*
** ODComDoor32_win32.cpp - DOOR32.DLL, loaded at run time; its six entry points are called through
** their real stdcall types.
*/
#include "ODComDoor32Plat.h"

#include <windows.h>

// Finds the library's entry points at run time, calls them, and turns its two events into the
// layer's wait codes. Load fills the record that every later call reads, and those calls use its
// pointers without testing them again. Shutdown has to come before unload, which frees the module
// and wipes the pointers.
typedef BOOL(WINAPI *tDoorInitialize)(void);
typedef BOOL(WINAPI *tDoorShutdown)(void);
typedef BOOL(WINAPI *tDoorWrite)(const BYTE *pbtBuffer, DWORD nSize);
typedef DWORD(WINAPI *tDoorRead)(BYTE *pbtBuffer, DWORD nSize);
typedef HANDLE(WINAPI *tDoorGetEventHandle)(void);

/* GetProcAddress's result kept in the generic type; the callers below convert it back. */
static tODComProc FindProc(HMODULE hModule, const char *pszName) {
  // A missing export gives null, and the casts keep it null for the load's check.
  return reinterpret_cast<tODComProc>(reinterpret_cast<void *>(GetProcAddress(hModule, pszName)));
}

int ODComPlatDoor32Load(tODComDoor32 *pDoor32) {
  HMODULE hModule = LoadLibraryA("DOOR32.DLL");
  if (hModule == nullptr) return 0;
  pDoor32->hModule = (void *)hModule;
  pDoor32->pfInitialize = FindProc(hModule, "DoorInitialize");
  pDoor32->pfShutdown = FindProc(hModule, "DoorShutdown");
  pDoor32->pfWrite = FindProc(hModule, "DoorWrite");
  pDoor32->pfRead = FindProc(hModule, "DoorRead");
  pDoor32->pfGetAvailableEventHandle = FindProc(hModule, "DoorGetAvailableEventHandle");
  pDoor32->pfGetOfflineEventHandle = FindProc(hModule, "DoorGetOfflineEventHandle");
  if (pDoor32->pfInitialize && pDoor32->pfShutdown && pDoor32->pfWrite && pDoor32->pfRead &&
      pDoor32->pfGetAvailableEventHandle && pDoor32->pfGetOfflineEventHandle) {
    return 1;
  }
  // One missing entry point rejects the library, and unloading also wipes the pointers already
  // found.
  ODComPlatDoor32Unload(pDoor32);
  return 0;
}

void ODComPlatDoor32Unload(tODComDoor32 *pDoor32) {
  if (pDoor32->hModule != nullptr) FreeLibrary((HMODULE)pDoor32->hModule);
  // With the module handle cleared, a second unload frees nothing.
  ZeroMemory(pDoor32, sizeof *pDoor32);
}

int ODComPlatDoor32Initialize(const tODComDoor32 *pDoor32) {
  return reinterpret_cast<tDoorInitialize>(pDoor32->pfInitialize)() != FALSE;
}

void ODComPlatDoor32Shutdown(const tODComDoor32 *pDoor32) {
  reinterpret_cast<tDoorShutdown>(pDoor32->pfShutdown)();
}

static HANDLE AvailableEvent(const tODComDoor32 *pDoor32) {
  return reinterpret_cast<tDoorGetEventHandle>(pDoor32->pfGetAvailableEventHandle)();
}

static HANDLE OfflineEvent(const tODComDoor32 *pDoor32) {
  return reinterpret_cast<tDoorGetEventHandle>(pDoor32->pfGetOfflineEventHandle)();
}

int ODComPlatDoor32Offline(const tODComDoor32 *pDoor32) {
  // The zero timeout only polls; a failed wait counts as still online.
  return WaitForSingleObject(OfflineEvent(pDoor32), 0) == WAIT_OBJECT_0;
}

/* The available event comes first, so data that is still buffered is read before the hang-up. */
int ODComPlatDoor32WaitAvailable(const tODComDoor32 *pDoor32, int nMilliseconds) {
  DWORD nTimeout = nMilliseconds < 0 ? INFINITE : (DWORD)nMilliseconds;
  DWORD nResult;
  if (nMilliseconds < 0) {
    HANDLE ahEvents[2] = {AvailableEvent(pDoor32), OfflineEvent(pDoor32)};
    nResult = WaitForMultipleObjects(2, ahEvents, FALSE, nTimeout);
    // Index 1 is the offline event. Reporting it as a failure makes a blocking Door32GetByte
    // return a general failure.
    if (nResult == WAIT_OBJECT_0 + 1) return kComWaitFailed;
  } else {
    // A bounded wait does not watch the offline event, so a hang-up without data shows here as a
    // timeout.
    nResult = WaitForSingleObject(AvailableEvent(pDoor32), nTimeout);
  }
  if (nResult == WAIT_OBJECT_0) return kComWaitReady;
  return nResult == WAIT_TIMEOUT ? kComWaitTimeout : kComWaitFailed;
}

int ODComPlatDoor32Read(const tODComDoor32 *pDoor32, uint8_t *pbtBuffer, int nSize) {
  // A negative size would turn into a huge DWORD.
  if (nSize <= 0) return 0;
  DWORD nRead = reinterpret_cast<tDoorRead>(pDoor32->pfRead)(pbtBuffer, (DWORD)nSize);
  // Caps the count at the buffer size: with nSize 1, a reported 5 becomes 1.
  return nRead > (DWORD)nSize ? nSize : (int)nRead;
}

int ODComPlatDoor32Write(const tODComDoor32 *pDoor32, const uint8_t *pbtBuffer, size_t nSize) {
  // The BOOL is the only result; no count of bytes written comes back.
  return reinterpret_cast<tDoorWrite>(pDoor32->pfWrite)(pbtBuffer, (DWORD)nSize) != FALSE;
}
