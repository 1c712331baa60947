/*
** ODPlat_win32.cpp - process exit, error display, the local bell and directory listing on Windows.
*/
#include "ODPlat.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

/* How long the start-up error box waits for the SysOp before it closes itself. */
static const UINT kErrorBoxMilliseconds = 5000;

/* Presses OK on this thread's dialog windows (the message box is one). */
static BOOL CALLBACK ODPlatPressOK(HWND hwnd, LPARAM) {
  char szClass[16];
  if (GetClassNameA(hwnd, szClass, sizeof szClass) > 0 && strcmp(szClass, "#32770") == 0)
    PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
  return TRUE;
}

static VOID CALLBACK ODPlatErrorBoxTimeUp(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), ODPlatPressOK, 0);
}

/*
** A stop box that closes itself: a thread timer, whose message the box's own loop dispatches,
** presses its OK. (MessageBoxTimeoutA would do on Windows, but Wine ignores its time-out.) Without
** a timer no box is shown rather than one that waits for ever.
*/
static void ODPlatTimedErrorBox(const char *pszTitle, const char *pszMessage) {
  UINT_PTR nTimer = SetTimer(nullptr, 0, kErrorBoxMilliseconds, ODPlatErrorBoxTimeUp);
  if (nTimer == 0) return;
  MessageBoxA(nullptr, pszMessage, pszTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  KillTimer(nullptr, nTimer);
}

void ODPlatShowError(const char *pszTitle, const char *pszMessage, int bShowBox) {
  fprintf(stderr, "%s: %s\n", pszTitle, pszMessage);
  fflush(stderr);
  if (bShowBox && ODPlatProgramKind() == kODProgramKindWindowsGui)
    ODPlatTimedErrorBox(pszTitle, pszMessage);
}

const char *ODPlatGetEnv(const char *pszName) { return getenv(pszName); }

int ODPlatForEachName(const char *pszDir, tODNameVisitor pfVisit, void *pContext) {
  char szPattern[MAX_PATH];
  size_t nDir = strlen(pszDir);
  const char *pszJoin = nDir == 0 || pszDir[nDir - 1] == '\\' || pszDir[nDir - 1] == '/' ? "" : "\\";
  if (nDir + 3 > sizeof szPattern) return 0;
  snprintf(szPattern, sizeof szPattern, "%s%s*", pszDir, pszJoin);
  WIN32_FIND_DATAA Found;
  HANDLE hFind = FindFirstFileA(szPattern, &Found);
  if (hFind == INVALID_HANDLE_VALUE) {
    DWORD nAttributes = GetFileAttributesA(pszDir);
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  do {
    if (strcmp(Found.cFileName, ".") == 0 || strcmp(Found.cFileName, "..") == 0) continue;
    if (!pfVisit(Found.cFileName, pContext)) break;
  } while (FindNextFileA(hFind, &Found));
  FindClose(hFind);
  return 1;
}
