/*
** ODInEx2.cpp - session end: od_exit hands the withheld minutes back, writes the drop file back,
** lets go of the line (or hangs up), shuts the session down and, unless no_exit is set, ends the
** process with the error level. Also the modem command that keeps a serial line up when the door
** leaves without hanging up.
*/
#include <cstring>
#include <ctime>

#include "ODCore.h"
#include "ODDrop.h"
#include "ODFrame.h"
#include "ODInEx.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODLog.h"
#include "ODRsv.h"
#include "ODPlat.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

static int bODExitRunning = 0;

/* ==== local boxes (console programs) ==== */

/* CP437 single-line frame pieces. */
enum : uint8_t {
  kODBoxTopLeft = 0xDA, kODBoxTopRight = 0xBF, kODBoxBottomLeft = 0xC0, kODBoxBottomRight = 0xD9,
  kODBoxHorizontal = 0xC4, kODBoxVertical = 0xB3
};

/* Runs pfWork with the local window's boundary set to the whole screen, then puts it back. */
static int ODInExWholeScreen(int (*pfWork)(void *), void *pContext) {
  tODScrnTextInfo Info;
  ODScrnGetTextInfo(&Info);
  ODScrnSetBoundary(1, 1, kODScrnLocalWidth, kODScrnLocalHeight);
  int bDone = pfWork(pContext);
  ODScrnSetBoundary(Info.nLeft, Info.nTop, Info.nRight, Info.nBottom);
  ODScrnSetCursorPos(Info.nCursorColumn, Info.nCursorRow);
  ODScrnSetAttribute(Info.btAttribute);
  return bDone;
}

struct tODBoxDraw {
  tODLocalBox *pBox;
  const char *pszTitle;
};

/* Saves the cells under the box, then draws its frame and title over them. */
static int ODInExBoxDraw(void *pContext) {
  tODBoxDraw *pDraw = static_cast<tODBoxDraw *>(pContext);
  tODLocalBox *pBox = pDraw->pBox;
  if (!ODScrnGetText(pBox->nLeft, pBox->nTop, pBox->nRight, pBox->nBottom, pBox->abtSaved)) return 0;
  static uint8_t abtCells[kODScrnLocalWidth * kODScrnLocalHeight * 2];
  int nWidth = pBox->nRight - pBox->nLeft + 1, nHeight = pBox->nBottom - pBox->nTop + 1;
  for (int nRow = 0; nRow < nHeight; ++nRow) {
    for (int nColumn = 0; nColumn < nWidth; ++nColumn) {
      int bTop = nRow == 0, bBottom = nRow == nHeight - 1;
      int bLeft = nColumn == 0, bRight = nColumn == nWidth - 1;
      uint8_t btChar = ' ';
      if ((bTop || bBottom) && (bLeft || bRight))
        btChar = bTop ? (bLeft ? kODBoxTopLeft : kODBoxTopRight)
                      : (bLeft ? kODBoxBottomLeft : kODBoxBottomRight);
      else if (bTop || bBottom)
        btChar = kODBoxHorizontal;
      else if (bLeft || bRight)
        btChar = kODBoxVertical;
      uint8_t *pbtCell = abtCells + ((size_t)nRow * (size_t)nWidth + (size_t)nColumn) * 2;
      pbtCell[0] = btChar;
      pbtCell[1] = kODLocalBoxAttribute;
    }
  }
  /* The title sits in the top edge, framed by a space on each side. */
  size_t nTitle = strnlen(pDraw->pszTitle, (size_t)(nWidth > 6 ? nWidth - 6 : 0));
  for (size_t i = 0; i < nTitle + 2 && nTitle > 0; ++i)
    abtCells[(2 + i) * 2] = i == 0 || i == nTitle + 1 ? ' ' : (uint8_t)pDraw->pszTitle[i - 1];
  return ODScrnPutText(pBox->nLeft, pBox->nTop, pBox->nRight, pBox->nBottom, abtCells);
}

int ODInExBoxShow(tODLocalBox *pBox, int nLeft, int nTop, int nRight, int nBottom,
                  const char *pszTitle) {
  pBox->bShown = 0;
  if (nLeft < 1 || nTop < 1 || nRight > kODScrnLocalWidth || nBottom > kODScrnLocalHeight ||
      nRight - nLeft < 2 || nBottom - nTop < 1)
    return 0;
  pBox->nLeft = nLeft, pBox->nTop = nTop, pBox->nRight = nRight, pBox->nBottom = nBottom;
  tODBoxDraw Draw = {pBox, pszTitle != nullptr ? pszTitle : ""};
  pBox->bShown = ODInExWholeScreen(ODInExBoxDraw, &Draw);
  if (pBox->bShown) ODScrnPublish();
  return pBox->bShown;
}

