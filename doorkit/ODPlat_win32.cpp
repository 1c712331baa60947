/*
** ODPlat_win32.cpp - process exit, error display and the local bell on Windows.
*/
#include "ODPlat.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

void ODPlatBeep(void) { MessageBeep(MB_OK); }

/* Nothing to do: processes are created without inherited handles. */
void ODPlatKeepFileFromChildren(FILE *) {}

[[noreturn]] void ODPlatExitProcess(int nExitCode) {
  fflush(nullptr);
  ExitProcess((UINT)nExitCode);
}

/*
** Reads the subsystem field of the running program's own PE header. Anything that is not a
** well-formed 32-bit image, or names another subsystem, is unknown.
*/
int ODPlatProgramKind(void) {
  const BYTE *pImage = (const BYTE *)GetModuleHandleA(nullptr);
  if (pImage == nullptr) return kODProgramKindUnknown;
  const IMAGE_DOS_HEADER *pDos = (const IMAGE_DOS_HEADER *)pImage;
  if (pDos->e_magic != IMAGE_DOS_SIGNATURE) return kODProgramKindUnknown;
  const IMAGE_NT_HEADERS32 *pNt = (const IMAGE_NT_HEADERS32 *)(pImage + pDos->e_lfanew);
  if (pNt->Signature != IMAGE_NT_SIGNATURE) return kODProgramKindUnknown;
  /* The subsystem field ends at byte 70 of the optional header. */
  if (pNt->FileHeader.SizeOfOptionalHeader < 70) return kODProgramKindUnknown;
  if (pNt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return kODProgramKindUnknown;
  if (pNt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI) return kODProgramKindWindowsGui;
  if (pNt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI)
    return kODProgramKindWindowsConsole;
  return kODProgramKindUnknown;
}

void ODPlatShowError(const char *pszTitle, const char *pszMessage) {
  if (ODPlatProgramKind() == kODProgramKindWindowsGui) {
    MessageBoxA(nullptr, pszMessage, pszTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return;
  }
  fprintf(stderr, "%s: %s\n", pszTitle, pszMessage);
  fflush(stderr);
}

const char *ODPlatGetEnv(const char *pszName) { return getenv(pszName); }
