/*
** gameplat_posix.cpp - path texts, console and process identity on Linux.
*/
#include "gameplat.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

char game_path_separator(void) { return '/'; }

const char *game_sync_command(void) { return "hub/HOLLOX-SYNC"; }

/* A Linux program already has the standard streams it was started with. */
int game_open_console(void) { return 1; }

/* Field 22 of /proc/<id>/stat, counted after the parenthesised command name that may hold blanks. */
int game_process_start(unsigned long nId, unsigned long long *pStart) {
  char szPath[64];
  snprintf(szPath, sizeof szPath, "/proc/%lu/stat", nId);
  FILE *pFile = fopen(szPath, "r");
  if (pFile == nullptr) return errno == ENOENT ? 0 : -1;
  char szStat[1024];
  size_t nRead = fread(szStat, 1, sizeof szStat - 1, pFile);
  fclose(pFile);
  szStat[nRead] = '\0';
  const char *pszAfterName = strrchr(szStat, ')');
  if (pszAfterName == nullptr) return -1;
  /* After ") " come field 3 (state) to field 22 (start time): skip 19 fields. */
  const char *p = pszAfterName + 1;
  for (int nField = 3; nField < 22 && p != nullptr; ++nField) p = strchr(p + 1, ' ');
  if (p == nullptr || sscanf(p, "%llu", pStart) != 1) return -1;
  return 1;
}

int game_host_name(char *pszName, size_t nSize) {
  if (nSize < 2 || gethostname(pszName, nSize - 1) != 0) return 0;
  pszName[nSize - 1] = '\0';
  return 1;
}
