/*
** ODPage.cpp - the caller pages the SysOp. The caller gives a reason; the kit marks that the
** caller wants to chat (the local window's title and status bar show it, with the reason), logs
** the page, and rings the local bell once a second while the caller watches a row of dots. When
** the SysOp answers from the local window, chat mode runs inside the wait and the page is over;
** without an answer the want-chat mark stays, so the SysOp still sees it later.
*/
#include <cstring>

#include "ODKrnl.h"
#include "ODLog.h"
#include "ODPlat.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

enum {
  kODPageReasonMax = 60, /* what fits behind the prompt on one line */
  kODPageDefaultSeconds = 15,
  kODPageStepMs = 50
};

static const char szODPageAskReason[] =
    "\r\nWhy would you like to chat with the system operator? (Enter alone cancels)\r\n> ";
static const char szODPageRinging[] = "\r\nPaging the system operator";
static const char szODPageNoAnswer[] = "\r\nThe system operator is not available right now.\r\n\r\n";

/* Marks the page where the window, the drop-file write-back and the log see it. */
static void ODPageMark(const char *pszReason) {
  ODStringCopy(szODLogChatReason, pszReason, sizeof szODLogChatReason);
  od_control.user_wants_chat = 1;
  if (pfLogWrite != nullptr) pfLogWrite(kODLogTextPaging);
  ODKrnlRefreshUIState();
}

/*
** Rings for the page's time, carrying out SysOp requests meanwhile. 1 when the SysOp answered
** (a chat took place and cleared the mark), 0 when the time ran out or the session ended.
*/
static int ODPageRing(void) {
  int nSeconds = od_control.page_seconds != 0 ? (int)od_control.page_seconds : (int)kODPageDefaultSeconds;
  for (int nSecond = 0; nSecond < nSeconds; ++nSecond) {
    od_putch('.');
    if (!od_control.local_sound_off) ODPlatBeep();
    for (int nWaited = 0; nWaited < 1000; nWaited += kODPageStepMs) {
      od_sleep(kODPageStepMs);
      if (!ODSyncAPICheckpoint()) return 0;
      if (!od_control.user_wants_chat) return 1;
    }
  }
  return 0;
}

void od_page(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  char szReason[kODPageReasonMax + 1] = "";
  od_disp_str(szODPageAskReason);
  od_input_str(szReason, kODPageReasonMax, 32, 255);
  if (eODLifecycleState != kODLifecycleRunning || szReason[0] == '\0') return;
  ODPageMark(szReason);
  od_disp_str(szODPageRinging);
  if (ODPageRing() || eODLifecycleState != kODLifecycleRunning) return;
  od_disp_str(szODPageNoAnswer);
}
