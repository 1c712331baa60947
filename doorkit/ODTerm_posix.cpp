/*
** ODTerm_posix.cpp - raw mode on the terminal of standard input with termios, and the signal
** handlers that put it back. Restoring is async-signal-safe (tcsetattr), so a handler can do it
** before the process dies or before the kernel notices the hang-up.
*/
#include "ODTerm.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

/* The signals a host or a SysOp ends a door with. */
static const int aODTermSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
enum { kODTermSignalCount = sizeof aODTermSignals / sizeof aODTermSignals[0] };

static struct termios ODTermSaved;
static volatile sig_atomic_t bODTermSaved = 0;
static volatile sig_atomic_t nODTermSignalMode = kODTermSignalEnds;
static volatile sig_atomic_t bODTermHangUp = 0;
static int bODTermHandlersInstalled = 0;
static int bODTermAtExitInstalled = 0;
static struct sigaction aODTermOldActions[kODTermSignalCount];
static char szODTermExitText[64];
static size_t nODTermExitText = 0;

/* Puts the remembered settings back; safe inside a signal handler. */
static void ODTermPutBack(void) {
  if (!bODTermSaved) return;
  int nSavedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &ODTermSaved);
  errno = nSavedErrno;
}

static void ODTermOnSignal(int nSignal) {
  ODTermPutBack();
  if (nODTermSignalMode == kODTermSignalHangsUp) {
    bODTermHangUp = 1;
    return;
  }
  if (nODTermExitText > 0) (void)write(STDOUT_FILENO, szODTermExitText, nODTermExitText);
  /* Die of the signal itself, so whoever started the door sees why it ended. */
  signal(nSignal, SIG_DFL);
  raise(nSignal);
}

static void ODTermAtExit(void) { ODTermPutBack(); }

static void ODTermInstallHandlers(void) {
  if (bODTermHandlersInstalled) return;
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = ODTermOnSignal;
  sigemptyset(&Action.sa_mask);
  for (int i = 0; i < kODTermSignalCount; ++i) sigaction(aODTermSignals[i], &Action, &aODTermOldActions[i]);
  bODTermHandlersInstalled = 1;
}

int ODTermRawStart(int nSignalMode) {
  nODTermSignalMode = nSignalMode;
  bODTermHangUp = 0;
  ODTermInstallHandlers();
  if (!bODTermAtExitInstalled && atexit(ODTermAtExit) == 0) bODTermAtExitInstalled = 1;
  if (bODTermSaved) return kODTermRaw;
  if (!isatty(STDIN_FILENO)) return kODTermNotTerminal;

  struct termios Raw;
  if (tcgetattr(STDIN_FILENO, &ODTermSaved) != 0) return kODTermFailed;
  Raw = ODTermSaved;
  cfmakeraw(&Raw);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  bODTermSaved = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &Raw) != 0) {
    bODTermSaved = 0;
    return kODTermFailed;
  }
  return kODTermRaw;
}

void ODTermSetExitText(const char *pszText) {
  size_t nLength = strlen(pszText);
  if (nLength >= sizeof szODTermExitText) nLength = sizeof szODTermExitText - 1;
  nODTermExitText = 0;
  memcpy(szODTermExitText, pszText, nLength);
  nODTermExitText = nLength;
}

void ODTermRestore(void) {
  ODTermPutBack();
  bODTermSaved = 0;
  if (!bODTermHandlersInstalled) return;
  for (int i = 0; i < kODTermSignalCount; ++i) sigaction(aODTermSignals[i], &aODTermOldActions[i], nullptr);
  bODTermHandlersInstalled = 0;
}

int ODTermHangUpSignalled(void) { return bODTermHangUp != 0; }

int ODTermIsInteractive(void) { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

int ODTermLocaleIsUtf8(void) {
  static const char *const apszNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char *pszLocale = nullptr;
  for (const char *pszName : apszNames) {
    pszLocale = getenv(pszName);
    if (pszLocale != nullptr && pszLocale[0] != '\0') break;
  }
  if (pszLocale == nullptr) return 0;
  return strcasestr(pszLocale, "UTF-8") != nullptr || strcasestr(pszLocale, "UTF8") != nullptr;
}
