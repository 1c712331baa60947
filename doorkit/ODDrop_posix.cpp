/*
** ODDrop_posix.cpp - file attributes and absolute paths for the drop-file code on Linux.
*/
#include "ODDropPlat.h"

/* Linux has no hidden or system attribute; a dot name is never one of the drop-file names. */
int ODDropPlatIsHiddenOrSystem(const char *pszPath) {
  (void)pszPath;
  return 0;
}

int ODDropPlatPathIsAbsolute(const char *pszPath) { return pszPath != nullptr && pszPath[0] == '/'; }
