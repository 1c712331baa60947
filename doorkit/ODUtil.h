/*
** ODUtil.h - string helpers shared by the kit.
*/
#ifndef ODUTIL_H
#define ODUTIL_H

#include <cstddef>

/* Copies at most nSize-1 characters and always terminates; cuts to fit. Returns the length. */
size_t ODStringCopy(char *pszDest, const char *pszSource, size_t nSize);
/* Upper-cases ASCII letters in place. */
void ODStringToUpper(char *pszText);
/* Compares ignoring ASCII case; the result has the sign of strcmp. */
int ODStringCompareNoCase(const char *pszA, const char *pszB);
/* Upper-cases one ASCII letter. */
int ODToUpper(int ch);

#endif
