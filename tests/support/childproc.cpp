/*
** childproc.cpp - the portable half of the self-child helper: telling a child apart.
*/
#include "childproc.h"

#include <cstdlib>

int ChildProcDispatch(const char *pszEnvName, int (*fnBody)(const char *pszValue)) {
  const char *pszValue = getenv(pszEnvName);
  if (pszValue == nullptr || pszValue[0] == '\0') return 0;
  exit(fnBody(pszValue));
}
