/*
** kitenv_win32.cpp - environment changes for session tests on Windows: the C runtime's copy, which
** getenv reads, and the process block, which child processes inherit.
*/
#include <windows.h>

#include <cstdlib>

#include "kitsession.h"

int TestKitSetEnv(const char *pszName, const char *pszValue) {
  /* An empty value removes the variable from the runtime's copy. */
  if (_putenv_s(pszName, pszValue != nullptr ? pszValue : "") != 0) return 0;
  return SetEnvironmentVariableA(pszName, pszValue) != 0;
}

void TestKitAtProcessEnd(void (*pfCleanUp)(void)) { atexit(pfCleanUp); }