struct tODBoxText {
  const tODLocalBox *pBox;
  int nColumn, nRow;
  const char *pszText;
};

/* Writes text inside the frame, cut at its right edge. */
static int ODInExBoxWriteText(void *pContext) {
  tODBoxText *pText = static_cast<tODBoxText *>(pContext);
  const tODLocalBox *pBox = pText->pBox;
  if (pText->nRow <= pBox->nTop || pText->nRow >= pBox->nBottom || pText->nColumn <= pBox->nLeft)
    return 0;
  int nRoom = pBox->nRight - pText->nColumn;
  size_t nLength = strnlen(pText->pszText, (size_t)(nRoom > 0 ? nRoom : 0));
  if (nLength == 0) return 0;
  uint8_t abtCells[kODScrnLocalWidth * 2];
  for (size_t i = 0; i < nLength; ++i) {
    abtCells[i * 2] = (uint8_t)pText->pszText[i];
    abtCells[i * 2 + 1] = kODLocalBoxAttribute;
  }
  return ODScrnPutText(pText->nColumn, pText->nRow, pText->nColumn + (int)nLength - 1, pText->nRow,
                       abtCells);
}

void ODInExBoxText(const tODLocalBox *pBox, int nColumn, int nRow, const char *pszText) {
  if (!pBox->bShown || pszText == nullptr) return;
  tODBoxText Text = {pBox, nColumn, nRow, pszText};
  if (ODInExWholeScreen(ODInExBoxWriteText, &Text)) ODScrnPublish();
}

/* Puts back the cells the box covered. */
static int ODInExBoxRestore(void *pContext) {
  tODLocalBox *pBox = static_cast<tODLocalBox *>(pContext);
  return ODScrnPutText(pBox->nLeft, pBox->nTop, pBox->nRight, pBox->nBottom, pBox->abtSaved);
}

void ODInExBoxHide(tODLocalBox *pBox) {
  if (!pBox->bShown) return;
  ODInExWholeScreen(ODInExBoxRestore, pBox);
  pBox->bShown = 0;
  ODScrnPublish();
}

/* ==== drop-file write-back ==== */

/* DOOR32.SYS, DORINFO, CALLINFO.BBS and BBSDEV.DRP are never written back. */
void ODInExWriteBackDropFile(void) {
  ODDropExitInfoWriteBack(bODPendingExitTermCall);
  ODDropWriteBack();
}

/* ==== the modem command that keeps DTR from hanging up ==== */

enum { kODModemReplyMax = 40, kODModemPauseMs = 200, kODModemWaitMs = 1000, kODModemReplyMs = 2000 };

/* Waits up to 2 seconds for the last characters received to end with pszReply. */
static int ODModemAwaitReply(const char *pszReply, const tODModemIO *pIO, char *pszHistory) {
  size_t nReply = strlen(pszReply);
  uint64_t nDeadline = pIO->pfNowMs(pIO->pContext) + kODModemReplyMs;
  for (;;) {
    size_t nHistory = strlen(pszHistory);
    if (nHistory >= nReply && strcmp(pszHistory + nHistory - nReply, pszReply) == 0) return 1;
    uint8_t btIn = 0;
    if (pIO->pfReceive(pIO->pContext, &btIn)) {
      if (nHistory == kODModemReplyMax) memmove(pszHistory, pszHistory + 1, --nHistory);
      pszHistory[nHistory] = (char)btIn;
      pszHistory[nHistory + 1] = '\0';
      continue;
    }
    if (pIO->pfNowMs(pIO->pContext) >= nDeadline) return 0;
    pIO->pfSleep(pIO->pContext, 10);
  }
}

/* One play of the command; 0 when a reply did not come. */
static int ODModemPlayOnce(const char *pszCommand, const tODModemIO *pIO, char *pszHistory) {
  for (const char *pch = pszCommand; *pch;) {
    if (*pch == ' ') {
      char szReply[kODModemReplyMax + 1];
      size_t nReply = 0;
      for (++pch; *pch && *pch != ' '; ++pch)
        if (nReply < kODModemReplyMax) szReply[nReply++] = *pch;
      szReply[nReply] = '\0';
      if (!ODModemAwaitReply(szReply, pIO, pszHistory)) return 0;
      if (*pch == ' ') ++pch; /* back to sending */
      continue;
    }
    if (*pch == '~')
      pIO->pfSleep(pIO->pContext, kODModemWaitMs);
    else
      pIO->pfSend(pIO->pContext, *pch == '|' ? (uint8_t)'\r' : (uint8_t)*pch);
    pIO->pfSleep(pIO->pContext, kODModemPauseMs);
    ++pch;
  }
  return 1;
}

