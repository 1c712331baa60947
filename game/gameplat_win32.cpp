/*
** gameplat_win32.cpp - program path, detached start, console and process identity on Windows.
*/
#include "gameplat.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int game_program_path(char *pszPath, size_t nSize) {
  DWORD n = GetModuleFileNameA(nullptr, pszPath, (DWORD)nSize);
  return n >= 1 && n < nSize;
}

char game_path_separator(void) { return '\\'; }

const char *game_sync_command(void) { return "hub\\HOLLOX-SYNC.exe"; }

/* Fire and forget: no window, detached, handles not inherited, never waited for. */
int game_start_detached(const char *pszCommandLine) {
  char szCommand[MAX_PATH];
  if (strlen(pszCommandLine) >= sizeof szCommand) return 0;
  strcpy(szCommand, pszCommandLine);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (!CreateProcessA(nullptr, szCommand, nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
    return 0;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return 1;
}

int game_open_console(void) {
  if (!AllocConsole()) return 0;
  return freopen("CONIN$", "r", stdin) != nullptr && freopen("CONOUT$", "w", stdout) != nullptr;
}

unsigned long game_process_id(void) { return (unsigned long)GetCurrentProcessId(); }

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
