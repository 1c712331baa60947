/*
** ODScrn.h - the kit's copies of the caller's screen.
**
** In a remote session the session screen model mirrors what the caller sees; presenting copies the
** changed part into the local window's own 80 x 25 text buffer, which is what the SysOp's view
** shows. In a local session there is no model and output goes to the local window's buffer.
**
** Coordinates at this interface are 1-based unless a comment says otherwise; cells are pairs of
** bytes (character, attribute), row by row.
*/
#ifndef ODSCRN_H
#define ODSCRN_H

#include <cstdint>

/* Model errors. */
enum { kODScrnOk = 0, kODScrnNoMemory = 1, kODScrnBadSize = 5 };

struct tODScrnTextInfo {
  int nLeft, nTop, nRight, nBottom; /* the boundary, 1-based */
  uint8_t btAttribute;
  int nCursorColumn, nCursorRow;    /* 1-based, relative to the boundary */
  int bScrolling;
};

/* ---- session screen model ---- */
int ODSessionScreenInitialize(int nWidth, int nHeight);
void ODSessionScreenShutdown(void);
int ODSessionScreenAvailable(void);
int ODSessionScreenError(void);
int ODSessionScreenWidth(void);
int ODSessionScreenHeight(void);
void ODSessionScreenGetInfo(tODScrnTextInfo *pInfo);
int ODSessionScreenSetBoundary(int nLeft, int nTop, int nRight, int nBottom);
void ODSessionScreenSetCursorPos(int nColumn, int nRow);
void ODSessionScreenSetAttribute(uint8_t btAttribute);
void ODSessionScreenEnableScrolling(int bEnable);
void ODSessionScreenDisplayChar(char chToDisplay);
void ODSessionScreenDisplayBuffer(const char *pchBuffer, int nLength);
void ODSessionScreenDisplayString(const char *pszString);
void ODSessionScreenClear(void);
void ODSessionScreenClearToEndOfLine(void);
/* Block coordinates are 1-based and inside the boundary. */
int ODSessionScreenGetText(int nLeft, int nTop, int nRight, int nBottom, void *pBlock);
int ODSessionScreenPutText(int nLeft, int nTop, int nRight, int nBottom, const void *pBlock);
int ODSessionScreenCopyText(int nLeft, int nTop, int nRight, int nBottom, int nDestColumn,
                            int nDestRow);
void ODSessionScreenPresent(void);
void ODSessionScreenBeginEmulation(void);
void ODSessionScreenEndEmulation(void);
int ODSessionScreenIsEmulating(void);
uint32_t ODSessionScreenSnapshotSize(void);
int ODSessionScreenSave(void *pBuffer, uint32_t nBufferSize);
int ODSessionScreenRestore(const void *pBuffer, uint32_t nBufferSize);
/*
** Checks a snapshot record against a screen of nWidth x nHeight; on success fills *pInfo and points
** *ppbtCells at the record's cells. Shared by the model and the screen-restore calls.
*/
int ODScrnSnapshotCheck(const void *pBuffer, uint32_t nBufferSize, int nWidth, int nHeight,
                        tODScrnTextInfo *pInfo, const uint8_t **ppbtCells);
/* Read access to one cell for the kit itself (0-based absolute coordinates). */
uint16_t ODSessionScreenCell(int nColumn, int nRow);

/* ---- the local window's text buffer (80 x 25) ---- */
enum { kODScrnLocalWidth = 80, kODScrnLocalHeight = 25 };
int ODScrnInitialize(void);
void ODScrnShutdown(void);
void ODScrnGetTextInfo(tODScrnTextInfo *pInfo);
int ODScrnSetBoundary(int nLeft, int nTop, int nRight, int nBottom);
void ODScrnSetCursorPos(int nColumn, int nRow);
void ODScrnSetAttribute(uint8_t btAttribute);
void ODScrnEnableScrolling(int bEnable);
void ODScrnEnableCaret(int bEnable);
void ODScrnDisplayChar(char chToDisplay);
void ODScrnDisplayBuffer(const char *pchBuffer, int nLength);
void ODScrnDisplayString(const char *pszString);
void ODScrnClear(void);
int ODScrnGetText(int nLeft, int nTop, int nRight, int nBottom, void *pBlock);
int ODScrnPutText(int nLeft, int nTop, int nRight, int nBottom, const void *pBlock);
/* Read access to one cell of the local window (0-based absolute coordinates). */
uint16_t ODScrnCell(int nColumn, int nRow);
/* Copies the session model's changed area into the local window (presenting). */
void ODScrnPublish(void);
/* Text info save and restore around status-line work. */
void ODStoreTextInfo(void);
void ODRestoreTextInfo(void);

/*
** ---- the output target ----
** What the output calls use for their local side: the session model when it is available (then
** presented), else the local window's buffer.
*/
int ODScrnOutIsSessionModel(void);
void ODScrnOutDisplayChar(char chToDisplay);
void ODScrnOutDisplayBuffer(const char *pchBuffer, int nLength);
void ODScrnOutSetAttribute(uint8_t btAttribute);
void ODScrnOutSetCursorPos(int nColumn, int nRow);
void ODScrnOutGetCursorPos(int *pnColumn, int *pnRow);
void ODScrnOutClear(void);
void ODScrnOutClearToEndOfLine(void);
/* Width and height of the current window of the target. */
void ODScrnOutWindowSize(int *pnWidth, int *pnHeight);

#endif
