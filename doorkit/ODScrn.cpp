/*
** ODScrn.cpp - the session screen model, the local window's text buffer, presenting, and the
** output target the output calls write their local side to.
**
** Both screens are the same kind of record (tODScrnGrid) and obey the same byte rules, so one set
** of grid routines serves both. The model is allocated for the caller's screen size; the local
** window's buffer is a fixed 80 x 25. The model belongs to the main thread; the local window's
** thread reads the local buffer, so every change to that buffer, and every read off the main
** thread, holds mtxODScrnLocal.
*/
#include "ODScrn.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ODPlat.h"
#include "doorkit.h"

/* Model dimensions above this are a bad size; a full snapshot still fits in 31 bits. */
enum { kODScrnMaxSide = 32767 };

/* Snapshot record layout. */
enum { kODSnapshotHeaderSize = 48, kODSnapshotVersion = 1 };
static constexpr char kachSnapshotMagic[4] = {'O', 'D', 'S', '1'};

static constexpr uint8_t kbtBlank = ' ';
static constexpr uint8_t kbtDefaultAttribute = 0x07;

/*
** One screen: cells, a boundary (0-based, inclusive), a cursor relative to the boundary, the current
** attribute, the scrolling flag and the rectangle written since it was last presented (absolute).
*/
struct tODScrnGrid {
  uint8_t *pbtCells;
  int nWidth, nHeight;
  int nLeft, nTop, nRight, nBottom;
  int nColumn, nRow;
  uint8_t btAttribute;
  int bScrolling;
  int bChanged;
  int nChangedLeft, nChangedTop, nChangedRight, nChangedBottom;
};

/* ---- module state ---- */

static tODScrnGrid SessionScreen;
static int bSessionScreenAvailable = 0;
static int nSessionScreenError = kODScrnOk;
static int bSessionScreenEmulating = 0;

static uint8_t abtODScrnLocalCells[kODScrnLocalWidth * kODScrnLocalHeight * 2];
static tODScrnGrid LocalScreen;
static int bODScrnLocalReady = 0;
static int bODScrnCaretOn = 1;
static std::mutex mtxODScrnLocal;

/* The text info kept by ODStoreTextInfo. */
static tODScrnTextInfo StoredTextInfo;
static int bStoredTextInfo = 0;

/* ---- grid routines (no locking; callers hold the lock for the local buffer) ---- */

static int GridBoundaryWidth(const tODScrnGrid *pGrid) { return pGrid->nRight - pGrid->nLeft + 1; }
static int GridBoundaryHeight(const tODScrnGrid *pGrid) { return pGrid->nBottom - pGrid->nTop + 1; }

static uint8_t *GridCell(tODScrnGrid *pGrid, int nColumn, int nRow) {
  return pGrid->pbtCells + ((size_t)nRow * (size_t)pGrid->nWidth + (size_t)nColumn) * 2;
}

/* Adds an absolute rectangle to the area the next present copies. */
static void GridWiden(tODScrnGrid *pGrid, int nLeft, int nTop, int nRight, int nBottom) {
  if (!pGrid->bChanged) {
    pGrid->bChanged = 1;
    pGrid->nChangedLeft = nLeft;
    pGrid->nChangedTop = nTop;
    pGrid->nChangedRight = nRight;
    pGrid->nChangedBottom = nBottom;
    return;
  }
  if (nLeft < pGrid->nChangedLeft) pGrid->nChangedLeft = nLeft;
  if (nTop < pGrid->nChangedTop) pGrid->nChangedTop = nTop;
  if (nRight > pGrid->nChangedRight) pGrid->nChangedRight = nRight;
  if (nBottom > pGrid->nChangedBottom) pGrid->nChangedBottom = nBottom;
}

/* Fills an absolute rectangle with one character and attribute. */
static void GridFill(tODScrnGrid *pGrid, int nLeft, int nTop, int nRight, int nBottom, uint8_t btChar,
                     uint8_t btAttribute) {
  for (int nRow = nTop; nRow <= nBottom; ++nRow) {
    uint8_t *pbtCell = GridCell(pGrid, nLeft, nRow);
    for (int nColumn = nLeft; nColumn <= nRight; ++nColumn) {
      *pbtCell++ = btChar;
      *pbtCell++ = btAttribute;
    }
  }
  GridWiden(pGrid, nLeft, nTop, nRight, nBottom);
}

