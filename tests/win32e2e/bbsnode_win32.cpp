/*
** bbsnode_win32.cpp - node directories and door processes for the Windows end-to-end tests.
*/
#include "bbsnode.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

std::string NodeWindowsPath(const char *pszPath) {
  std::string path(pszPath);
  /* Wine maps the Unix root to drive Z:, where the build tree is then found. */
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char &ch : path)
    if (ch == '/') ch = '\\';
  return path;
}

/*
** The name has a blank in it on purpose: every path the door is given then has to survive the
** command line's quoting.
*/
std::string NodeMakeTempDir(void) {
  static std::atomic<unsigned> nMade{0}; /* tests start nodes from several threads */
  char szTemp[MAX_PATH];
  DWORD nLength = GetTempPathA(sizeof szTemp, szTemp);
  if (nLength == 0 || nLength >= sizeof szTemp) return std::string();
  for (int nTry = 0; nTry < 100; ++nTry) {
    std::string dir = std::string(szTemp) + "hollox node " + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(++nMade);
    if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::string();
}

int NodeMakeDir(const std::string &dir) { return CreateDirectoryA(dir.c_str(), nullptr) != FALSE; }

int NodeCopyFile(const std::string &from, const std::string &to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

/*
** This process's environment with HOLLOX_DOOR32_PORT set to nPort, as a block for CreateProcess:
** each door gets its own port without touching the environment other threads start doors with.
*/
static std::string EnvironmentWithPort(int nPort) {
  static const char szName[] = "HOLLOX_DOOR32_PORT=";
  std::string block;
  char *pszStrings = GetEnvironmentStringsA();
  for (const char *psz = pszStrings; psz != nullptr && *psz != '\0'; psz += strlen(psz) + 1) {
    if (_strnicmp(psz, szName, sizeof szName - 1) == 0) continue;
    block.append(psz, strlen(psz) + 1);
  }
  if (pszStrings != nullptr) FreeEnvironmentStringsA(pszStrings);
  block += szName + std::to_string(nPort);
  block.push_back('\0');
  block.push_back('\0');
  return block;
}

int DoorStart(tDoorProcess *pDoor, const std::string &exe, const std::string &args,
              const std::string &cwd, int nPort) {
  std::string commandLine = "\"" + exe + "\" " + args;
  std::string environment = EnvironmentWithPort(nPort);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  BOOL bStarted = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                 environment.data(), cwd.c_str(), &startup, &process);
  if (!bStarted) return 0;
  CloseHandle(process.hThread);
  pDoor->hProcess = process.hProcess;
  return 1;
}

int DoorWait(tDoorProcess *pDoor, int nTimeoutMs, unsigned *pnExitCode) {
  if (pDoor->hProcess == nullptr) return 0;
  if (WaitForSingleObject((HANDLE)pDoor->hProcess, (DWORD)nTimeoutMs) != WAIT_OBJECT_0) return 0;
  DWORD nCode = 0;
  if (!GetExitCodeProcess((HANDLE)pDoor->hProcess, &nCode)) return 0;
  *pnExitCode = nCode;
  return 1;
}

void DoorKill(tDoorProcess *pDoor) {
  if (pDoor->hProcess == nullptr) return;
  HANDLE hProcess = (HANDLE)pDoor->hProcess;
  if (WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(hProcess, 99);
    WaitForSingleObject(hProcess, 5000);
  }
  CloseHandle(hProcess);
  pDoor->hProcess = nullptr;
}
