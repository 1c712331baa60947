/*
** ODFrameTerm.cpp - the local terminal's drawing and keys: a PC text screen turned into ANSI text
** for a Linux terminal, and the terminal's key sequences turned into the PC keys a door expects.
*/
#include "ODFrameTerm.h"

#include <cstdio>
#include <cstring>

#include "ODCom.h"

/* PC colour order (blue first) to ANSI colour numbers (red first). */
static const uint8_t abtAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/* CP437's glyphs for the bytes 0x00-0x1F and 0x7F, which a text screen shows as pictures. */
static const uint16_t awLowGlyphs[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                         0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                         0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                         0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

static void PutUtf8(uint16_t wCode, std::string *pOut) {
  uint8_t abtCode[3];
  pOut->append((const char *)abtCode, (size_t)ODComPutUtf8(wCode, abtCode));
}

static void PutCharacter(uint8_t btChar, int bUtf8, std::string *pOut) {
  if (btChar < 0x20) {
    if (bUtf8)
      PutUtf8(awLowGlyphs[btChar], pOut);
    else
      pOut->push_back(' ');
  } else if (btChar == 0x7F) {
    if (bUtf8)
      PutUtf8(0x2302, pOut);
    else
      pOut->push_back(' ');
  } else if (btChar < 0x80 || !bUtf8) {
    pOut->push_back((char)btChar);
  } else {
    PutUtf8(cp437_unicode_table[btChar - 0x80], pOut);
  }
}

/* Select Graphic Rendition for a PC attribute, from a reset so no earlier setting lingers. */
static void PutAttribute(uint8_t btAttribute, std::string *pOut) {
  char szSgr[32];
  snprintf(szSgr, sizeof szSgr, "\x1b[0;%s%s3%u;4%um", (btAttribute & 0x08) ? "1;" : "",
           (btAttribute & 0x80) ? "5;" : "", (unsigned)abtAnsiColour[btAttribute & 7],
           (unsigned)abtAnsiColour[(btAttribute >> 4) & 7]);
  pOut->append(szSgr);
}

static void PutCursor(int nColumn, int nRow, std::string *pOut) {
  char szCup[24];
  snprintf(szCup, sizeof szCup, "\x1b[%d;%dH", nRow, nColumn);
  pOut->append(szCup);
}

void ODFrameTermDraw(tODFrameTermShown *pShown, const uint16_t *pwScreen, int nColumn, int nRow, int bUtf8,
                     std::string *pOut) {
  int bAll = !pShown->bValid;
  if (!bAll && nColumn == pShown->nColumn && nRow == pShown->nRow &&
      memcmp(pShown->awCells, pwScreen, sizeof pShown->awCells) == 0)
    return;
  pOut->append("\x1b[?25l");
  if (bAll) pOut->append("\x1b[0m\x1b[H\x1b[2J");
  int nAttribute = -1;
  for (int y = 0; y < kODScrnLocalHeight; ++y) {
    int nNextColumn = -1; /* where the terminal's cursor stands after the last cell sent */
    for (int x = 0; x < kODScrnLocalWidth; ++x) {
      int nIndex = y * kODScrnLocalWidth + x;
      uint16_t wCell = pwScreen[nIndex];
      if (!bAll && pShown->awCells[nIndex] == wCell) continue;
      pShown->awCells[nIndex] = wCell;
      /* The bottom right cell is not written: writing it scrolls some terminals. */
      if (y == kODScrnLocalHeight - 1 && x == kODScrnLocalWidth - 1) continue;
      if (nNextColumn != x) PutCursor(x + 1, y + 1, pOut);
      uint8_t btAttribute = (uint8_t)(wCell >> 8);
      if (nAttribute != btAttribute) PutAttribute(btAttribute, pOut);
      nAttribute = btAttribute;
      PutCharacter((uint8_t)(wCell & 0xFF), bUtf8, pOut);
      nNextColumn = x + 1;
    }
  }
  pShown->bValid = 1;
  pShown->nColumn = nColumn;
  pShown->nRow = nRow;
  if (nColumn >= 1 && nColumn <= kODScrnLocalWidth && nRow >= 1 && nRow <= kODScrnLocalHeight)
    PutCursor(nColumn, nRow, pOut);
  pOut->append("\x1b[?25h");
}

/* The terminal's key sequences after ESC, and the PC scan codes they stand for. */
struct tODFrameTermSequence {
  const char *pszBytes;
  uint8_t btScanCode;
};
static const tODFrameTermSequence aSequences[] = {
    {"[A", 0x48},  {"[B", 0x50},  {"[C", 0x4D},  {"[D", 0x4B},  {"[H", 0x47},  {"[F", 0x4F},
    {"OA", 0x48},  {"OB", 0x50},  {"OC", 0x4D},  {"OD", 0x4B},  {"OH", 0x47},  {"OF", 0x4F},
    {"[1~", 0x47}, {"[2~", 0x52}, {"[3~", 0x53}, {"[4~", 0x4F}, {"[5~", 0x49}, {"[6~", 0x51},
    {"OP", 0x3B},  {"OQ", 0x3C},  {"OR", 0x3D},  {"OS", 0x3E},
};

size_t ODFrameTermDecodeKey(const uint8_t *pbtBytes, size_t nLength, tODFrameTermKey *pKey) {
  pKey->bExtended = 0;
  pKey->btCode = pbtBytes[0] == 0x7F ? 8 : pbtBytes[0];
  if (pbtBytes[0] != 0x1B || nLength < 2) return 1;
  for (const tODFrameTermSequence &Sequence : aSequences) {
    size_t nSequence = strlen(Sequence.pszBytes);
    if (nLength - 1 >= nSequence && memcmp(pbtBytes + 1, Sequence.pszBytes, nSequence) == 0) {
      pKey->bExtended = 1;
      pKey->btCode = Sequence.btScanCode;
      return 1 + nSequence;
    }
  }
  return 1;
}