/* A fresh screen: blanks in attribute 7, whole-screen boundary, cursor home, scrolling on. */
static void GridReset(tODScrnGrid *pGrid) {
  pGrid->nLeft = 0;
  pGrid->nTop = 0;
  pGrid->nRight = pGrid->nWidth - 1;
  pGrid->nBottom = pGrid->nHeight - 1;
  pGrid->nColumn = 0;
  pGrid->nRow = 0;
  pGrid->btAttribute = kbtDefaultAttribute;
  pGrid->bScrolling = 1;
  pGrid->bChanged = 0;
  GridFill(pGrid, 0, 0, pGrid->nWidth - 1, pGrid->nHeight - 1, kbtBlank, kbtDefaultAttribute);
}

/* Moves every boundary row up by one; the bottom row becomes blanks in the current attribute. */
static void GridScrollUp(tODScrnGrid *pGrid) {
  size_t nRowBytes = (size_t)GridBoundaryWidth(pGrid) * 2;
  for (int nRow = pGrid->nTop; nRow < pGrid->nBottom; ++nRow)
    memmove(GridCell(pGrid, pGrid->nLeft, nRow), GridCell(pGrid, pGrid->nLeft, nRow + 1), nRowBytes);
  GridFill(pGrid, pGrid->nLeft, pGrid->nBottom, pGrid->nRight, pGrid->nBottom, kbtBlank,
           pGrid->btAttribute);
  GridWiden(pGrid, pGrid->nLeft, pGrid->nTop, pGrid->nRight, pGrid->nBottom);
}

/* Cursor one row down; on the bottom row the window scrolls when scrolling is on. */
static void GridLineFeed(tODScrnGrid *pGrid) {
  if (pGrid->nRow < GridBoundaryHeight(pGrid) - 1) {
    ++pGrid->nRow;
  } else if (pGrid->bScrolling) {
    GridScrollUp(pGrid);
  }
}

/* Applies one byte of output: the five control bytes act, everything else is a visible cell. */
static void GridWriteByte(tODScrnGrid *pGrid, uint8_t btByte) {
  switch (btByte) {
  case 7:
    if (!od_control.local_sound_off) ODPlatBeep();
    return;
  case 8:
    if (pGrid->nColumn > 0) --pGrid->nColumn;
    return;
  case 9: {
    int nNext = (pGrid->nColumn / 8 + 1) * 8;
    if (nNext < GridBoundaryWidth(pGrid)) {
      pGrid->nColumn = nNext;
    } else {
      pGrid->nColumn = 0;
      GridLineFeed(pGrid);
    }
    return;
  }
  case 10:
    GridLineFeed(pGrid);
    return;
  case 13:
    pGrid->nColumn = 0;
    return;
  default:
    break;
  }
  int nColumn = pGrid->nLeft + pGrid->nColumn;
  int nRow = pGrid->nTop + pGrid->nRow;
  uint8_t *pbtCell = GridCell(pGrid, nColumn, nRow);
  pbtCell[0] = btByte;
  pbtCell[1] = pGrid->btAttribute;
  GridWiden(pGrid, nColumn, nRow, nColumn, nRow);
  if (++pGrid->nColumn >= GridBoundaryWidth(pGrid)) {
    pGrid->nColumn = 0;
    GridLineFeed(pGrid);
  }
}

static void GridWriteBuffer(tODScrnGrid *pGrid, const char *pchBuffer, int nLength) {
  if (pchBuffer == nullptr) return;
  for (int i = 0; i < nLength; ++i) GridWriteByte(pGrid, (uint8_t)pchBuffer[i]);
}

/* The boundary, attribute, cursor and scrolling flag, 1-based. */
static void GridGetInfo(const tODScrnGrid *pGrid, tODScrnTextInfo *pInfo) {
  pInfo->nLeft = pGrid->nLeft + 1;
  pInfo->nTop = pGrid->nTop + 1;
  pInfo->nRight = pGrid->nRight + 1;
  pInfo->nBottom = pGrid->nBottom + 1;
  pInfo->btAttribute = pGrid->btAttribute;
  pInfo->nCursorColumn = pGrid->nColumn + 1;
  pInfo->nCursorRow = pGrid->nRow + 1;
  pInfo->bScrolling = pGrid->bScrolling;
}

/* A new boundary (1-based, inside the screen) homes the cursor; anything else is refused. */
static int GridSetBoundary(tODScrnGrid *pGrid, int nLeft, int nTop, int nRight, int nBottom) {
  if (nLeft < 1 || nTop < 1 || nLeft > nRight || nTop > nBottom || nRight > pGrid->nWidth ||
      nBottom > pGrid->nHeight)
    return 0;
  pGrid->nLeft = nLeft - 1;
  pGrid->nTop = nTop - 1;
  pGrid->nRight = nRight - 1;
  pGrid->nBottom = nBottom - 1;
  pGrid->nColumn = 0;
  pGrid->nRow = 0;
  return 1;
}

