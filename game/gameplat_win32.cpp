/*
** gameplat_win32.cpp - path texts, console and process identity on Windows.
*/
#include "gameplat.h"

#include <windows.h>

#include <cstdint>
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

/*
** A named mutex for the directory's full path (case folded, as the file system does), in this
** session's namespace. A holder that dies abandons it, which hands it to the next waiter.
*/
int game_gate_take(const char *pszDirectory, int nTimeoutMs, intptr_t *pnGate) {
  DWORD nAttributes = GetFileAttributesA(pszDirectory);
  if (nAttributes == INVALID_FILE_ATTRIBUTES || !(nAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  char szFull[MAX_PATH];
  DWORD nFull = GetFullPathNameA(pszDirectory, sizeof szFull, szFull, nullptr);
  if (nFull == 0 || nFull >= sizeof szFull) return -1;
  uint32_t nHash = 2166136261u; /* FNV-1a: a mutex name cannot hold the path's backslashes */
  for (const char *p = szFull; *p != '\0'; ++p) {
    char ch = *p == '/' ? '\\' : *p;
    nHash = (nHash ^ (uint8_t)(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch)) * 16777619u;
  }
  char szName[64];
  snprintf(szName, sizeof szName, "Local\\HolloxDirectoryGate-%08lx", (unsigned long)nHash);
  HANDLE hMutex = CreateMutexA(nullptr, FALSE, szName);
  if (hMutex == nullptr) return -1;
  DWORD nWait = WaitForSingleObject(hMutex, (DWORD)nTimeoutMs);
  if (nWait == WAIT_OBJECT_0 || nWait == WAIT_ABANDONED) {
    *pnGate = (intptr_t)hMutex;
    return 1;
  }
  CloseHandle(hMutex);
  return nWait == WAIT_TIMEOUT ? 0 : -1;
}

void game_gate_release(intptr_t nGate) {
  ReleaseMutex((HANDLE)nGate);
  CloseHandle((HANDLE)nGate);
}
