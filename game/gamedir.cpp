/*
** gamedir.cpp - removing a directory tree, on the platform's listing and single removals.
*/
#include "gamedir.h"

#include <cstdio>

#include "ODPlat.h"
#include "gameplat.h"

enum { kTreePathSize = 1024 };

/* Removes one entry of the directory being emptied; what stays makes that directory's removal fail. */
static int remove_entry(const char *pszName, void *pContext) {
  char szPath[kTreePathSize];
  int nLength = snprintf(szPath, sizeof szPath, "%s%c%s", static_cast<const char *>(pContext),
                         game_path_separator(), pszName);
  if (nLength > 0 && (size_t)nLength < sizeof szPath) game_dir_remove_tree(szPath);
  return 1;
}

int game_dir_remove_tree(const char *pszPath) {
  int nKind = game_path_kind(pszPath);
  if (nKind == kGamePathAbsent) return 1;
  if (nKind == kGamePathDirectory) ODPlatForEachName(pszPath, remove_entry, const_cast<char *>(pszPath));
  return game_path_remove(pszPath);
}
