/*
** ODBlock.cpp - screen blocks and screen saves: od_gettext, od_puttext, od_scroll and the two
** generations of screen save and restore.
**
** The local side works on the output target (the session model when there is one, else the local
** window's buffer). The caller's side is sent only through the public output calls, so every colour
** and cursor byte is built in one place and the model stays in step with what was sent.
*/
#include <cstdlib>
#include <cstring>

#include "ODScrn.h"
#include "ODSync.h"
#include "doorkit.h"

/*
** When set, od_puttext puts the cursor back where it was after drawing. It starts set and nothing
** in the kit clears it.
*/
static int bScrollAction = 1;

/* Gaps longer than these are crossed with a cursor sequence, shorter ones by re-sending cells. */
enum { kBlockAnsiMaxBridge = 7, kBlockAvatarMaxBridge = 4 };
/* AVATAR positions are single bytes. */
enum { kBlockAvatarLimit = 256 };
/* Cell characters are collected and sent in runs of up to this many bytes. */
enum { kBlockRunSize = 128 };

static constexpr uint8_t kbtBlank = ' ';
static constexpr uint16_t kAttribUnknown = 0xFFFF;

/* ---- the local target ---- */

/* The screen the block calls read and write, as one table for either kind. */
struct tBlockTarget {
  void (*GetInfo)(tODScrnTextInfo *pInfo);
  int (*SetBoundary)(int nLeft, int nTop, int nRight, int nBottom);
  void (*SetCursorPos)(int nColumn, int nRow);
  void (*SetAttribute)(uint8_t btAttribute);
  void (*EnableScrolling)(int bEnable);
  int (*GetText)(int nLeft, int nTop, int nRight, int nBottom, void *pBlock);
  int (*PutText)(int nLeft, int nTop, int nRight, int nBottom, const void *pBlock);
  uint16_t (*Cell)(int nColumn, int nRow);
  void (*Present)(void);
  int (*Width)(void);
  int (*Height)(void);
};

static int LocalWidth(void) { return kODScrnLocalWidth; }
static int LocalHeight(void) { return kODScrnLocalHeight; }
static void LocalPresent(void) {}

static constexpr tBlockTarget kModelTarget = {
    ODSessionScreenGetInfo,         ODSessionScreenSetBoundary, ODSessionScreenSetCursorPos,
    ODSessionScreenSetAttribute,    ODSessionScreenEnableScrolling, ODSessionScreenGetText,
    ODSessionScreenPutText,         ODSessionScreenCell,        ODSessionScreenPresent,
    ODSessionScreenWidth,           ODSessionScreenHeight};

static constexpr tBlockTarget kLocalTarget = {
    ODScrnGetTextInfo, ODScrnSetBoundary, ODScrnSetCursorPos, ODScrnSetAttribute,
    ODScrnEnableScrolling, ODScrnGetText, ODScrnPutText, ODScrnCell, LocalPresent,
    LocalWidth, LocalHeight};

static const tBlockTarget *BlockTarget(void) {
  return ODScrnOutIsSessionModel() ? &kModelTarget : &kLocalTarget;
}

/* Whether a block (1-based) lies inside the current window. */
static int BlockInsideWindow(int nLeft, int nTop, int nRight, int nBottom) {
  int nWidth = 0, nHeight = 0;
  ODScrnOutWindowSize(&nWidth, &nHeight);
  return nLeft >= 1 && nTop >= 1 && nLeft <= nRight && nTop <= nBottom &&
         nRight <= nWidth && nBottom <= nHeight;
}

/* ---- sending cells ---- */

/* What has gone to the caller during one block draw. */
struct tBlockSend {
  char achRun[kBlockRunSize];
  int nRun;
  int nLastAttribute; /* of the last cell sent; starts as the attribute in force */
  int bAnySent;
};

static void SendFlush(tBlockSend *pSend) {
  if (pSend->nRun == 0) return;
  od_disp(pSend->achRun, pSend->nRun, 0);
  pSend->nRun = 0;
}

/* Sends one cell, changing the colour first only when it differs from the last cell's. */
static void SendCell(tBlockSend *pSend, const uint8_t *pbtCell) {
  if (pbtCell[1] != pSend->nLastAttribute) {
    SendFlush(pSend);
    od_set_attrib(pbtCell[1]);
    pSend->nLastAttribute = pbtCell[1];
  }
  pSend->achRun[pSend->nRun++] = (char)pbtCell[0];
  if (pSend->nRun == kBlockRunSize) SendFlush(pSend);
  pSend->bAnySent = 1;
}

