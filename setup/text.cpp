/*
** text.cpp - small text helpers of the setup program: messages and whole-or-nothing copies.
*/
#include <cstdio>
#include <cstring>

#include "setup.h"

namespace hollox_setup {

/* One line on standard output, flushed at once. */
void say(const char *pszLine) {
  fputs(pszLine, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

/* A refusal or failure: its one line, and the exit code 1. */
int say_fail(const char *pszLine) {
  say(pszLine);
  return 1;
}

/* Copies source into dest when it fits with its terminator; otherwise dest is left empty. */
int setup_copy(char *pszDest, size_t nSize, const char *pszSource) {
  size_t nLength = strlen(pszSource);
  if (nSize == 0) return 0;
  if (nLength >= nSize) {
    pszDest[0] = '\0';
    return 0;
  }
  memcpy(pszDest, pszSource, nLength + 1);
  return 1;
}

} // namespace hollox_setup
