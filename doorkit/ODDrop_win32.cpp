/*
** ODDrop_win32.cpp - file attributes and absolute paths for the drop-file code on Windows.
*/
#include "ODDropPlat.h"

#include <windows.h>

int ODDropPlatIsHiddenOrSystem(const char *pszPath) {
  DWORD dwAttributes = GetFileAttributesA(pszPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES) return 0;
  return (dwAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

static int IsSlash(char ch) { return ch == '\\' || ch == '/'; }

int ODDropPlatPathIsAbsolute(const char *pszPath) {
  if (pszPath == nullptr) return 0;
  char chDrive = pszPath[0];
  int bLetter = (chDrive >= 'A' && chDrive <= 'Z') || (chDrive >= 'a' && chDrive <= 'z');
  if (bLetter && pszPath[1] == ':' && IsSlash(pszPath[2])) return 1;
  return IsSlash(pszPath[0]) && IsSlash(pszPath[1]);
}

int ODDropPlatAbsolutePath(const char *pszPath, char *pszAbsolute, size_t nSize) {
  DWORD dwLength = GetFullPathNameA(pszPath, (DWORD)nSize, pszAbsolute, nullptr);
  return dwLength > 0 && dwLength < nSize;
}
