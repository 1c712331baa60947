/*
** ODTerm_win32.cpp - Windows doors show the SysOp their local window and take no caller on the
** console, so there is no terminal to switch: nothing is changed and nothing needs restoring.
*/
#include "ODTerm.h"

int ODTermRawStart(int nSignalMode) {
  (void)nSignalMode;
  return kODTermNotTerminal;
}

void ODTermSetExitText(const char *pszText) { (void)pszText; }

void ODTermRestore(void) {}

int ODTermHangUpSignalled(void) { return 0; }

int ODTermIsInteractive(void) { return 0; }

int ODTermLocaleIsUtf8(void) { return 0; }