/* The last 40 characters received are kept across both plays. */
int ODInExPlayModemCommand(const char *pszCommand, const tODModemIO *pIO) {
  char szHistory[kODModemReplyMax + 1] = "";
  for (int nPlay = 0; nPlay < 2; ++nPlay)
    if (ODModemPlayOnce(pszCommand, pIO, szHistory)) return 1;
  return 0;
}

/* The real modem: the caller's line, the kit's clock. */
static void ODModemSend(void *, uint8_t btOut) { ODComSendByte(hSerialPort, btOut); }
static int ODModemReceive(void *, uint8_t *pbtIn) {
  char ch = 0;
  if (ODComGetByte(hSerialPort, &ch, 0) != kODRCSuccess) return 0;
  *pbtIn = (uint8_t)ch;
  return 1;
}
/* A modem command's pauses are guard times: what came before must be on the line first. */
static void ODModemSleep(void *, uint32_t nMs) {
  ODComFlush(hSerialPort);
  ODPlatSleep(nMs);
}
static uint64_t ODModemNow(void *) { return ODPlatMonotonicMs(); }

/* Only a modem the kit opened itself, still connected, is told to ignore DTR. */
static void ODInExDisableDTR(void) {
  int bCarrier = 0;
  if (bODHandedOverHandle || (od_control.disable_flags & DIS_DTR_DISABLE)) return;
  if (ODComCarrier(hSerialPort, &bCarrier) != kODRCSuccess || !bCarrier) return;
  tODModemIO IO = {nullptr, ODModemSend, ODModemReceive, ODModemSleep, ODModemNow};
  ODInExPlayModemCommand(od_control.dtr_disable_command, &IO);
}

/* ==== od_exit ==== */

int ODExitUnderWay(void) {
  if (bODExitRunning || bODExitPrologueComplete || eODLifecycleState >= kODLifecycleExitPending) return 1;
  return eODLifecycleState == kODLifecycleStarting && bODExitRequestedDuringInitialization;
}

/* The prologue runs once per session, even when the exit has to wait for the outermost call. */
static void ODExitPrologue(int nErrorLevel, int bTermCall) {
  int64_t nMinutes = (int64_t)od_control.user_time_left + od_control.time_withheld;
  od_control.user_time_left = ODDropMinutesField(nMinutes); /* never wrapped to a negative time */
  od_control.time_withheld = 0;
  time_t nNow = time(nullptr), nStart = ODInitStartTime();
  if (nNow != (time_t)-1 && nStart != (time_t)-1 && nStart <= nNow)
    nODDropMinutesUsed = (int32_t)(nODStartingMinutes + nODDropMinutesUsed -
                                   od_control.user_time_left - (int32_t)((nNow - nStart) / 60));
  od_control.remote_bps = nODDropFileSpeed;
  if (od_control.before_exit_hook != nullptr) {
    bODBeforeExitHookRunning = 1;
    od_control.before_exit_hook();
    bODBeforeExitHookRunning = 0;
  }
  nODPendingExitErrorLevel = nErrorLevel;
  bODPendingExitTermCall = bTermCall;
  bODPendingExitNoExit = od_control.no_exit;
  bODExitPrologueComplete = 1;
}

/* Hanging up: let the output drain, drop DTR, wait for the carrier to go, raise DTR again. */
static void ODExitHangUp(void) {
  ODWaitDrain(10000);
  int nLevel = ODSyncAPIRelease();
  ODComSetDTR(hSerialPort, 0);
  tODTimer Timer;
  ODTimerStart(&Timer, 5000);
  int bCarrier = 1;
  while (!ODTimerElapsed(&Timer) && ODComCarrier(hSerialPort, &bCarrier) == kODRCSuccess &&
         bCarrier)
    ODPlatSleep(10);
  ODComSetDTR(hSerialPort, 1);
  ODSyncAPIReacquire(nLevel);
}

/* The line of a remote session: leave it up for the BBS, or hang up. */
static void ODExitLine(void) {
  if (hSerialPort == nullptr) return;
  ODCoreFlushRemote(); /* the last texts leave before the line is let go or hung up */
  if (bODPendingExitTermCall) {
    ODExitHangUp();
  } else if (od_control.com_method != COM_DOOR32 && od_control.com_method != COM_SOCKET &&
             od_control.com_method != COM_STDIO) {
    ODInExDisableDTR();
  }
}

