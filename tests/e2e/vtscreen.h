/*
** vtscreen.h - the caller's terminal for the end-to-end game tests: an 80x25 libvterm screen fed
** with the door's bytes as they come off the telnet connection.
**
** The door is run without UTF-8 translation, so its output is CP437; the screen maps bytes
** 0x80-0xFF to their Unicode glyphs and answers in UTF-8. Telnet escapes (IAC IAC, CR NUL) are
** undone, and ANSI music (ESC [ | ... 0x0E, as SyncTERM plays it) is taken off the stream and kept
** as a list of tunes, the way a music-capable terminal consumes it instead of printing it.
*/
#ifndef VTSCREEN_H
#define VTSCREEN_H

#include <cstdint>
#include <string>
#include <vector>

enum { kVtRows = 25, kVtColumns = 80 };

struct tVtScreen;

/* One cell as a PC text attribute describes it: colours 0-7 (0 black, 1 blue, ... 7 grey). */
struct tVtCell {
  uint32_t ch;    /* Unicode code point; a blank for an empty cell */
  int foreground; /* 0-7 */
  int background; /* 0-7 */
  int bold;       /* the bright half of the 16 colours */
};

tVtScreen *VtScreenNew(void);
void VtScreenFree(tVtScreen *pScreen);

/* Feeds door bytes, in any pieces (a sequence may be split between calls). */
void VtScreenFeed(tVtScreen *pScreen, const std::string &bytes);

/* rows and columns count from 1, as the game places its text. */
tVtCell VtScreenCell(const tVtScreen *pScreen, int nRow, int nColumn);
/* The PC colour 0-15 of the cell's foreground: 8 is added when it is bold. */
int VtScreenColour(const tVtScreen *pScreen, int nRow, int nColumn);
/* nLength cells from (nRow, nColumn) as UTF-8; nLength < 0 means to the row's end, blanks trimmed. */
std::string VtScreenText(const tVtScreen *pScreen, int nRow, int nColumn, int nLength = -1);
/* Where the cursor stands, counted from 1. */
void VtScreenCursor(const tVtScreen *pScreen, int *pnRow, int *pnColumn);
/* The whole screen, one numbered line a row, for failure messages. */
std::string VtScreenDump(const tVtScreen *pScreen);

/* Every tune the door played so far (the text between ESC [ | and 0x0E). */
const std::vector<std::string> &VtScreenTunes(const tVtScreen *pScreen);
/* Every byte fed so far, exactly as it came. */
const std::string &VtScreenRaw(const tVtScreen *pScreen);

#endif