static void SendCursor(tBlockSend *pSend, int nRow, int nColumn) {
  SendFlush(pSend);
  od_set_cursor(nRow, nColumn);
  pSend->bAnySent = 1;
}

/* Two cells look the same on the caller's screen; blanks only show their background. */
static int CellsLookEqual(const uint8_t *pbtA, const uint8_t *pbtB) {
  if (pbtA[0] == pbtB[0] && pbtA[1] == pbtB[1]) return 1;
  return pbtA[0] == kbtBlank && pbtB[0] == kbtBlank && (pbtA[1] & 0x70) == (pbtB[1] & 0x70);
}

/*
** Sends one row of a block: cells equal to the old ones are skipped; a changed cell after a long
** gap, or the row's first change, is reached with a cursor sequence, a short gap by re-sending
** the cells in it. full_redraw treats every cell as changed.
*/
static void SendRow(tBlockSend *pSend, int nRow, int nLeft, int nColumns, const uint8_t *pbtNew,
                    const uint8_t *pbtOld) {
  int nMaxBridge = od_control.user_avatar ? kBlockAvatarMaxBridge : kBlockAnsiMaxBridge;
  int nSkipped = 0;
  int bRowStarted = 0;
  for (int i = 0; i < nColumns; ++i) {
    if (!od_control.full_redraw && CellsLookEqual(pbtNew + i * 2, pbtOld + i * 2)) {
      ++nSkipped;
      continue;
    }
    if (!bRowStarted || nSkipped > nMaxBridge) {
      SendCursor(pSend, nRow, nLeft + i);
    } else {
      for (int k = i - nSkipped; k < i; ++k) SendCell(pSend, pbtNew + k * 2);
    }
    SendCell(pSend, pbtNew + i * 2);
    nSkipped = 0;
    bRowStarted = 1;
  }
  SendFlush(pSend);
}

/* ---- od_puttext ---- */

/*
** The block and terminal rules of od_puttext (the block's cells are checked by the caller); sets
** the error code and returns 0 on failure.
*/
static int BlockCheckPut(int nLeft, int nTop, int nRight, int nBottom) {
  if (!BlockInsideWindow(nLeft, nTop, nRight, nBottom)) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  if (od_control.user_avatar && (nRight >= kBlockAvatarLimit || nBottom >= kBlockAvatarLimit)) {
    od_control.error_code = ERR_LIMIT;
    return 0;
  }
  if (!od_control.user_avatar && !od_control.user_ansi) {
    od_control.error_code = ERR_NOGRAPHICS;
    return 0;
  }
  return 1;
}

/*
** Draws a checked block on both sides: the new cells go into the local target (presented), then
** the caller gets only what changed. Afterwards the caller's cursor and colour are put back.
** Returns 0 with error 1 when the old cells cannot be kept for the comparison.
*/
static int BlockPutText(int nLeft, int nTop, int nRight, int nBottom, const uint8_t *pbtCells) {
  const tBlockTarget *pTarget = BlockTarget();
  int nColumns = nRight - nLeft + 1;
  int nRows = nBottom - nTop + 1;
  size_t nRowBytes = (size_t)nColumns * 2;
  uint8_t *pbtOld = static_cast<uint8_t *>(malloc(nRowBytes * (size_t)nRows));
  if (pbtOld == nullptr) {
    od_control.error_code = ERR_MEMORY;
    return 0;
  }
  tODScrnTextInfo Before;
  pTarget->GetInfo(&Before);
  uint16_t wAttributeBefore = od_control.current_attribute;
  pTarget->GetText(nLeft, nTop, nRight, nBottom, pbtOld);
  pTarget->PutText(nLeft, nTop, nRight, nBottom, pbtCells);
  pTarget->Present();

  tBlockSend Send;
  Send.nRun = 0;
  Send.nLastAttribute = wAttributeBefore;
  Send.bAnySent = 0;
  for (int i = 0; i < nRows; ++i)
    SendRow(&Send, nTop + i, nLeft, nColumns, pbtCells + i * nRowBytes, pbtOld + i * nRowBytes);
  free(pbtOld);

  if (Send.bAnySent) {
    if (bScrollAction) od_set_cursor(Before.nCursorRow, Before.nCursorColumn);
    /* With no colour known before, the target's own attribute is the one to go back to. */
    int nAttribute = wAttributeBefore != kAttribUnknown ? wAttributeBefore : Before.btAttribute;
    od_set_attrib(nAttribute);
  }
  return 1;
}

