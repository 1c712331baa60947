/*
** gameplat_win32.cpp - path texts, console and process identity on Windows.
*/
#include "gameplat.h"

#include <windows.h>

#include <cstdio>

char game_path_separator(void) { return '\\'; }

const char *game_sync_command(void) { return "hub\\HOLLOX-SYNC.exe"; }

int game_open_console(void) {
  if (!AllocConsole()) return 0;
  return freopen("CONIN$", "r", stdin) != nullptr && freopen("CONOUT$", "w", stdout) != nullptr;
}

/*
** The creation time of a running process. An id that cannot be opened as a parameter error, or
** a process that has already exited (a handle may keep it listed), counts as gone.
*/
int game_process_start(unsigned long nId, unsigned long long *pStart) {
  HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)nId);
  if (hProcess == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER ? 0 : -1;
  DWORD nExit = 0;
  FILETIME created, exited, kernel, user;
  int nResult = -1;
  if (GetExitCodeProcess(hProcess, &nExit) && nExit != STILL_ACTIVE) {
    nResult = 0;
  } else if (GetProcessTimes(hProcess, &created, &exited, &kernel, &user)) {
    *pStart = ((unsigned long long)created.dwHighDateTime << 32) | created.dwLowDateTime;
    nResult = 1;
  }
  CloseHandle(hProcess);
  return nResult;
}

int game_host_name(char *pszName, size_t nSize) {
  DWORD nLength = (DWORD)nSize;
  return GetComputerNameA(pszName, &nLength) != 0;
}
