/*
** ODCmdLn_win32.cpp - the command line's platform part on Windows: the shell's splitter (found at
** run time, with the built-in one as fallback) works on UTF-16, so texts cross the ANSI code page
** both ways; help is a message box in a GUI program.
*/
#include "ODCmdLn.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ODPlat.h"
#include "ODSafe.h"

typedef LPWSTR *(WINAPI *tCommandLineToArgvW)(LPCWSTR pszCmdLine, int *pnArgs);

/* The shell's CommandLineToArgvW, or null when shell32.dll does not offer it. Looked up once. */
static tCommandLineToArgvW ODCmdLnShellSplitter(void) {
  static int bLookedUp = 0;
  static tCommandLineToArgvW pfnSplit = nullptr;
  if (!bLookedUp) {
    bLookedUp = 1;
    HMODULE hShell = LoadLibraryA("shell32.dll");
    if (hShell != nullptr)
      pfnSplit = reinterpret_cast<tCommandLineToArgvW>(
          reinterpret_cast<void (*)(void)>(GetProcAddress(hShell, "CommandLineToArgvW")));
  }
  return pfnSplit;
}

/* pszText in UTF-16, in a new malloc'd text; null when memory or the conversion failed. */
static wchar_t *ODCmdLnToWide(const char *pszText) {
  int nUnits = MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
  if (nUnits <= 0) return nullptr;
  wchar_t *pszWide = (wchar_t *)malloc((size_t)nUnits * sizeof(wchar_t));
  if (pszWide == nullptr) return nullptr;
  if (MultiByteToWideChar(CP_ACP, 0, pszText, -1, pszWide, nUnits) != nUnits) {
    free(pszWide);
    return nullptr;
  }
  return pszWide;
}

/*
** Converts nCount UTF-16 elements back to the ANSI code page, into one block one after another.
** Returns 1, or 0 when memory or a conversion failed.
*/
static int ODCmdLnElementsToAnsi(const wchar_t *const *papszWide, int nCount, tODCmdLnSplit *pSplit) {
  size_t nTotal = 0;
  for (int i = 0; i < nCount; ++i) {
    int nBytes = WideCharToMultiByte(CP_ACP, 0, papszWide[i], -1, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0 || !ODSafeAddSize(nTotal, (size_t)nBytes, &nTotal)) return 0;
  }
  char *pchText = (char *)malloc(nTotal > 0 ? nTotal : 1);
  if (pchText == nullptr) return 0;
  size_t nUsed = 0;
  for (int i = 0; i < nCount; ++i) {
    int nBytes = WideCharToMultiByte(CP_ACP, 0, papszWide[i], -1, pchText + nUsed,
                                     (int)(nTotal - nUsed), nullptr, nullptr);
    if (nBytes <= 0) {
      free(pchText);
      return 0;
    }
    nUsed += (size_t)nBytes;
  }
  pSplit->pchText = pchText;
  pSplit->nCount = nCount;
  return 1;
}

/* Splits with the built-in splitter and converts; the same result contract as the shell path. */
static int ODCmdLnSplitWideBuiltIn(const wchar_t *pszWide, tODCmdLnSplit *pSplit) {
  size_t nUnits = 0;
  if (!ODSafeAddSize(wcslen(pszWide), 1, &nUnits)) return 0;
  size_t nBytes = 0;
  if (!ODSafeMulSize(nUnits, sizeof(wchar_t), &nBytes)) return 0;
  wchar_t *pchWide = (wchar_t *)malloc(nBytes);
  const wchar_t **papszWide =
      (const wchar_t **)malloc((OD_CMDLN_MAX_ELEMENTS + 1) * sizeof(const wchar_t *));
  int nCount = 0;
  int bOk = pchWide != nullptr && papszWide != nullptr &&
            ODCmdLnSplitBuiltIn(pszWide, pchWide, nUnits, OD_CMDLN_MAX_ELEMENTS, &nCount);
  if (bOk) {
    size_t nOffset = 0;
    for (int i = 0; i < nCount; ++i) {
      papszWide[i] = pchWide + nOffset;
      nOffset += wcslen(papszWide[i]) + 1;
    }
    bOk = ODCmdLnElementsToAnsi(papszWide, nCount, pSplit);
  }
  free(papszWide);
  free(pchWide);
  return bOk;
}

int ODCmdLnPlatSplit(const char *pszText, tODCmdLnSplit *pSplit) {
  pSplit->pchText = nullptr;
  pSplit->nCount = 0;
  wchar_t *pszWide = ODCmdLnToWide(pszText);
  if (pszWide == nullptr) return 0;
  int bOk = 0;
  tCommandLineToArgvW pfnSplit = ODCmdLnShellSplitter();
  if (pfnSplit != nullptr) {
    int nCount = 0;
    LPWSTR *papszWide = pfnSplit(pszWide, &nCount);
    if (papszWide != nullptr) {
      if (nCount > OD_CMDLN_MAX_ELEMENTS) nCount = OD_CMDLN_MAX_ELEMENTS;
      if (nCount < 0) nCount = 0;
      bOk = ODCmdLnElementsToAnsi(papszWide, nCount, pSplit);
      LocalFree(papszWide);
    }
  } else {
    bOk = ODCmdLnSplitWideBuiltIn(pszWide, pSplit);
  }
  free(pszWide);
  return bOk;
}

/* The first element of the process's own command line; empty when there is none. */
char *ODCmdLnPlatProgramName(void) {
  const char *pszCommandLine = GetCommandLineA();
  if (pszCommandLine == nullptr) pszCommandLine = "";
  tODCmdLnSplit split = {nullptr, 0};
  if (pszCommandLine[0] != '\0' && !ODCmdLnPlatSplit(pszCommandLine, &split)) return nullptr;
  const char *pszFirst = split.nCount > 0 ? split.pchText : "";
  size_t nLength = strlen(pszFirst);
  char *pszName = (char *)malloc(nLength + 1);
  if (pszName != nullptr) memcpy(pszName, pszFirst, nLength + 1);
  free(split.pchText);
  return pszName;
}

void ODCmdLnPlatShowHelp(const char *pszTitle, const char *pszText) {
  if (ODPlatProgramKind() == kODProgramKindWindowsGui) {
    MessageBoxA(nullptr, pszText, pszTitle, MB_OK | MB_ICONINFORMATION);
    return;
  }
  fprintf(stderr, "%s\n\n%s\n", pszTitle, pszText);
  fflush(stderr);
}

void ODCmdLnPlatReportWrongEntry(const char *pszMessage) {
  fputs(pszMessage, stderr);
  fflush(stderr);
  OutputDebugStringA(pszMessage);
}