/* Moves the cursor (1-based, inside the boundary); a position outside is ignored. */
static void GridSetCursor(tODScrnGrid *pGrid, int nColumn, int nRow) {
  if (nColumn < 1 || nRow < 1 || nColumn > GridBoundaryWidth(pGrid) ||
      nRow > GridBoundaryHeight(pGrid))
    return;
  pGrid->nColumn = nColumn - 1;
  pGrid->nRow = nRow - 1;
}

static void GridClear(tODScrnGrid *pGrid) {
  GridFill(pGrid, pGrid->nLeft, pGrid->nTop, pGrid->nRight, pGrid->nBottom, kbtBlank,
           pGrid->btAttribute);
  pGrid->nColumn = 0;
  pGrid->nRow = 0;
}

static void GridClearToEndOfLine(tODScrnGrid *pGrid) {
  int nRow = pGrid->nTop + pGrid->nRow;
  GridFill(pGrid, pGrid->nLeft + pGrid->nColumn, nRow, pGrid->nRight, nRow, kbtBlank,
           pGrid->btAttribute);
}

/* Whether a block (1-based, relative to the boundary) lies inside the boundary. */
static int GridBlockValid(const tODScrnGrid *pGrid, int nLeft, int nTop, int nRight, int nBottom) {
  return nLeft >= 1 && nTop >= 1 && nLeft <= nRight && nTop <= nBottom &&
         nRight <= GridBoundaryWidth(pGrid) && nBottom <= GridBoundaryHeight(pGrid);
}

static int GridGetText(tODScrnGrid *pGrid, int nLeft, int nTop, int nRight, int nBottom,
                       void *pBlock) {
  if (pBlock == nullptr || !GridBlockValid(pGrid, nLeft, nTop, nRight, nBottom)) return 0;
  size_t nRowBytes = (size_t)(nRight - nLeft + 1) * 2;
  uint8_t *pbtOut = static_cast<uint8_t *>(pBlock);
  for (int nRow = nTop; nRow <= nBottom; ++nRow) {
    memcpy(pbtOut, GridCell(pGrid, pGrid->nLeft + nLeft - 1, pGrid->nTop + nRow - 1), nRowBytes);
    pbtOut += nRowBytes;
  }
  return 1;
}

static int GridPutText(tODScrnGrid *pGrid, int nLeft, int nTop, int nRight, int nBottom,
                       const void *pBlock) {
  if (pBlock == nullptr || !GridBlockValid(pGrid, nLeft, nTop, nRight, nBottom)) return 0;
  size_t nRowBytes = (size_t)(nRight - nLeft + 1) * 2;
  const uint8_t *pbtIn = static_cast<const uint8_t *>(pBlock);
  for (int nRow = nTop; nRow <= nBottom; ++nRow) {
    memcpy(GridCell(pGrid, pGrid->nLeft + nLeft - 1, pGrid->nTop + nRow - 1), pbtIn, nRowBytes);
    pbtIn += nRowBytes;
  }
  GridWiden(pGrid, pGrid->nLeft + nLeft - 1, pGrid->nTop + nTop - 1, pGrid->nLeft + nRight - 1,
            pGrid->nTop + nBottom - 1);
  return 1;
}

/* Copies a block to another place inside the boundary; source and destination may overlap. */
static int GridCopyText(tODScrnGrid *pGrid, int nLeft, int nTop, int nRight, int nBottom,
                        int nDestColumn, int nDestRow) {
  int nDestRight = nDestColumn + (nRight - nLeft);
  int nDestBottom = nDestRow + (nBottom - nTop);
  if (!GridBlockValid(pGrid, nLeft, nTop, nRight, nBottom) ||
      !GridBlockValid(pGrid, nDestColumn, nDestRow, nDestRight, nDestBottom))
    return 0;
  size_t nRowBytes = (size_t)(nRight - nLeft + 1) * 2;
  int nRows = nBottom - nTop + 1;
  /* Moving down copies the bottom row first so no source row is overwritten before it is read. */
  int bBottomUp = nDestRow > nTop;
  for (int i = 0; i < nRows; ++i) {
    int nOffset = bBottomUp ? nRows - 1 - i : i;
    memmove(GridCell(pGrid, pGrid->nLeft + nDestColumn - 1, pGrid->nTop + nDestRow - 1 + nOffset),
            GridCell(pGrid, pGrid->nLeft + nLeft - 1, pGrid->nTop + nTop - 1 + nOffset), nRowBytes);
  }
  GridWiden(pGrid, pGrid->nLeft + nDestColumn - 1, pGrid->nTop + nDestRow - 1,
            pGrid->nLeft + nDestRight - 1, pGrid->nTop + nDestBottom - 1);
  return 1;
}

