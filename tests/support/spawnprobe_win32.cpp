/*
** spawnprobe_win32.cpp - the probe's view of its own process on Windows.
*/
#include "spawnprobe.h"

#include <windows.h>

#include <shellapi.h> /* after windows.h, which it needs */

#include <cstring>

int SpawnProbeHandleIsOpen(uintptr_t h) {
  DWORD nFlags = 0;
  return GetHandleInformation((HANDLE)h, &nFlags) != 0;
}

/* The system's own splitting of the command line, converted back to the ANSI code page. */
std::vector<std::string> SpawnProbeOwnArguments(void) {
  std::vector<std::string> args;
  int nCount = 0;
  LPWSTR *papszWide = CommandLineToArgvW(GetCommandLineW(), &nCount);
  if (papszWide == nullptr) return args;
  for (int i = 0; i < nCount; ++i) {
    char szArg[4096];
    int n = WideCharToMultiByte(CP_ACP, 0, papszWide[i], -1, szArg, sizeof szArg, nullptr, nullptr);
    args.push_back(n > 0 ? szArg : "");
  }
  LocalFree(papszWide);
  return args;
}

std::vector<std::string> SpawnProbeEnvironment(void) {
  std::vector<std::string> env;
  char *pBlock = GetEnvironmentStringsA();
  if (pBlock == nullptr) return env;
  for (const char *p = pBlock; *p != '\0'; p += strlen(p) + 1)
    if (*p != '=') env.push_back(p); /* the hidden per-drive entries stay the door's own */
  FreeEnvironmentStringsA(pBlock);
  return env;
}
