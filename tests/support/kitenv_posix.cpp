/*
** kitenv_posix.cpp - environment changes and clean-up at process end for session tests on Linux.
*/
#include <cstdlib>

#include "kitsession.h"

int TestKitSetEnv(const char *pszName, const char *pszValue) {
  return (pszValue != nullptr ? setenv(pszName, pszValue, 1) : unsetenv(pszName)) == 0;
}

/* The kit ends a Linux process with quick_exit, which runs only its own handlers. */
void TestKitAtProcessEnd(void (*pfCleanUp)(void)) {
  atexit(pfCleanUp);
  at_quick_exit(pfCleanUp);
}