/* One cell as character | attribute << 8 (0-based absolute); 0 outside the screen. */
static uint16_t GridCellValue(tODScrnGrid *pGrid, int nColumn, int nRow) {
  if (pGrid->pbtCells == nullptr || nColumn < 0 || nRow < 0 || nColumn >= pGrid->nWidth ||
      nRow >= pGrid->nHeight)
    return 0;
  const uint8_t *pbtCell = GridCell(pGrid, nColumn, nRow);
  return (uint16_t)(pbtCell[0] | (pbtCell[1] << 8));
}

/* ---- the local window's buffer ---- */

/* The buffer is usable before ODScrnInitialize; the first use makes it a fresh screen. */
static void LocalEnsureReady(void) {
  if (bODScrnLocalReady) return;
  LocalScreen.pbtCells = abtODScrnLocalCells;
  LocalScreen.nWidth = kODScrnLocalWidth;
  LocalScreen.nHeight = kODScrnLocalHeight;
  GridReset(&LocalScreen);
  bODScrnCaretOn = 1;
  bODScrnLocalReady = 1;
}

/* Calls addressed to the local window go to the model while it emulates the local window. */
static tODScrnGrid *LocalTarget(void) {
  if (bSessionScreenAvailable && bSessionScreenEmulating) return &SessionScreen;
  LocalEnsureReady();
  return &LocalScreen;
}

/* Resets the local window's buffer to a fresh screen. Always succeeds (returns 1). */
int ODScrnInitialize(void) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  bODScrnLocalReady = 0;
  LocalEnsureReady();
  bStoredTextInfo = 0;
  return 1;
}

/* The buffer is static; the next use or initialisation starts it afresh. */
void ODScrnShutdown(void) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  bODScrnLocalReady = 0;
  bStoredTextInfo = 0;
}

void ODScrnGetTextInfo(tODScrnTextInfo *pInfo) {
  if (pInfo == nullptr) return;
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  GridGetInfo(LocalTarget(), pInfo);
}

int ODScrnSetBoundary(int nLeft, int nTop, int nRight, int nBottom) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  return GridSetBoundary(LocalTarget(), nLeft, nTop, nRight, nBottom);
}

void ODScrnSetCursorPos(int nColumn, int nRow) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  GridSetCursor(LocalTarget(), nColumn, nRow);
}

void ODScrnSetAttribute(uint8_t btAttribute) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  LocalTarget()->btAttribute = btAttribute;
}

void ODScrnEnableScrolling(int bEnable) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  LocalTarget()->bScrolling = bEnable != 0;
}

/* The caret shows the local window's cursor; the window's painter reads the flag. */
void ODScrnEnableCaret(int bEnable) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  LocalEnsureReady();
  bODScrnCaretOn = bEnable != 0;
}

void ODScrnDisplayChar(char chToDisplay) { ODScrnDisplayBuffer(&chToDisplay, 1); }

void ODScrnDisplayBuffer(const char *pchBuffer, int nLength) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  GridWriteBuffer(LocalTarget(), pchBuffer, nLength);
}

void ODScrnDisplayString(const char *pszString) {
  if (pszString == nullptr) return;
  ODScrnDisplayBuffer(pszString, (int)strlen(pszString));
}

void ODScrnClear(void) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  GridClear(LocalTarget());
}

int ODScrnGetText(int nLeft, int nTop, int nRight, int nBottom, void *pBlock) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  return GridGetText(LocalTarget(), nLeft, nTop, nRight, nBottom, pBlock);
}

int ODScrnPutText(int nLeft, int nTop, int nRight, int nBottom, const void *pBlock) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  return GridPutText(LocalTarget(), nLeft, nTop, nRight, nBottom, pBlock);
}

/* Reads the local window itself (never the model), as its painter sees it. */
uint16_t ODScrnCell(int nColumn, int nRow) {
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  LocalEnsureReady();
  return GridCellValue(&LocalScreen, nColumn, nRow);
}

void ODStoreTextInfo(void) {
  ODScrnGetTextInfo(&StoredTextInfo);
  bStoredTextInfo = 1;
}

