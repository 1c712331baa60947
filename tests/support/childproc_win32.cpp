/*
** childproc_win32.cpp - starting and reaping self-children on Windows.
*/
#include "childproc.h"

#include <windows.h>

#include <cstring>
#include <string>

void ChildProcSelfPath(char *pszPath, int nSize) {
  if (nSize < 1) return;
  // A path that does not fit is cut off and reported with a length of nSize, so that case also
  // gives the empty string.
  DWORD got = GetModuleFileNameA(nullptr, pszPath, (DWORD)nSize);
  if (got == 0 || got >= (DWORD)nSize) pszPath[0] = '\0';
}

/* The process's environment block with NAME=value put in place of any NAME (names ignore case). */
static std::string EnvironmentWith(const char *pszEnvName, const char *pszValue) {
  std::string block;
  size_t nameLength = strlen(pszEnvName);
  char *strings = GetEnvironmentStringsA();
  // The block is a run of NUL-terminated strings closed by an empty one.
  for (const char *entry = strings; entry != nullptr && *entry != '\0'; entry += strlen(entry) + 1) {
    // The "=" test keeps longer names that start alike. It runs only after the name matched, so
    // the index stays inside the entry.
    if (_strnicmp(entry, pszEnvName, nameLength) == 0 && entry[nameLength] == '=') continue;
    block.append(entry);
    block.push_back('\0');
  }
  if (strings != nullptr) FreeEnvironmentStringsA(strings);
  block.append(pszEnvName).append("=").append(pszValue);
  block.push_back('\0');
  // The second NUL is the empty string that ends the block.
  block.push_back('\0');
  return block;
}

int ChildProcStartSelf(const char *pszEnvName, const char *pszValue, tChildProc *pChild) {
  pChild->id = 0;
  char self[MAX_PATH];
  ChildProcSelfPath(self, sizeof self);
  if (self[0] == '\0') return 0;
  // Quoted so that a path with spaces stays one argument.
  std::string command = std::string("\"") + self + "\"";
  std::string environment = EnvironmentWith(pszEnvName, pszValue);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, environment.data(), nullptr,
                      &startup, &process))
    return 0;
  CloseHandle(process.hThread);
  // The process handle stays open as the id; ChildProcWait closes it.
  pChild->id = (intptr_t)process.hProcess;
  return 1;
}

int ChildProcWait(tChildProc *pChild, int nTimeoutMs) {
  HANDLE process = (HANDLE)pChild->id;
  if (process == nullptr) return -1;
  pChild->id = 0;
  // Stays -1 unless the child ends in time and its exit code can be read.
  int result = -1;
  if (WaitForSingleObject(process, (DWORD)nTimeoutMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) result = (int)code;
  } else {
    TerminateProcess(process, 1);
    // Termination is only requested by the call above, so the child gets up to 5 seconds to be
    // gone.
    WaitForSingleObject(process, 5000);
  }
  CloseHandle(process);
  return result;
}
