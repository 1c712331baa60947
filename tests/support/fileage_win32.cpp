/*
** fileage_win32.cpp - a file's or directory's write time set back on Windows (a directory opens
** only with backup semantics).
*/
#include "fileage.h"

#include <windows.h>

int TestFileMakeOld(const char *pszPath, int nSeconds) {
  HANDLE hFile = CreateFileA(pszPath, FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return 0;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER when;
  when.LowPart = now.dwLowDateTime;
  when.HighPart = now.dwHighDateTime;
  when.QuadPart -= (ULONGLONG)nSeconds * 10000000ULL; /* 100 ns units */
  FILETIME old;
  old.dwLowDateTime = when.LowPart;
  old.dwHighDateTime = when.HighPart;
  BOOL bSet = SetFileTime(hFile, nullptr, &old, &old);
  CloseHandle(hFile);
  return bSet != 0;
}
