/*
** ODUtil.cpp - string helpers shared by the kit.
*/
#include "ODUtil.h"

#include <cstring>

size_t ODStringCopy(char *pszDest, const char *pszSource, size_t nSize) {
  if (nSize == 0) return 0;
  // The scan stops after nSize - 1 characters, so a longer source is cut: "abcdef" with nSize 4
  // stores "abc" and returns 3.
  size_t nLength = strnlen(pszSource, nSize - 1);
  memcpy(pszDest, pszSource, nLength);
  pszDest[nLength] = '\0';
  return nLength;
}

int ODToUpper(int ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

void ODStringToUpper(char *pszText) {
  for (; *pszText; ++pszText) *pszText = (char)ODToUpper((unsigned char)*pszText);
}

int ODStringCompareNoCase(const char *pszA, const char *pszB) {
  for (;; ++pszA, ++pszB) {
    // Going through unsigned char sorts bytes above 127 after ASCII, as strcmp does.
    int a = ODToUpper((unsigned char)*pszA);
    int b = ODToUpper((unsigned char)*pszB);
    // With a equal to b, zero means both texts ended together.
    if (a != b || a == 0) return a - b;
  }
}
