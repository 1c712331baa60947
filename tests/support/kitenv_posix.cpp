/*
** kitenv_posix.cpp - environment changes for session tests on Linux.
*/
#include <cstdlib>

#include "kitsession.h"

int TestKitSetEnv(const char *pszName, const char *pszValue) {
  return (pszValue != nullptr ? setenv(pszName, pszValue, 1) : unsetenv(pszName)) == 0;
}