/* Puts back what ODStoreTextInfo kept; without a stored state nothing changes. */
void ODRestoreTextInfo(void) {
  if (!bStoredTextInfo) return;
  ODScrnSetBoundary(StoredTextInfo.nLeft, StoredTextInfo.nTop, StoredTextInfo.nRight,
                    StoredTextInfo.nBottom);
  ODScrnSetCursorPos(StoredTextInfo.nCursorColumn, StoredTextInfo.nCursorRow);
  ODScrnSetAttribute(StoredTextInfo.btAttribute);
}

/* ---- the session screen model ---- */

/*
** Builds the model for nWidth x nHeight cells. Returns 1 on success; otherwise the model is
** unavailable and ODSessionScreenError tells why (5 bad size, 1 out of memory). A model that was
** already built is replaced.
*/
int ODSessionScreenInitialize(int nWidth, int nHeight) {
  ODSessionScreenShutdown();
  if (nWidth < 1 || nHeight < 1 || nWidth > kODScrnMaxSide || nHeight > kODScrnMaxSide) {
    nSessionScreenError = kODScrnBadSize;
    return 0;
  }
  uint8_t *pbtCells = static_cast<uint8_t *>(malloc((size_t)nWidth * (size_t)nHeight * 2));
  if (pbtCells == nullptr) {
    nSessionScreenError = kODScrnNoMemory;
    return 0;
  }
  SessionScreen.pbtCells = pbtCells;
  SessionScreen.nWidth = nWidth;
  SessionScreen.nHeight = nHeight;
  GridReset(&SessionScreen);
  bSessionScreenAvailable = 1;
  return 1;
}

void ODSessionScreenShutdown(void) {
  free(SessionScreen.pbtCells);
  SessionScreen = tODScrnGrid{};
  bSessionScreenAvailable = 0;
  bSessionScreenEmulating = 0;
  nSessionScreenError = kODScrnOk;
}

int ODSessionScreenAvailable(void) { return bSessionScreenAvailable; }
int ODSessionScreenError(void) { return nSessionScreenError; }
int ODSessionScreenWidth(void) { return bSessionScreenAvailable ? SessionScreen.nWidth : 0; }
int ODSessionScreenHeight(void) { return bSessionScreenAvailable ? SessionScreen.nHeight : 0; }

/* Without a model the info is all zero. */
void ODSessionScreenGetInfo(tODScrnTextInfo *pInfo) {
  if (pInfo == nullptr) return;
  if (!bSessionScreenAvailable) {
    *pInfo = tODScrnTextInfo{};
    return;
  }
  GridGetInfo(&SessionScreen, pInfo);
}

int ODSessionScreenSetBoundary(int nLeft, int nTop, int nRight, int nBottom) {
  if (!bSessionScreenAvailable) return 0;
  return GridSetBoundary(&SessionScreen, nLeft, nTop, nRight, nBottom);
}

void ODSessionScreenSetCursorPos(int nColumn, int nRow) {
  if (bSessionScreenAvailable) GridSetCursor(&SessionScreen, nColumn, nRow);
}

void ODSessionScreenSetAttribute(uint8_t btAttribute) {
  if (bSessionScreenAvailable) SessionScreen.btAttribute = btAttribute;
}

void ODSessionScreenEnableScrolling(int bEnable) {
  if (bSessionScreenAvailable) SessionScreen.bScrolling = bEnable != 0;
}

void ODSessionScreenDisplayChar(char chToDisplay) { ODSessionScreenDisplayBuffer(&chToDisplay, 1); }

void ODSessionScreenDisplayBuffer(const char *pchBuffer, int nLength) {
  if (bSessionScreenAvailable) GridWriteBuffer(&SessionScreen, pchBuffer, nLength);
}

void ODSessionScreenDisplayString(const char *pszString) {
  if (pszString == nullptr) return;
  ODSessionScreenDisplayBuffer(pszString, (int)strlen(pszString));
}

void ODSessionScreenClear(void) {
  if (bSessionScreenAvailable) GridClear(&SessionScreen);
}

void ODSessionScreenClearToEndOfLine(void) {
  if (bSessionScreenAvailable) GridClearToEndOfLine(&SessionScreen);
}

int ODSessionScreenGetText(int nLeft, int nTop, int nRight, int nBottom, void *pBlock) {
  if (!bSessionScreenAvailable) return 0;
  return GridGetText(&SessionScreen, nLeft, nTop, nRight, nBottom, pBlock);
}

int ODSessionScreenPutText(int nLeft, int nTop, int nRight, int nBottom, const void *pBlock) {
  if (!bSessionScreenAvailable) return 0;
  return GridPutText(&SessionScreen, nLeft, nTop, nRight, nBottom, pBlock);
}

