/*
** ODGraph.cpp - cursor moves and line clearing.
**
** The cursor range is the current window of the local target (the caller's screen in a remote
** session, the local window in a local one), so the kit never moves the caller's cursor somewhere
** its own copy of the screen cannot follow.
*/
#include <cstring>

#include "ODCore.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "doorkit.h"

/* The ANSI cursor-position sequence being built; ESC [ rrr ; ccc H fits with room to spare. */
static char szControlSequence[40];

/* Appends the decimal digits of a positive number at pchOut; returns the end. */
static char *ODGraphPutDecimal(char *pchOut, unsigned nValue) {
  char achDigits[10];
  int nDigits = 0;
  do {
    achDigits[nDigits++] = (char)('0' + nValue % 10);
    nValue /= 10;
  } while (nValue != 0);
  while (nDigits > 0) *pchOut++ = achDigits[--nDigits];
  return pchOut;
}

/*
** ESC [ row ; column H into szControlSequence; its length. Built by hand: a screen drawn row by
** row moves the cursor hundreds of times, and a formatted print costs more than the rest of the call.
*/
static int ODGraphBuildCursorSequence(int nRow, int nColumn) {
  char *pch = szControlSequence;
  *pch++ = '\x1b';
  *pch++ = '[';
  pch = ODGraphPutDecimal(pch, (unsigned)nRow);
  *pch++ = ';';
  pch = ODGraphPutDecimal(pch, (unsigned)nColumn);
  *pch++ = 'H';
  return (int)(pch - szControlSequence);
}

/* AVATAR carries row and column in one byte each. */
enum { kAvatarMaxPosition = 255 };

/*
** Clears from the cursor to the end of the line; the cursor stays. ANSI and AVATAR callers get
** their clear-to-end code; a plain caller gets blanks and as many backspaces, stopping short of the
** last column so the line never wraps.
*/
void od_clr_line(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return;

  if (od_control.user_avatar || od_control.user_ansi) {
    ODScrnOutClearToEndOfLine();
    if (od_control.user_avatar) {
      ODCoreSendControlOutput("\x16\x07", 2);
    } else {
      ODCoreSendOutput("\x1b[K", 3);
    }
    return;
  }

  int nWidth = 0, nHeight = 0, nColumn = 0, nRow = 0;
  ODScrnOutWindowSize(&nWidth, &nHeight);
  ODScrnOutGetCursorPos(&nColumn, &nRow);
  int nBlanks = nWidth - nColumn;
  /* Blanks and backspaces both go in the work string. */
  const int nMaxBlanks = (int)(sizeof szODWorkString - 1) / 2;
  if (nBlanks > nMaxBlanks) nBlanks = nMaxBlanks;
  if (nBlanks <= 0) return;
  memset(szODWorkString, ' ', (size_t)nBlanks);
  memset(szODWorkString + nBlanks, '\b', (size_t)nBlanks);
  szODWorkString[2 * nBlanks] = '\0';
  ODCoreSendOutput(szODWorkString, 2 * nBlanks);
  ODScrnOutDisplayBuffer(szODWorkString, 2 * nBlanks);
}

/*
** Moves the cursor to nRow, nColumn (1-based). Out of the window, or past 255 for AVATAR, is
** error 3; a plain caller is error 2. Nothing is sent or moved on failure.
*/
void od_set_cursor(int nRow, int nColumn) {
  ODAPIFrame frame;
  if (!frame.ok()) return;

  int nWidth = 0, nHeight = 0;
  ODScrnOutWindowSize(&nWidth, &nHeight);
  if (nRow < 1 || nColumn < 1 || nRow > nHeight || nColumn > nWidth) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }

  if (od_control.user_avatar) {
    if (nRow > kAvatarMaxPosition || nColumn > kAvatarMaxPosition) {
      od_control.error_code = ERR_PARAMETER;
      return;
    }
    ODScrnOutSetCursorPos(nColumn, nRow);
    const char achSequence[4] = {0x16, 0x08, (char)nRow, (char)nColumn};
    ODCoreSendControlOutput(achSequence, 4);
  } else if (od_control.user_ansi) {
    int nLength = ODGraphBuildCursorSequence(nRow, nColumn);
    ODCoreSendOutput(szControlSequence, nLength);
    ODScrnOutSetCursorPos(nColumn, nRow);
  } else {
    od_control.error_code = ERR_NOGRAPHICS;
  }
}

/*
** Stores the kit's own idea of the cursor (1-based) through whichever pointer is given; both null
** is error 3. The terminal is not asked.
*/
void od_get_cursor(int *pnRow, int *pnColumn) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (pnRow == nullptr && pnColumn == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  int nColumn = 0, nRow = 0;
  ODScrnOutGetCursorPos(&nColumn, &nRow);
  if (pnRow != nullptr) *pnRow = nRow;
  if (pnColumn != nullptr) *pnColumn = nColumn;
}
