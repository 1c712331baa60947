/*
** ODDrop_posix.cpp - file attributes, file facts and absolute paths for the drop-file code on Linux.
*/
#include "ODDropPlat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

/* Linux has no hidden or system attribute; a dot name is never one of the drop-file names. */
int ODDropPlatIsHiddenOrSystem(const char *pszPath) {
  (void)pszPath;
  return 0;
}

int ODDropPlatPathIsAbsolute(const char *pszPath) { return pszPath != nullptr && pszPath[0] == '/'; }

int ODDropPlatAbsolutePath(const char *pszPath, char *pszAbsolute, size_t nSize) {
  size_t nPath = strlen(pszPath);
  if (ODDropPlatPathIsAbsolute(pszPath)) {
    if (nPath + 1 > nSize) return 0;
    memcpy(pszAbsolute, pszPath, nPath + 1);
    return 1;
  }
  if (getcwd(pszAbsolute, nSize) == nullptr) return 0;
  size_t nDir = strlen(pszAbsolute);
  int bSlash = nDir > 0 && pszAbsolute[nDir - 1] == '/';
  if (nDir + (bSlash ? 0 : 1) + nPath + 1 > nSize) return 0;
  if (!bSlash) pszAbsolute[nDir++] = '/';
  memcpy(pszAbsolute + nDir, pszPath, nPath + 1);
  return 1;
}

char ODDropPlatSeparator(void) { return '/'; }

int ODDropPlatIsSeparator(char ch) { return ch == '/'; }

int ODDropPlatRegularFile(const char *pszPath, uint64_t *pnSize, uint64_t *pnWrittenTicks) {
  struct stat Info;
  if (stat(pszPath, &Info) != 0 || !S_ISREG(Info.st_mode)) return 0;
  *pnSize = (uint64_t)Info.st_size;
  *pnWrittenTicks = (uint64_t)Info.st_mtim.tv_sec * 10000000 + (uint64_t)Info.st_mtim.tv_nsec / 100;
  return 1;
}