/* The console's local window goes back to a plain 80 x 25 screen. */
static void ODExitResetConsole(void) {
  ODScrnSetBoundary(1, 1, kODScrnLocalWidth, kODScrnLocalHeight);
  ODScrnSetAttribute(7);
  if (od_control.clear_on_exit)
    ODScrnClear();
  else
    ODScrnSetCursorPos(1, 1);
  ODScrnPublish();
}

/* Stops everything the session started, with the guard set aside. */
static void ODExitShutdown(void) {
  int nLevel = ODSyncAPIRelease();
  ODFrameShutdown();
  ODKrnlShutdown();
  ODSessionScreenShutdown();
  ODScrnShutdown();
  if (hSerialPort != nullptr) {
    ODComClose(hSerialPort);
    ODComFree(hSerialPort);
    hSerialPort = nullptr;
  }
  if (hODInputQueue != nullptr) {
    ODInQueueFree(hODInputQueue);
    hODInputQueue = nullptr;
  }
  ODSyncAPIReacquire(nLevel);
}

/* The work of an exit once it may run: drop file, line, screens, connection. */
static void ODExitSession(void) {
  int bConsole = ODPlatProgramKind() == kODProgramKindWindowsConsole;
  static tODLocalBox Message;
  Message.bShown = 0;
  if (bConsole && !od_control.silent) {
    const char *pszText = bODPendingExitTermCall ? "Ending call..." : "Program is exiting...";
    int nWidth = (int)strlen(pszText) + 6, nLeft = (kODScrnLocalWidth - nWidth) / 2 + 1;
    if (ODInExBoxShow(&Message, nLeft, 11, nLeft + nWidth - 1, 13, od_control.program_name))
      ODInExBoxText(&Message, nLeft + 3, 12, pszText);
  }
  ODInExWriteBackDropFile();
  ODDropRecordFree(&ODDropFileRecord);
  ODDropCarriedFree();
  ODInitBBSDevFree();
  if (pfLogClose != nullptr) pfLogClose(nODPendingExitErrorLevel);
  if (ODKitIsRemote()) ODExitLine();
  ODInExBoxHide(&Message);
  if (bConsole) ODExitResetConsole();
  ODExitShutdown();
}

/*
** Ends the session with the error level nErrorLevel, hanging up when bTermCall is set. Does not
** return unless no_exit is set.
*/
void od_exit(int nErrorLevel, int bTermCall) {
  if (eODLifecycleState == kODLifecycleStarting) {
    if (bODExitRequestedDuringInitialization) return;
    bODExitRequestedDuringInitialization = 1;
    nODPendingExitErrorLevel = nErrorLevel;
    bODPendingExitTermCall = bTermCall;
    return;
  }
  if (eODLifecycleState == kODLifecycleExitPending || eODLifecycleState == kODLifecycleEnded) {
    od_control.error_code = ERR_GENERALFAILURE;
    return;
  }
  if (bODExitRunning) return;
  bODExitRunning = 1;

  if (!bODInitialized) {
    /* od_init carries the recorded exit out as its last step. */
    bODExitRequestedDuringInitialization = 1;
    nODPendingExitErrorLevel = nErrorLevel;
    bODPendingExitTermCall = bTermCall;
    bODExitRunning = 0;
    od_init();
    return;
  }
  if (eODLifecycleState == kODLifecycleEnded) {
    bODExitRunning = 0;
    return;
  }

  int bNested = ODSyncAPIIsNested();
  ODSyncAPIEntry();
  if (!bODExitPrologueComplete) {
    ODKrnlExitOnLostLine(&nErrorLevel, &bTermCall);
    ODExitPrologue(nErrorLevel, bTermCall);
    if (bODPendingExitNoExit && bNested) {
      eODLifecycleState = kODLifecycleExitPending;
      ODFrameRequestShutdown();
      bODExitRunning = 0;
      ODSyncAPIExit();
      return;
    }
  }

  eODLifecycleState = kODLifecycleExiting;
  ODReserveSessionShutdown();
  ODExitSession();

  bODInitialized = 0;
  eODLifecycleState = kODLifecycleEnded;
  bODExitPrologueComplete = 0;
  bODExitRunning = 0;

  if (!bODPendingExitNoExit) ODPlatExitProcess(nODPendingExitErrorLevel);
  ODSyncAPIExit();
}
