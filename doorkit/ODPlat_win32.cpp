/*
** ODPlat_win32.cpp - process exit, error display and the local bell on Windows.
*/
#include "ODPlat.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

void ODPlatBeep(void) { MessageBeep(MB_OK); }

[[noreturn]] void ODPlatExitProcess(int nExitCode) {
  fflush(nullptr);
  ExitProcess((UINT)nExitCode);
}

/* True when the running program's own PE header names the Windows GUI subsystem. */
static int IsGuiProgram(void) {
  const BYTE *pImage = (const BYTE *)GetModuleHandleA(nullptr);
  if (pImage == nullptr) return 0;
  const IMAGE_DOS_HEADER *pDos = (const IMAGE_DOS_HEADER *)pImage;
  if (pDos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const IMAGE_NT_HEADERS32 *pNt = (const IMAGE_NT_HEADERS32 *)(pImage + pDos->e_lfanew);
  if (pNt->Signature != IMAGE_NT_SIGNATURE) return 0;
  if (pNt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return 0;
  return pNt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

void ODPlatShowError(const char *pszTitle, const char *pszMessage) {
  if (IsGuiProgram()) {
    MessageBoxA(nullptr, pszMessage, pszTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return;
  }
  fprintf(stderr, "%s: %s\n", pszTitle, pszMessage);
  fflush(stderr);
}

const char *ODPlatGetEnv(const char *pszName) { return getenv(pszName); }
