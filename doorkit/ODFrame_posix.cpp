/*
** ODFrame_posix.cpp - Linux doors have no local window. A local session started from a terminal
** shows the SysOp the local screen in that terminal instead: raw keyboard, the screen redrawn as it
** changes, the local name prompt, and the terminal put back on every way out (ODTerm.h). A remote
** session, or one without a terminal, runs as if silent. There is no per-user settings store.
**
** The terminal's thread only reads the local screen, queues local keys and, when the terminal goes
** away, asks the kernel to end the session, as the window's thread does on Windows.
*/
#include "ODFrame.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "ODFrameTerm.h"
#include "ODInEx.h"
#include "ODScrn.h"
#include "ODTerm.h"
#include "doorkit.h"

/* How often the terminal is redrawn and its keys looked at. */
static const int kODFrameTermPeriodMs = 30;

/* Left on the terminal's last line when the session lets it go. */
static const char szODFrameTermGoodbye[] = "\x1b[0m\x1b[25;1H\r\n";

/* Never destroyed: a process that ends while the thread runs must not meet its destructor. */
static std::thread *pODFrameTermThread = nullptr;
static std::atomic<int> bODFrameTermStop{0};
static int bODFrameTermAtExit = 0;
static int bODFrameTermUtf8 = 0;
static tODFrameTermShown ODFrameTermShown;

static void ODFrameTermWrite(const std::string &Text) {
  size_t nDone = 0;
  while (nDone < Text.size()) {
    ssize_t nWritten = write(STDOUT_FILENO, Text.data() + nDone, Text.size() - nDone);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return;
    nDone += (size_t)nWritten;
  }
}

/* Draws what changed on the local screen since the last draw. */
static void ODFrameTermRedraw(void) {
  static uint16_t awScreen[kODFrameTermCells];
  for (int nRow = 0; nRow < kODScrnLocalHeight; ++nRow)
    for (int nColumn = 0; nColumn < kODScrnLocalWidth; ++nColumn)
      awScreen[nRow * kODScrnLocalWidth + nColumn] = ODScrnCell(nColumn, nRow);
  tODScrnTextInfo Info;
  ODScrnGetTextInfo(&Info);
  std::string Text;
  ODFrameTermDraw(&ODFrameTermShown, awScreen, Info.nLeft + Info.nCursorColumn - 1,
                  Info.nTop + Info.nCursorRow - 1, bODFrameTermUtf8, &Text);
  ODFrameTermWrite(Text);
}

/*
** Reads what the keyboard sent within one period and queues it as local keys. 0 once the terminal
** is gone: a waiting read is ended with Enter and the kernel is asked to end the session.
*/
static int ODFrameTermReadKeys(void) {
  struct pollfd Poll = {STDIN_FILENO, POLLIN, 0};
  int nReady = poll(&Poll, 1, kODFrameTermPeriodMs);
  if (nReady <= 0) return 1;
  uint8_t abtBytes[64];
  ssize_t nRead = read(STDIN_FILENO, abtBytes, sizeof abtBytes);
  if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) return 1;
  if (nRead <= 0) {
    ODFrameLocalKey(0, '\r');
    ODFrameWindowDestroyed(0);
    return 0;
  }
  for (size_t nUsed = 0; nUsed < (size_t)nRead;) {
    tODFrameTermKey Key;
    nUsed += ODFrameTermDecodeKey(abtBytes + nUsed, (size_t)nRead - nUsed, &Key);
    ODFrameLocalKey(Key.bExtended, Key.btCode);
  }
  return 1;
}

static void ODFrameTermRun(void) {
  int bTerminal = 1;
  for (;;) {
    int bStop = bODFrameTermStop.load();
    ODFrameTermRedraw();
    if (bStop) return;
    if (bTerminal)
      bTerminal = ODFrameTermReadKeys();
    else
      usleep(kODFrameTermPeriodMs * 1000);
  }
}

void ODFrameShutdown(void) {
  if (pODFrameTermThread == nullptr) return;
  bODFrameTermStop.store(1);
  pODFrameTermThread->join();
  delete pODFrameTermThread;
  pODFrameTermThread = nullptr;
  ODFrameTermWrite(szODFrameTermGoodbye);
  ODTermRestore();
}

/* A process that ends without the session's own end still stops the thread and restores. */
static void ODFrameTermAtExit(void) { ODFrameShutdown(); }

int ODFrameStart(int bNamePrompt, char *pszName, int nNameSize) {
  if (od_control.remote_bps != 0 || pODFrameTermThread != nullptr || !ODTermIsInteractive())
    return kODFrameStarted;
  if (ODTermRawStart(kODTermSignalEnds) != kODTermRaw) return kODFrameFailed;
  ODTermSetExitText(szODFrameTermGoodbye);
  if (!bODFrameTermAtExit && atexit(ODFrameTermAtExit) == 0) bODFrameTermAtExit = 1;
  bODFrameTermUtf8 = ODTermLocaleIsUtf8();
  ODFrameTermShown.bValid = 0;
  bODFrameTermStop.store(0);
  pODFrameTermThread = new std::thread(ODFrameTermRun);
  if (bNamePrompt) ODInExLocalNamePrompt(pszName, nNameSize);
  return kODFrameStarted;
}

void ODFrameRequestShutdown(void) {}
int ODFrameIsShown(void) { return 0; }
void ODFrameControlStateChanged(void) {}
void ODFramePostMessage(const char *pszText) { (void)pszText; }
void ODFrameCloseMessage(void) {}

int ODFrameSettingsAvailable(void) { return 0; }

int ODFrameReadSetting(const char *pszName, uint32_t *pnValue) {
  (void)pszName;
  (void)pnValue;
  return 0;
}

int ODFrameWriteSetting(const char *pszName, uint32_t nValue) {
  (void)pszName;
  (void)nValue;
  return 0;
}
