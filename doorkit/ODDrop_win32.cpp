/*
** ODDrop_win32.cpp - file attributes, file facts and absolute paths for the drop-file code on
** Windows.
*/
#include "ODDropPlat.h"

#include <windows.h>

#include <cstring>

int ODDropPlatIsHiddenOrSystem(const char *pszPath) {
  DWORD dwAttributes = GetFileAttributesA(pszPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES) return 0;
  return (dwAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

char ODDropPlatSeparator(void) { return '\\'; }

int ODDropPlatIsSeparator(char ch) { return ch == '\\' || ch == '/'; }

int ODDropPlatPathIsAbsolute(const char *pszPath) {
  if (pszPath == nullptr) return 0;
  char chDrive = pszPath[0];
  int bLetter = (chDrive >= 'A' && chDrive <= 'Z') || (chDrive >= 'a' && chDrive <= 'z');
  if (bLetter && pszPath[1] == ':' && ODDropPlatIsSeparator(pszPath[2])) return 1;
  return ODDropPlatIsSeparator(pszPath[0]) && ODDropPlatIsSeparator(pszPath[1]);
}

int ODDropPlatAbsolutePath(const char *pszPath, char *pszAbsolute, size_t nSize) {
  DWORD dwLength = GetFullPathNameA(pszPath, (DWORD)nSize, pszAbsolute, nullptr);
  return dwLength > 0 && dwLength < nSize;
}

int ODDropPlatRegularFile(const char *pszPath, uint64_t *pnSize, uint64_t *pnWrittenTicks) {
  WIN32_FILE_ATTRIBUTE_DATA Info;
  if (!GetFileAttributesExA(pszPath, GetFileExInfoStandard, &Info)) return 0;
  if (Info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return 0;
  *pnSize = ((uint64_t)Info.nFileSizeHigh << 32) | Info.nFileSizeLow;
  *pnWrittenTicks =
      ((uint64_t)Info.ftLastWriteTime.dwHighDateTime << 32) | Info.ftLastWriteTime.dwLowDateTime;
  return 1;
}
