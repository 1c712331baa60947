/*
** ODRsv_win32.cpp - the reservation file on Windows: a shared handle and LockFileEx ranges that
** fail at once. Windows locks are mandatory, which is why the kit never reads a locked live byte.
*/
#include "ODRsvPlat.h"

#include <windows.h>

static HANDLE ODRsvPlatHandle(tODRsvFile hFile) { return reinterpret_cast<HANDLE>(hFile); }

/* Opens with the given disposition, shared for reading, writing and deleting. */
static HANDLE ODRsvPlatCreate(const char *pszPath, DWORD dwDisposition) {
  return CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, dwDisposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

/* An OVERLAPPED that only carries a file offset. */
static OVERLAPPED ODRsvPlatAt(uint64_t nOffset) {
  OVERLAPPED Where = {};
  Where.Offset = (DWORD)(nOffset & 0xFFFFFFFFu);
  Where.OffsetHigh = (DWORD)(nOffset >> 32);
  return Where;
}

int ODRsvPlatOpen(const char *pszPath, tODRsvFile *phFile) {
  for (int nTry = 0; nTry < 2; ++nTry) {
    HANDLE hFile = ODRsvPlatCreate(pszPath, OPEN_EXISTING);
    if (hFile != INVALID_HANDLE_VALUE) {
      *phFile = reinterpret_cast<tODRsvFile>(hFile);
      return 1;
    }
    DWORD dwError = GetLastError();
    if (dwError != ERROR_FILE_NOT_FOUND) return 0;
    hFile = ODRsvPlatCreate(pszPath, CREATE_NEW);
    if (hFile == INVALID_HANDLE_VALUE) {
      dwError = GetLastError();
      if (dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS) continue;
      return 0;
    }
    /* Best effort: the header is completed under the file lock, whatever this leaves. */
    static const unsigned char abtZero[128] = {};
    ODRsvPlatWrite(reinterpret_cast<tODRsvFile>(hFile), 0, abtZero, sizeof abtZero);
    *phFile = reinterpret_cast<tODRsvFile>(hFile);
    return 1;
  }
  return 0;
}

void ODRsvPlatClose(tODRsvFile hFile) {
  if (hFile != kODRsvNoFile) CloseHandle(ODRsvPlatHandle(hFile));
}

int ODRsvPlatTryLock(tODRsvFile hFile, uint64_t nOffset, uint32_t nLength) {
  OVERLAPPED Where = ODRsvPlatAt(nOffset);
  if (LockFileEx(ODRsvPlatHandle(hFile), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 nLength, 0, &Where))
    return 1;
  DWORD dwError = GetLastError();
  return dwError == ERROR_LOCK_VIOLATION || dwError == ERROR_SHARING_VIOLATION ? 0 : -1;
}

void ODRsvPlatUnlock(tODRsvFile hFile, uint64_t nOffset, uint32_t nLength) {
  OVERLAPPED Where = ODRsvPlatAt(nOffset);
  UnlockFileEx(ODRsvPlatHandle(hFile), 0, nLength, 0, &Where);
}

int ODRsvPlatRead(tODRsvFile hFile, uint64_t nOffset, void *pBuffer, uint32_t nLength) {
  OVERLAPPED Where = ODRsvPlatAt(nOffset);
  DWORD dwRead = 0;
  return ReadFile(ODRsvPlatHandle(hFile), pBuffer, nLength, &dwRead, &Where) && dwRead == nLength;
}

int ODRsvPlatWrite(tODRsvFile hFile, uint64_t nOffset, const void *pBuffer, uint32_t nLength) {
  OVERLAPPED Where = ODRsvPlatAt(nOffset);
  DWORD dwWritten = 0;
  return WriteFile(ODRsvPlatHandle(hFile), pBuffer, nLength, &dwWritten, &Where) &&
         dwWritten == nLength;
}

int ODRsvPlatSize(tODRsvFile hFile, uint64_t *pnSize) {
  LARGE_INTEGER Size;
  if (!GetFileSizeEx(ODRsvPlatHandle(hFile), &Size) || Size.QuadPart < 0) return 0;
  *pnSize = (uint64_t)Size.QuadPart;
  return 1;
}

uint32_t ODRsvPlatProcessId(void) { return (uint32_t)GetCurrentProcessId(); }