/*
** Draws a block of cells (1-based, inside the window) locally and on the caller's screen, sending
** only the cells that change. Errors: 3 bad block or no cells, 5 AVATAR position past 255, 2 plain
** caller, 1 out of memory.
*/
int od_puttext(int nLeft, int nTop, int nRight, int nBottom, void *pBlock) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (pBlock == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  if (!BlockCheckPut(nLeft, nTop, nRight, nBottom)) return 0;
  return BlockPutText(nLeft, nTop, nRight, nBottom, static_cast<const uint8_t *>(pBlock));
}

/* Copies the cells of a block (1-based, inside the window) into pBlock; error 3 on a bad block. */
int od_gettext(int nLeft, int nTop, int nRight, int nBottom, void *pBlock) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (pBlock == nullptr || !BlockInsideWindow(nLeft, nTop, nRight, nBottom)) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  return BlockTarget()->GetText(nLeft, nTop, nRight, nBottom, pBlock);
}

/*
** Scrolls a block by nDistance rows (positive up, negative down) by drawing it anew. The rows that
** the move uncovers become blanks in the current attribute, or keep what they showed with
** SCROLL_NO_CLEAR. Errors as od_puttext, 3 also for a bad block.
*/
int od_scroll(int nLeft, int nTop, int nRight, int nBottom, int nDistance, uint16_t nFlags) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (!BlockCheckPut(nLeft, nTop, nRight, nBottom)) return 0;
  if (nDistance == 0) return 1;

  const tBlockTarget *pTarget = BlockTarget();
  int nColumns = nRight - nLeft + 1;
  int nRows = nBottom - nTop + 1;
  size_t nRowBytes = (size_t)nColumns * 2;
  uint8_t *pbtBlock = static_cast<uint8_t *>(malloc(nRowBytes * (size_t)nRows));
  if (pbtBlock == nullptr) {
    od_control.error_code = ERR_MEMORY;
    return 0;
  }
  pTarget->GetText(nLeft, nTop, nRight, nBottom, pbtBlock);

  /* Rows [nFirstUncovered, nFirstUncovered + nUncovered) are the ones nothing moves into. */
  int nUncovered = nRows;
  int nFirstUncovered = 0;
  if (nDistance > 0 && nDistance < nRows) {
    memmove(pbtBlock, pbtBlock + (size_t)nDistance * nRowBytes, (size_t)(nRows - nDistance) * nRowBytes);
    nUncovered = nDistance;
    nFirstUncovered = nRows - nDistance;
  } else if (nDistance < 0 && nDistance > -nRows) {
    int nDown = -nDistance;
    memmove(pbtBlock + (size_t)nDown * nRowBytes, pbtBlock, (size_t)(nRows - nDown) * nRowBytes);
    nUncovered = nDown;
  }
  if (!(nFlags & SCROLL_NO_CLEAR)) {
    tODScrnTextInfo Info;
    pTarget->GetInfo(&Info);
    uint8_t *pbtCell = pbtBlock + (size_t)nFirstUncovered * nRowBytes;
    for (size_t i = 0; i < (size_t)nUncovered * (size_t)nColumns; ++i) {
      *pbtCell++ = kbtBlank;
      *pbtCell++ = Info.btAttribute;
    }
  }
  int bResult = BlockPutText(nLeft, nTop, nRight, nBottom, pbtBlock);
  free(pbtBlock);
  return bResult;
}

/* ---- drawing a saved screen ---- */

/* Index of a row's last non-blank cell, -1 for a blank row. */
static int LastNonBlank(const uint8_t *pbtRow, int nColumns) {
  for (int i = nColumns - 1; i >= 0; --i)
    if (pbtRow[i * 2] != kbtBlank) return i;
  return -1;
}

/*
** A plain caller cannot be told where to draw: clear, then send each row up to its last non-blank
** cell with CR LF between rows (a full-width row has already wrapped), and stop on the saved cursor
** row at the saved cursor column. What lies beyond the cursor cannot be shown.
*/
static void RedrawPlain(int nColumns, int nScreenWidth, const uint8_t *pbtCells, int nCursorColumn,
                        int nCursorRow) {
  od_clr_scr();
  for (int nRow = 0; nRow < nCursorRow; ++nRow) {
    const uint8_t *pbtRow = pbtCells + (size_t)nRow * nColumns * 2;
    int nLast = LastNonBlank(pbtRow, nColumns);
    for (int i = 0; i <= nLast; ++i) od_putch(pbtRow[i * 2]);
    if (nLast != nScreenWidth - 1) {
      od_putch('\r');
      od_putch('\n');
    }
  }
  const uint8_t *pbtRow = pbtCells + (size_t)nCursorRow * nColumns * 2;
  for (int i = 0; i < nCursorColumn && i < nColumns; ++i) od_putch(pbtRow[i * 2]);
}