int ODSessionScreenCopyText(int nLeft, int nTop, int nRight, int nBottom, int nDestColumn,
                            int nDestRow) {
  if (!bSessionScreenAvailable) return 0;
  return GridCopyText(&SessionScreen, nLeft, nTop, nRight, nBottom, nDestColumn, nDestRow);
}

/*
** Copies what changed since the last present into the local window (clipped to its 80 x 25),
** puts the local window's cursor, and with it the caret, where the model's cursor is when that
** lies in the visible part, and forgets the change. Held back while emulating.
*/
/*
** Whether presenting now would leave the local window as it is: nothing written since the last
** present and the local cursor already where the model's is. Only the main thread writes the
** local buffer, so it reads it here without the lock; kit calls ask this at every boundary.
*/
static int SessionScreenPresented(void) {
  const tODScrnGrid *pModel = &SessionScreen;
  if (!bODScrnLocalReady || pModel->bChanged) return 0;
  return LocalScreen.nLeft + LocalScreen.nColumn == pModel->nLeft + pModel->nColumn &&
         LocalScreen.nTop + LocalScreen.nRow == pModel->nTop + pModel->nRow;
}

void ODSessionScreenPresent(void) {
  if (!bSessionScreenAvailable || bSessionScreenEmulating || SessionScreenPresented()) return;
  std::lock_guard<std::mutex> Lock(mtxODScrnLocal);
  LocalEnsureReady();
  tODScrnGrid *pModel = &SessionScreen;
  if (pModel->bChanged) {
    int nRight = pModel->nChangedRight < kODScrnLocalWidth - 1 ? pModel->nChangedRight
                                                                 : kODScrnLocalWidth - 1;
    int nBottom = pModel->nChangedBottom < kODScrnLocalHeight - 1 ? pModel->nChangedBottom
                                                                    : kODScrnLocalHeight - 1;
    if (pModel->nChangedLeft <= nRight) {
      size_t nRowBytes = (size_t)(nRight - pModel->nChangedLeft + 1) * 2;
      for (int nRow = pModel->nChangedTop; nRow <= nBottom; ++nRow)
        memcpy(GridCell(&LocalScreen, pModel->nChangedLeft, nRow),
               GridCell(pModel, pModel->nChangedLeft, nRow), nRowBytes);
    }
    pModel->bChanged = 0;
  }
  int nColumn = pModel->nLeft + pModel->nColumn - LocalScreen.nLeft;
  int nRow = pModel->nTop + pModel->nRow - LocalScreen.nTop;
  GridSetCursor(&LocalScreen, nColumn + 1, nRow + 1);
}

void ODSessionScreenBeginEmulation(void) {
  if (bSessionScreenAvailable) bSessionScreenEmulating = 1;
}

void ODSessionScreenEndEmulation(void) { bSessionScreenEmulating = 0; }

int ODSessionScreenIsEmulating(void) { return bSessionScreenAvailable && bSessionScreenEmulating; }

uint16_t ODSessionScreenCell(int nColumn, int nRow) {
  if (!bSessionScreenAvailable) return 0;
  return GridCellValue(&SessionScreen, nColumn, nRow);
}

/* ---- snapshots ---- */

static void PutU32LE(uint8_t *pbtOut, uint32_t nValue) {
  pbtOut[0] = (uint8_t)nValue;
  pbtOut[1] = (uint8_t)(nValue >> 8);
  pbtOut[2] = (uint8_t)(nValue >> 16);
  pbtOut[3] = (uint8_t)(nValue >> 24);
}

static uint32_t GetU32LE(const uint8_t *pbtIn) {
  return (uint32_t)pbtIn[0] | ((uint32_t)pbtIn[1] << 8) | ((uint32_t)pbtIn[2] << 16) |
         ((uint32_t)pbtIn[3] << 24);
}

/* 48 + width x height x 2, capped at the largest 32-bit value; 0 without a model. */
uint32_t ODSessionScreenSnapshotSize(void) {
  if (!bSessionScreenAvailable) return 0;
  uint64_t nSize = kODSnapshotHeaderSize + (uint64_t)SessionScreen.nWidth * SessionScreen.nHeight * 2;
  return nSize > UINT32_MAX ? UINT32_MAX : (uint32_t)nSize;
}

