/*
** ODFormat.cpp - bounded formatting into fixed-size buffers.
*/
#include "ODFormat.h"

#include <cstdio>

int ODFormatBoundedV(char *pszDest, size_t nSize, const char *pszFormat, va_list args) {
  if (nSize == 0) return -1;
  int nLength = vsnprintf(pszDest, nSize, pszFormat, args);
  if (nLength < 0) pszDest[0] = '\0';
  return nLength;
}

int ODFormatBounded(char *pszDest, size_t nSize, const char *pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  int nLength = ODFormatBoundedV(pszDest, nSize, pszFormat, args);
  va_end(args);
  return nLength;
}