/*
** Redraws a saved screen of nColumns x nRows cells at the top left of the caller's screen and
** makes the local target take it over with the saved text info. ANSI and AVATAR callers get the
** saved cursor and colour and a block draw of what differs; plain callers the plain redraw.
*/
static int BlockRedrawSaved(int nColumns, int nRows, const uint8_t *pbtCells,
                            const tODScrnTextInfo *pSaved) {
  const tBlockTarget *pTarget = BlockTarget();
  if (od_control.user_avatar && (nColumns >= kBlockAvatarLimit || nRows >= kBlockAvatarLimit)) {
    od_control.error_code = ERR_LIMIT;
    return 0;
  }
  int nScreenWidth = pTarget->Width();
  /* The whole screen is the window while drawing; cursor positions below are absolute. */
  pTarget->SetBoundary(1, 1, nScreenWidth, pTarget->Height());
  int nCursorColumn = pSaved->nLeft + pSaved->nCursorColumn - 1;
  int nCursorRow = pSaved->nTop + pSaved->nCursorRow - 1;
  if (od_control.user_avatar || od_control.user_ansi) {
    /* The saved cursor and colour first: the block draw returns to them when it is done. */
    od_set_cursor(nCursorRow, nCursorColumn);
    od_set_attrib(pSaved->btAttribute);
    if (!BlockPutText(1, 1, nColumns, nRows, pbtCells)) return 0;
  } else {
    RedrawPlain(nColumns, nScreenWidth, pbtCells, nCursorColumn - 1, nCursorRow - 1);
  }

  pTarget->PutText(1, 1, nColumns, nRows, pbtCells);
  pTarget->SetBoundary(pSaved->nLeft, pSaved->nTop, pSaved->nRight, pSaved->nBottom);
  pTarget->SetCursorPos(pSaved->nCursorColumn, pSaved->nCursorRow);
  pTarget->SetAttribute(pSaved->btAttribute);
  pTarget->EnableScrolling(pSaved->bScrolling);
  pTarget->Present();
  return 1;
}

/* ---- snapshots ---- */

/* Why no snapshot can be made: the model's own error, or 5 when there is no model. */
static void BlockNoSnapshot(void) {
  int nError = ODSessionScreenError();
  od_control.error_code = (uint16_t)(nError != kODScrnOk ? nError : ERR_LIMIT);
}

/* Bytes a snapshot of the session model needs; 0 with an error when none can be made. */
uint32_t od_save_screen_size(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (!ODSessionScreenAvailable()) {
    BlockNoSnapshot();
    return 0;
  }
  return ODSessionScreenSnapshotSize();
}

/* Writes a snapshot of the session model; error 3 when the buffer is missing or too small. */
int od_save_screen_ex(void *pBuffer, uint32_t nBufferSize) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (!ODSessionScreenAvailable()) {
    BlockNoSnapshot();
    return 0;
  }
  if (pBuffer == nullptr || nBufferSize < ODSessionScreenSnapshotSize()) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  return ODSessionScreenSave(pBuffer, nBufferSize);
}

/*
** Redraws a snapshot that matches the current screen (the model, or the local window without one)
** and makes it the current state; error 3 when the record is rejected.
*/
int od_restore_screen_ex(const void *pBuffer, uint32_t nBufferSize) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  const tBlockTarget *pTarget = BlockTarget();
  int nWidth = pTarget->Width();
  int nHeight = pTarget->Height();
  tODScrnTextInfo Saved;
  const uint8_t *pbtCells = nullptr;
  if (!ODScrnSnapshotCheck(pBuffer, nBufferSize, nWidth, nHeight, &Saved, &pbtCells)) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  return BlockRedrawSaved(nWidth, nHeight, pbtCells, &Saved);
}

/*
** The older screen save. The buffer must hold kODSaveScreenMaxBytes (4012) bytes:
**
**   0  columns stored (the screen's width, at most 80)    6  attribute
**   1  rows stored (the screen's height, at most 25)      7  cursor column (1-based, in the boundary)
**   2  boundary left (1-based)                            8  cursor row
**   3  boundary top                                       9  scrolling flag, 0 or 1
**   4  boundary right                                     10, 11  zero
**   5  boundary bottom                                    12  columns x rows cells, row by row
**
** The copy comes from the session model when there is one (it is what the caller sees), else from
** the local window. A boundary reaching past the stored area is cut to it.
*/
enum {
  kODSaveScreenHeader = 12,
  kODSaveScreenMaxColumns = 80,
  kODSaveScreenMaxRows = 25,
  kODSaveScreenMaxBytes = kODSaveScreenHeader + kODSaveScreenMaxColumns * kODSaveScreenMaxRows * 2
};

