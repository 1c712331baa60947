/*
** ODStat.cpp - od_set_statusline: settings 0 to 7 draw the status rows under the output area and
** keep the door's output above them; 8 blanks them. There is one look, so every setting from 0 to
** 7 shows the same rows: who is on and from where, the node, the minutes left and whether the
** caller wants to chat.
*/
#include "ODStat.h"

#include <cstring>

#include "ODFormat.h"
#include "ODFrame.h"
#include "ODPlat.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "doorkit.h"

enum { kODStatRowAttribute = 0x70, kODStatBlankAttribute = 0x07, kODStatNone = -1 };

/* The setting drawn last (kODStatNone before any), and the snapshot it showed. */
static int nODStatSetting = kODStatNone;
static tODKrnlUIState ODStatShown;

int ODStatProgramHasStatusLine(void) { return ODPlatProgramKind() == kODProgramKindWindowsGui; }

/* Pads (or cuts) a text to exactly the row width. */
static void ODStatPadRow(char *pszRow) {
  size_t nLength = strlen(pszRow);
  if (nLength < kODStatWidth) memset(pszRow + nLength, ' ', kODStatWidth - nLength);
  pszRow[kODStatWidth] = '\0';
}

void ODStatFormatRows(const tODKrnlUIState *pState, char *pszFirst, char *pszSecond) {
  char szUser[kODStatWidth + 1], szNode[32], szTime[32];
  ODFrameFormatStatusUser(pState, pState->szChatReason, szUser, sizeof szUser);
  ODFrameFormatStatusNode(pState, szNode, sizeof szNode);
  ODFrameFormatTimeBox(pState, szTime, sizeof szTime);
  ODFormatBounded(pszFirst, kODStatWidth + 1, " %s", szUser);
  ODFormatBounded(pszSecond, kODStatWidth + 1, " %s   %s left   %s%s", szNode, szTime, pState->szProgramName,
                  pState->bUserWantsChat ? "   User Wants Chat" : "");
  ODStatPadRow(pszFirst);
  ODStatPadRow(pszSecond);
}

/* Writes one row of the local window in one attribute. */
static void ODStatPutRow(int nRow, const char *pszText, uint8_t btAttribute) {
  uint8_t abtCells[kODStatWidth * 2];
  for (int i = 0; i < kODStatWidth; ++i) {
    abtCells[i * 2] = (uint8_t)pszText[i];
    abtCells[i * 2 + 1] = btAttribute;
  }
  ODScrnPutText(1, nRow, kODStatWidth, nRow, abtCells);
}

/* Draws the rows for the current setting and keeps the door's output area above them. */
static void ODStatDraw(void) {
  ODKrnlRefreshUIState();
  ODKrnlGetUIState(&ODStatShown);
  char szFirst[kODStatWidth + 1], szSecond[kODStatWidth + 1];
  uint8_t btAttribute = kODStatRowAttribute;
  if (nODStatSetting == STATUS_NONE) {
    memset(szFirst, ' ', kODStatWidth);
    memset(szSecond, ' ', kODStatWidth);
    btAttribute = kODStatBlankAttribute;
  } else {
    ODStatFormatRows(&ODStatShown, szFirst, szSecond);
  }
  ODStoreTextInfo();
  ODScrnSetBoundary(1, 1, kODStatWidth, kODStatLastRow);
  ODStatPutRow(kODStatFirstRow, szFirst, btAttribute);
  ODStatPutRow(kODStatLastRow, szSecond, btAttribute);
  ODRestoreTextInfo();
  ODScrnSetBoundary(1, 1, kODStatWidth, kODStatOutputBottom);
}

void od_set_statusline(int nSetting) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (!ODStatProgramHasStatusLine() || !ODFrameIsShown()) {
    od_control.error_code = ERR_UNSUPPORTED;
    return;
  }
  if (nSetting < 0 || nSetting > kODStatLastSetting) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  if (!od_control.status_line_on) return;
  nODStatSetting = nSetting;
  ODStatDraw();
}

static int ODStatShownChanged(void) {
  tODKrnlUIState Now;
  ODKrnlGetUIState(&Now);
  return Now.nUserTimeLeft != ODStatShown.nUserTimeLeft || Now.bUserWantsChat != ODStatShown.bUserWantsChat ||
         strcmp(Now.szChatReason, ODStatShown.szChatReason) != 0 ||
         strcmp(Now.szUserName, ODStatShown.szUserName) != 0;
}

void ODStatRefresh(void) {
  if (nODStatSetting == kODStatNone || nODStatSetting == STATUS_NONE || !od_control.status_line_on) return;
  /* The snapshot is refreshed at every outermost kit call's end; a pass only compares. */
  if (ODFrameIsShown() && ODStatShownChanged()) ODStatDraw();
}