/*
** Writes the model as a snapshot record. The header is stored byte by byte, little-endian, so the
** record is the same whatever the platform's layout. Returns 0 without a model or when the buffer
** is missing or too small.
*/
int ODSessionScreenSave(void *pBuffer, uint32_t nBufferSize) {
  uint32_t nSize = ODSessionScreenSnapshotSize();
  if (nSize == 0 || pBuffer == nullptr || nBufferSize < nSize) return 0;
  const tODScrnGrid *pModel = &SessionScreen;
  uint8_t *pbtOut = static_cast<uint8_t *>(pBuffer);
  memcpy(pbtOut, kachSnapshotMagic, 4);
  PutU32LE(pbtOut + 4, kODSnapshotVersion);
  PutU32LE(pbtOut + 8, nSize);
  PutU32LE(pbtOut + 12, (uint32_t)pModel->nWidth);
  PutU32LE(pbtOut + 16, (uint32_t)pModel->nHeight);
  PutU32LE(pbtOut + 20, (uint32_t)pModel->nLeft + 1);
  PutU32LE(pbtOut + 24, (uint32_t)pModel->nTop + 1);
  PutU32LE(pbtOut + 28, (uint32_t)pModel->nRight + 1);
  PutU32LE(pbtOut + 32, (uint32_t)pModel->nBottom + 1);
  PutU32LE(pbtOut + 36, (uint32_t)pModel->nColumn + 1);
  PutU32LE(pbtOut + 40, (uint32_t)pModel->nRow + 1);
  pbtOut[44] = pModel->btAttribute;
  pbtOut[45] = (uint8_t)(pModel->bScrolling ? 1 : 0);
  pbtOut[46] = 0;
  pbtOut[47] = 0;
  memcpy(pbtOut + kODSnapshotHeaderSize, pModel->pbtCells,
         (size_t)pModel->nWidth * (size_t)pModel->nHeight * 2);
  return 1;
}

/*
** Checks a snapshot record against a screen of nWidth x nHeight: magic and version, the size,
** the total that must fit the buffer, a boundary inside the screen, a cursor inside the boundary,
** a scrolling byte of 0 or 1 and two zero bytes. On success fills *pInfo and points *ppbtCells at
** the record's cells.
*/
int ODScrnSnapshotCheck(const void *pBuffer, uint32_t nBufferSize, int nWidth, int nHeight,
                        tODScrnTextInfo *pInfo, const uint8_t **ppbtCells) {
  if (pBuffer == nullptr || nBufferSize < kODSnapshotHeaderSize || nWidth < 1 || nHeight < 1)
    return 0;
  const uint8_t *pbtIn = static_cast<const uint8_t *>(pBuffer);
  if (memcmp(pbtIn, kachSnapshotMagic, 4) != 0 || GetU32LE(pbtIn + 4) != kODSnapshotVersion)
    return 0;
  uint32_t nRecordWidth = GetU32LE(pbtIn + 12);
  uint32_t nRecordHeight = GetU32LE(pbtIn + 16);
  if (nRecordWidth != (uint32_t)nWidth || nRecordHeight != (uint32_t)nHeight) return 0;
  uint64_t nExpected = kODSnapshotHeaderSize + (uint64_t)nRecordWidth * nRecordHeight * 2;
  uint32_t nTotal = GetU32LE(pbtIn + 8);
  if (nTotal != nExpected || nTotal > nBufferSize) return 0;

  uint32_t nLeft = GetU32LE(pbtIn + 20), nTop = GetU32LE(pbtIn + 24);
  uint32_t nRight = GetU32LE(pbtIn + 28), nBottom = GetU32LE(pbtIn + 32);
  if (nLeft < 1 || nTop < 1 || nLeft > nRight || nTop > nBottom || nRight > nRecordWidth ||
      nBottom > nRecordHeight)
    return 0;
  uint32_t nColumn = GetU32LE(pbtIn + 36), nRow = GetU32LE(pbtIn + 40);
  if (nColumn < 1 || nRow < 1 || nColumn > nRight - nLeft + 1 || nRow > nBottom - nTop + 1)
    return 0;
  if (pbtIn[45] > 1 || pbtIn[46] != 0 || pbtIn[47] != 0) return 0;

  if (pInfo != nullptr) {
    pInfo->nLeft = (int)nLeft;
    pInfo->nTop = (int)nTop;
    pInfo->nRight = (int)nRight;
    pInfo->nBottom = (int)nBottom;
    pInfo->btAttribute = pbtIn[44];
    pInfo->nCursorColumn = (int)nColumn;
    pInfo->nCursorRow = (int)nRow;
    pInfo->bScrolling = pbtIn[45];
  }
  if (ppbtCells != nullptr) *ppbtCells = pbtIn + kODSnapshotHeaderSize;
  return 1;
}