static int SaveColumns(const tBlockTarget *pTarget) {
  int nWidth = pTarget->Width();
  return nWidth < kODSaveScreenMaxColumns ? nWidth : kODSaveScreenMaxColumns;
}

static int SaveRows(const tBlockTarget *pTarget) {
  int nHeight = pTarget->Height();
  return nHeight < kODSaveScreenMaxRows ? nHeight : kODSaveScreenMaxRows;
}

static uint8_t ClipTo(int nValue, int nLimit) { return (uint8_t)(nValue < nLimit ? nValue : nLimit); }

/* Saves the screen into pBuffer (layout above); error 3 for a null buffer. */
int od_save_screen(void *pBuffer) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (pBuffer == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  const tBlockTarget *pTarget = BlockTarget();
  int nColumns = SaveColumns(pTarget);
  int nRows = SaveRows(pTarget);
  tODScrnTextInfo Info;
  pTarget->GetInfo(&Info);
  uint8_t *pbtOut = static_cast<uint8_t *>(pBuffer);
  pbtOut[0] = (uint8_t)nColumns;
  pbtOut[1] = (uint8_t)nRows;
  pbtOut[2] = ClipTo(Info.nLeft, nColumns);
  pbtOut[3] = ClipTo(Info.nTop, nRows);
  pbtOut[4] = ClipTo(Info.nRight, nColumns);
  pbtOut[5] = ClipTo(Info.nBottom, nRows);
  pbtOut[6] = Info.btAttribute;
  pbtOut[7] = ClipTo(Info.nCursorColumn, pbtOut[4] - pbtOut[2] + 1);
  pbtOut[8] = ClipTo(Info.nCursorRow, pbtOut[5] - pbtOut[3] + 1);
  pbtOut[9] = (uint8_t)(Info.bScrolling ? 1 : 0);
  pbtOut[10] = 0;
  pbtOut[11] = 0;
  uint8_t *pbtCell = pbtOut + kODSaveScreenHeader;
  for (int nRow = 0; nRow < nRows; ++nRow) {
    for (int nColumn = 0; nColumn < nColumns; ++nColumn) {
      uint16_t wCell = pTarget->Cell(nColumn, nRow);
      *pbtCell++ = (uint8_t)wCell;
      *pbtCell++ = (uint8_t)(wCell >> 8);
    }
  }
  return 1;
}

/*
** Redraws a screen saved by od_save_screen on a screen of the same stored size and makes it the
** current state; error 3 when the buffer is missing or its header does not fit this screen.
*/
int od_restore_screen(void *pBuffer) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  const tBlockTarget *pTarget = BlockTarget();
  int nColumns = SaveColumns(pTarget);
  int nRows = SaveRows(pTarget);
  const uint8_t *pbtIn = static_cast<const uint8_t *>(pBuffer);
  if (pbtIn == nullptr || pbtIn[0] != nColumns || pbtIn[1] != nRows || pbtIn[9] > 1 ||
      pbtIn[10] != 0 || pbtIn[11] != 0) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  tODScrnTextInfo Saved;
  Saved.nLeft = pbtIn[2];
  Saved.nTop = pbtIn[3];
  Saved.nRight = pbtIn[4];
  Saved.nBottom = pbtIn[5];
  Saved.btAttribute = pbtIn[6];
  Saved.nCursorColumn = pbtIn[7];
  Saved.nCursorRow = pbtIn[8];
  Saved.bScrolling = pbtIn[9];
  if (Saved.nLeft < 1 || Saved.nTop < 1 || Saved.nLeft > Saved.nRight || Saved.nTop > Saved.nBottom ||
      Saved.nRight > nColumns || Saved.nBottom > nRows || Saved.nCursorColumn < 1 ||
      Saved.nCursorRow < 1 || Saved.nCursorColumn > Saved.nRight - Saved.nLeft + 1 ||
      Saved.nCursorRow > Saved.nBottom - Saved.nTop + 1) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  return BlockRedrawSaved(nColumns, nRows, pbtIn + kODSaveScreenHeader, &Saved);
}
