/*
** gamedir_win32.cpp - the storage's directory work on Windows.
*/
#include "gamedir.h"

#include <windows.h>

// Does the directory work with Win32 calls and keeps no state of its own; failures are sorted by
// the thread's last error, and file attributes tell directories, links and files apart.
int game_dir_make(const char *pszPath) {
  if (CreateDirectoryA(pszPath, nullptr)) return kGameDirMade;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return kGameDirFailed;
  DWORD nAttributes = GetFileAttributesA(pszPath);
  return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kGameDirThere
                                                                                            : kGameDirTaken;
}

int game_dir_change(const char *pszPath) { return SetCurrentDirectoryA(pszPath) != 0; }

// Must run directly after the failed call, since another API call may overwrite the last error.
static int is_gone(void) {
  DWORD nError = GetLastError();
  return nError == ERROR_FILE_NOT_FOUND || nError == ERROR_PATH_NOT_FOUND;
}

/* A directory link (junction or symbolic link) counts as a link: removed as itself, never entered. */
int game_path_kind(const char *pszPath) {
  DWORD nAttributes = GetFileAttributesA(pszPath);
  if (nAttributes == INVALID_FILE_ATTRIBUTES) return is_gone() ? kGamePathAbsent : kGamePathUnknown;
  if ((nAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(nAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return kGamePathDirectory;
  return kGamePathOther;
}

int game_path_remove(const char *pszPath) {
  DWORD nAttributes = GetFileAttributesA(pszPath);
  if (nAttributes == INVALID_FILE_ATTRIBUTES) return is_gone();
  // A directory link also carries the directory attribute, so RemoveDirectoryA takes the link and
  // leaves its target; a real directory must be empty already.
  BOOL bRemoved = (nAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(pszPath) : DeleteFileA(pszPath);
  return bRemoved || is_gone();
}

/* File times count 100-nanosecond steps. */
int game_path_age_seconds(const char *pszPath, long long *pnSeconds) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(pszPath, GetFileExInfoStandard, &info)) return 0;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Joins the two 32-bit halves into one 64-bit count. The subtraction is signed, so a write time
  // 30,000,000 steps ahead gives -3 seconds, not a huge age.
  ULARGE_INTEGER written = {{info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime}};
  ULARGE_INTEGER current = {{now.dwLowDateTime, now.dwHighDateTime}};
  *pnSeconds = ((long long)current.QuadPart - (long long)written.QuadPart) / 10000000;
  return 1;
}
