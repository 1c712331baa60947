/*
** ODSpawn_win32.cpp - one child program with CreateProcessA, waited for until it ends. Handles are
** inherited only when the caller's line is to be passed on, and then the line is made inheritable
** for the one start.
*/
#include "ODSpawn.h"

#include <windows.h>

#include <cstring>
#include <new>

/* The largest command line CreateProcessA takes. */
enum { kODSpawnCommandMax = 32768 };

/* "NAME=value" texts as one block of zero-terminated texts ending in an empty one; null on failure. */
static char *ODSpawnEnvironmentBlock(const char *const *papszEnviro) {
  size_t nSize = 1;
  for (int i = 0; papszEnviro[i] != nullptr; ++i) nSize += strlen(papszEnviro[i]) + 1;
  char *pBlock = new (std::nothrow) char[nSize + 1];
  if (pBlock == nullptr) return nullptr;
  size_t nUsed = 0;
  for (int i = 0; papszEnviro[i] != nullptr; ++i) {
    size_t nLength = strlen(papszEnviro[i]) + 1;
    memcpy(pBlock + nUsed, papszEnviro[i], nLength);
    nUsed += nLength;
  }
  /* An empty environment still needs two terminators. */
  pBlock[nUsed] = '\0';
  pBlock[nUsed + 1] = '\0';
  return pBlock;
}

static int ODSpawnStartAndWait(char *pszCommand, char *pEnvironment, HANDLE hKeepLine, int *pnExitCode) {
  DWORD nOldFlags = 0;
  BOOL bInherit = hKeepLine != nullptr && GetHandleInformation(hKeepLine, &nOldFlags);
  if (bInherit) SetHandleInformation(hKeepLine, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOA Startup;
  ZeroMemory(&Startup, sizeof Startup);
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process;
  ZeroMemory(&Process, sizeof Process);
  BOOL bStarted = CreateProcessA(nullptr, pszCommand, nullptr, nullptr, bInherit, 0, pEnvironment, nullptr,
                                 &Startup, &Process);
  if (bInherit) SetHandleInformation(hKeepLine, HANDLE_FLAG_INHERIT, nOldFlags & HANDLE_FLAG_INHERIT);
  if (!bStarted) return 0;
  WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD nCode = 0;
  BOOL bCode = GetExitCodeProcess(Process.hProcess, &nCode);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  if (!bCode) return 0;
  *pnExitCode = (int)nCode;
  return 1;
}

/* The Windows door never has its caller on its standard streams, so there is nothing to cut. */
int ODSpawnPlatRun(const char *pszPath, const char *const *papszArgs, const char *const *papszEnviro,
                   uintptr_t hKeepLine, int, int *pnExitCode) {
  /* The path is what is started; the rest of the vector follows it as the arguments. */
  int nCount = 0;
  while (papszArgs[nCount] != nullptr) ++nCount;
  const char **papszLine = new (std::nothrow) const char *[(size_t)nCount + 2];
  char *pszCommand = new (std::nothrow) char[kODSpawnCommandMax];
  char *pEnvironment = papszEnviro != nullptr ? ODSpawnEnvironmentBlock(papszEnviro) : nullptr;
  int bRan = 0;
  if (papszLine != nullptr && pszCommand != nullptr && (papszEnviro == nullptr || pEnvironment != nullptr)) {
    papszLine[0] = pszPath;
    for (int i = 1; i < nCount; ++i) papszLine[i] = papszArgs[i];
    papszLine[nCount > 0 ? nCount : 1] = nullptr;
    if (ODSpawnJoinArguments(papszLine, pszCommand, kODSpawnCommandMax) > 0)
      bRan = ODSpawnStartAndWait(pszCommand, pEnvironment, (HANDLE)hKeepLine, pnExitCode);
  }
  delete[] pEnvironment;
  delete[] pszCommand;
  delete[] papszLine;
  return bRan;
}
