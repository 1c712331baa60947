/*
** ODFrameTerm.h - the Linux SysOp's local terminal: what a local session shows in the terminal it
** was started from, and how that terminal's keys become local keys. This part only turns screens
** into ANSI text and key bytes into keys; ODFrame_posix.cpp runs it on the terminal.
*/
#ifndef ODFRAMETERM_H
#define ODFRAMETERM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "ODScrn.h"

enum { kODFrameTermCells = kODScrnLocalWidth * kODScrnLocalHeight };

/* What the terminal shows now, as far as the drawing knows. */
struct tODFrameTermShown {
  int bValid;                          /* 0: unknown, the next draw clears and draws everything */
  uint16_t awCells[kODFrameTermCells]; /* character | attribute << 8, row by row */
  int nColumn, nRow;                   /* the cursor, 1-based */
};

/*
** Appends to pOut the ANSI text that makes the terminal show pwScreen (80 x 25 cells as ODScrnCell
** gives them) with the cursor at (nColumn, nRow), 1-based, and notes it in pShown. Only changed
** cells are sent, and nothing at all when nothing changed. Characters are CP437: sent as UTF-8 when bUtf8 is
*set, else as they are.
*/
void ODFrameTermDraw(tODFrameTermShown *pShown, const uint16_t *pwScreen, int nColumn, int nRow, int bUtf8,
                     std::string *pOut);

/* One key read off the terminal. */
struct tODFrameTermKey {
  int bExtended; /* btCode is a PC scan code (arrows, Home, End, ...) */
  uint8_t btCode;
};

/*
** Decodes the key at the start of pbtBytes (nLength > 0): a cursor or function key sequence, or
** one character (the Backspace key's DEL becomes 8). Returns how many bytes it took.
*/
size_t ODFrameTermDecodeKey(const uint8_t *pbtBytes, size_t nLength, tODFrameTermKey *pKey);

#endif
