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

/* How long the start-up error box waits for the SysOp before it closes itself. */
static const DWORD kErrorBoxMilliseconds = 5000;

typedef int(WINAPI *tMessageBoxTimeoutA)(HWND, LPCSTR, LPCSTR, UINT, WORD, DWORD);

/* A stop box that closes itself. user32 exports MessageBoxTimeoutA without declaring it, so it is
** looked up by name; where it is missing no box is shown rather than one that waits for ever. */
static void ODPlatTimedErrorBox(const char *pszTitle, const char *pszMessage) {
  HMODULE hUser = GetModuleHandleA("user32.dll");
  if (hUser == nullptr) hUser = LoadLibraryA("user32.dll");
  if (hUser == nullptr) return;
  tMessageBoxTimeoutA pfBox =
      (tMessageBoxTimeoutA)(void (*)(void))GetProcAddress(hUser, "MessageBoxTimeoutA");
  if (pfBox == nullptr) return;
  pfBox(nullptr, pszMessage, pszTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL, 0, kErrorBoxMilliseconds);
}

void ODPlatShowError(const char *pszTitle, const char *pszMessage, int bShowBox) {
  fprintf(stderr, "%s: %s\n", pszTitle, pszMessage);
  fflush(stderr);
  if (bShowBox && ODPlatProgramKind() == kODProgramKindWindowsGui)
    ODPlatTimedErrorBox(pszTitle, pszMessage);
}

const char *ODPlatGetEnv(const char *pszName) { return getenv(pszName); }
