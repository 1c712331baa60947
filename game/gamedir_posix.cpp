/*
** gamedir_posix.cpp - the storage's directory work on Linux.
*/
#include "gamedir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

// Wraps single POSIX calls that keep no state between them; errno, read straight after a failure,
// separates a path that exists or is absent from other errors.
int game_dir_make(const char *pszPath) {
  if (mkdir(pszPath, 0777) == 0) return kGameDirMade;
  if (errno != EEXIST) return kGameDirFailed;
  struct stat info;
  return stat(pszPath, &info) == 0 && S_ISDIR(info.st_mode) ? kGameDirThere : kGameDirTaken;
}

int game_dir_change(const char *pszPath) { return chdir(pszPath) == 0; }

int game_path_kind(const char *pszPath) {
  struct stat info;
  // lstat examines a link itself, so a link to a directory yields kGamePathOther and
  // game_dir_remove_tree never lists its target.
  if (lstat(pszPath, &info) != 0) return errno == ENOENT ? kGamePathAbsent : kGamePathUnknown;
  return S_ISDIR(info.st_mode) ? kGamePathDirectory : kGamePathOther;
}

int game_path_remove(const char *pszPath) { return remove(pszPath) == 0 || errno == ENOENT; }

int game_path_age_seconds(const char *pszPath, long long *pnSeconds) {
  struct stat info;
  if (stat(pszPath, &info) != 0) return 0;
  *pnSeconds = (long long)(time(nullptr) - info.st_mtime);
  return 1;
}