/*
** Takes over a snapshot of the model's own size: cells, boundary, cursor, attribute and scrolling.
** The whole screen counts as changed, so the next present redraws the local window. A rejected
** record leaves the model as it was and returns 0.
*/
int ODSessionScreenRestore(const void *pBuffer, uint32_t nBufferSize) {
  if (!bSessionScreenAvailable) return 0;
  tODScrnTextInfo Info;
  const uint8_t *pbtCells = nullptr;
  if (!ODScrnSnapshotCheck(pBuffer, nBufferSize, SessionScreen.nWidth, SessionScreen.nHeight, &Info,
                           &pbtCells))
    return 0;
  tODScrnGrid *pModel = &SessionScreen;
  memcpy(pModel->pbtCells, pbtCells, (size_t)pModel->nWidth * (size_t)pModel->nHeight * 2);
  GridSetBoundary(pModel, Info.nLeft, Info.nTop, Info.nRight, Info.nBottom);
  GridSetCursor(pModel, Info.nCursorColumn, Info.nCursorRow);
  pModel->btAttribute = Info.btAttribute;
  pModel->bScrolling = Info.bScrolling;
  GridWiden(pModel, 0, 0, pModel->nWidth - 1, pModel->nHeight - 1);
  return 1;
}

/* ---- publishing and the output target ---- */

void ODScrnPublish(void) { ODSessionScreenPresent(); }

int ODScrnOutIsSessionModel(void) { return bSessionScreenAvailable; }

/* After a change to the model the local window follows, unless presenting is held back. */
static void OutPresent(void) {
  if (!bSessionScreenEmulating) ODSessionScreenPresent();
}

void ODScrnOutDisplayChar(char chToDisplay) { ODScrnOutDisplayBuffer(&chToDisplay, 1); }

void ODScrnOutDisplayBuffer(const char *pchBuffer, int nLength) {
  if (bSessionScreenAvailable) {
    ODSessionScreenDisplayBuffer(pchBuffer, nLength);
    OutPresent();
  } else {
    ODScrnDisplayBuffer(pchBuffer, nLength);
  }
}

void ODScrnOutSetAttribute(uint8_t btAttribute) {
  if (bSessionScreenAvailable) {
    ODSessionScreenSetAttribute(btAttribute);
  } else {
    ODScrnSetAttribute(btAttribute);
  }
}

/* 1-based, inside the current window. */
void ODScrnOutSetCursorPos(int nColumn, int nRow) {
  if (bSessionScreenAvailable) {
    ODSessionScreenSetCursorPos(nColumn, nRow);
    OutPresent();
  } else {
    ODScrnSetCursorPos(nColumn, nRow);
  }
}

static void OutGetInfo(tODScrnTextInfo *pInfo) {
  if (bSessionScreenAvailable) {
    ODSessionScreenGetInfo(pInfo);
  } else {
    ODScrnGetTextInfo(pInfo);
  }
}

void ODScrnOutGetCursorPos(int *pnColumn, int *pnRow) {
  tODScrnTextInfo Info;
  OutGetInfo(&Info);
  if (pnColumn != nullptr) *pnColumn = Info.nCursorColumn;
  if (pnRow != nullptr) *pnRow = Info.nCursorRow;
}

void ODScrnOutClear(void) {
  if (bSessionScreenAvailable) {
    ODSessionScreenClear();
    OutPresent();
  } else {
    ODScrnClear();
  }
}

/*
** Blanks from the cursor to the right edge; the cursor stays. The local window does it by writing
** blanks up to and including the last column with scrolling off, so the wrap after the last
** column can never scroll, and then putting the cursor back.
*/
void ODScrnOutClearToEndOfLine(void) {
  if (bSessionScreenAvailable) {
    ODSessionScreenClearToEndOfLine();
    OutPresent();
    return;
  }
  tODScrnTextInfo Info;
  ODScrnGetTextInfo(&Info);
  int nBlanks = (Info.nRight - Info.nLeft + 1) - Info.nCursorColumn + 1;
  char achBlanks[kODScrnLocalWidth];
  memset(achBlanks, ' ', sizeof achBlanks);
  ODScrnEnableScrolling(0);
  ODScrnDisplayBuffer(achBlanks, nBlanks);
  ODScrnEnableScrolling(Info.bScrolling);
  ODScrnSetCursorPos(Info.nCursorColumn, Info.nCursorRow);
}

void ODScrnOutWindowSize(int *pnWidth, int *pnHeight) {
  tODScrnTextInfo Info;
  OutGetInfo(&Info);
  if (pnWidth != nullptr) *pnWidth = Info.nRight - Info.nLeft + 1;
  if (pnHeight != nullptr) *pnHeight = Info.nBottom - Info.nTop + 1;
}
