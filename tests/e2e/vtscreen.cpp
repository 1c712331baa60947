/*
** vtscreen.cpp - the caller's terminal for the end-to-end game tests (see vtscreen.h).
*/
#include "vtscreen.h"

#include <vterm.h>

#include <cstdio>

/* IBM code page 437, bytes 0x80-0xFF. */
static const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

/* ANSI colour number (0 black, 1 red, ...) to PC colour index (0 black, 1 blue, ...). */
static const int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/* Where the byte stream stands between two pieces. */
enum tVtState {
  // FeedTelnet consumes the four telnet states itself; the other five are data states, which
  // FeedData interprets and to which an IAC command returns.
  kVtData,
  kVtAfterCR,   /* a NUL here is telnet's padding after a bare CR */
  kVtIac,       /* telnet command byte expected */
  kVtIacOption, /* the option byte of WILL/WONT/DO/DONT */
  kVtSubneg,    /* inside IAC SB ... IAC SE */
  kVtSubnegIac,
  kVtEsc,        /* ESC seen: may start ANSI music */
  kVtEscBracket, /* ESC [ seen */
  kVtMusic       /* inside ESC [ | ... 0x0E */
};

// One state variable serves both the telnet and the data layer, and it outlives a feed call, so a
// sequence cut anywhere continues with the next piece.
struct tVtScreen {
  VTerm *pTerm = nullptr;
  VTermScreen *pScreen = nullptr;
  tVtState eState = kVtData;
  tVtState eResume = kVtData; /* the data state an IAC interrupted */
  std::string raw;
  std::string tune;
  std::vector<std::string> tunes;
};

// The size of the code picks one to four bytes: 0x2588 takes the three-byte branch and becomes E2
// 96 88.
static void AppendUtf8(std::string *pOut, uint32_t nCode) {
  if (nCode < 0x80) {
    *pOut += (char)nCode;
  } else if (nCode < 0x800) {
    *pOut += (char)(0xC0 | (nCode >> 6));
    *pOut += (char)(0x80 | (nCode & 0x3F));
  } else if (nCode < 0x10000) {
    *pOut += (char)(0xE0 | (nCode >> 12));
    *pOut += (char)(0x80 | ((nCode >> 6) & 0x3F));
    *pOut += (char)(0x80 | (nCode & 0x3F));
  } else {
    *pOut += (char)(0xF0 | (nCode >> 18));
    *pOut += (char)(0x80 | ((nCode >> 12) & 0x3F));
    *pOut += (char)(0x80 | ((nCode >> 6) & 0x3F));
    *pOut += (char)(0x80 | (nCode & 0x3F));
  }
}

/* A data byte of the door's CP437 stream, on its way to the UTF-8 terminal. */
static void EmitByte(std::string *pOut, uint8_t bt) {
  // ASCII and control bytes pass unchanged, so libvterm still sees the escape sequences; 0xDB
  // becomes entry 0x5B of the table, the full block 0x2588.
  if (bt < 0x80)
    *pOut += (char)bt;
  else
    AppendUtf8(pOut, kCp437High[bt - 0x80]);
}

/* ESC [ | opens a tune; anything else after ESC or ESC [ is an ordinary sequence. */
static void FeedEscape(tVtScreen *p, uint8_t bt, std::string *pOut) {
  // An ESC, and a [ after it, are held back until the next byte shows whether a tune starts. If
  // none does, the held bytes go out first: for ESC [ 2 J, the 2 releases ESC [ and then itself,
  // and J follows as plain data.
  if (p->eState == kVtEsc) {
    if (bt == '[') {
      p->eState = kVtEscBracket;
      return;
    }
    *pOut += '\x1b';
  } else {
    if (bt == '|') {
      p->eState = kVtMusic;
      p->tune.clear();
      return;
    }
    *pOut += "\x1b[";
  }
  p->eState = kVtData;
  EmitByte(pOut, bt);
}

/* One telnet data byte: CR NUL padding dropped, ANSI music taken off. */
static void FeedData(tVtScreen *p, uint8_t bt, std::string *pOut) {
  tVtState ePrevious = p->eState;
  // Plain data is the default next state; the branches below set another one where the sequence
  // goes on.
  p->eState = kVtData;
  if (ePrevious == kVtAfterCR && bt == 0) return;
  if (ePrevious == kVtEsc || ePrevious == kVtEscBracket) {
    // FeedEscape tells ESC from ESC [ by the state, so the reset above has to be undone first.
    p->eState = ePrevious;
    FeedEscape(p, bt, pOut);
    return;
  }
  if (ePrevious == kVtMusic) {
    // The state is already back to plain data here, so the closing 0x0E needs no change of state
    // and is not stored.
    if (bt == 0x0E)
      p->tunes.push_back(p->tune);
    else {
      p->tune += (char)bt;
      p->eState = kVtMusic;
    }
    return;
  }
  if (bt == 0x1B) {
    p->eState = kVtEsc;
    return;
  }
  // The CR itself goes out at once; just a NUL directly after it is dropped.
  if (bt == '\r') p->eState = kVtAfterCR;
  EmitByte(pOut, bt);
}

/* The telnet layer around the data; returns 1 when bt was a data byte. */
static int FeedTelnet(tVtScreen *p, uint8_t bt) {
  // An IAC may fall in the middle of an escape or a tune, so the interrupted state is kept and
  // restored when the command ends.
  tVtState *peResume = &p->eResume;
  switch (p->eState) {
    case kVtIac:
      // IAC IAC stands for one data byte 255, handed to FeedData in the state that was
      // interrupted.
      if (bt == 255) {
        p->eState = *peResume;
        return 1;
      }
      // 251 to 254 are followed by an option byte and 250 opens a subnegotiation; other commands
      // are complete with this byte.
      p->eState = bt >= 251 && bt <= 254 ? kVtIacOption : bt == 250 ? kVtSubneg : *peResume;
      return 0;
    case kVtIacOption:
      p->eState = *peResume;
      return 0;
    case kVtSubneg:
      if (bt == 255) p->eState = kVtSubnegIac;
      return 0;
    case kVtSubnegIac:
      // Just SE (240) ends the subnegotiation; after any other byte, such as a doubled 255 in its
      // content, it goes on.
      p->eState = bt == 240 ? *peResume : kVtSubneg;
      return 0;
    default:
      if (bt == 255) {
        *peResume = p->eState;
        p->eState = kVtIac;
        return 0;
      }
      return 1;
  }
}

// The caller owns the result and releases it with VtScreenFree. UTF-8 mode has to match what
// AppendUtf8 writes, or libvterm would take the bytes of one glyph apart.
tVtScreen *VtScreenNew(void) {
  tVtScreen *p = new tVtScreen;
  p->pTerm = vterm_new(kVtRows, kVtColumns);
  vterm_set_utf8(p->pTerm, 1);
  p->pScreen = vterm_obtain_screen(p->pTerm);
  vterm_screen_reset(p->pScreen, 1);
  return p;
}

void VtScreenFree(tVtScreen *pScreen) {
  if (pScreen == nullptr) return;
  // This frees the VTermScreen too, as it belongs to the VTerm.
  vterm_free(pScreen->pTerm);
  delete pScreen;
}

void VtScreenFeed(tVtScreen *pScreen, const std::string &bytes) {
  std::string out;
  pScreen->raw += bytes;
  for (char ch : bytes) {
    // Where char is signed, byte 255 would be -1 and the IAC comparisons would fail without this
    // cast.
    uint8_t bt = (uint8_t)ch;
    if (FeedTelnet(pScreen, bt)) FeedData(pScreen, bt, &out);
  }
  if (!out.empty()) vterm_input_write(pScreen->pTerm, out.data(), out.size());
}

static int PcColour(const VTermColor &colour, int nDefault, int *pbBright) {
  // Tested first, since a default colour can also be an RGB one, which the next line would turn
  // into -1.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return nDefault;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  // Indexes 8 to 15 are the bright half: 9 sets the flag and maps through 1 to PC red, 4. The flag
  // is raised here but never cleared, so a bold attribute stays.
  if (colour.indexed.idx >= 8 && pbBright != nullptr) *pbBright = 1;
  return kAnsiToPc[colour.indexed.idx & 7];
}

tVtCell VtScreenCell(const tVtScreen *pScreen, int nRow, int nColumn) {
  tVtCell shown = {' ', 7, 0, 0};
  // A position off the screen reads as a grey blank on black instead of reaching libvterm.
  if (nRow < 1 || nRow > kVtRows || nColumn < 1 || nColumn > kVtColumns) return shown;
  VTermScreenCell cell;
  VTermPos pos = {nRow - 1, nColumn - 1};
  vterm_screen_get_cell(pScreen->pScreen, pos, &cell);
  shown.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
  // This must come before the foreground, because PcColour may raise the same flag for a bright
  // colour.
  shown.bold = cell.attrs.bold ? 1 : 0;
  shown.foreground = PcColour(cell.fg, 7, &shown.bold);
  shown.background = PcColour(cell.bg, 0, nullptr);
  return shown;
}

int VtScreenColour(const tVtScreen *pScreen, int nRow, int nColumn) {
  tVtCell cell = VtScreenCell(pScreen, nRow, nColumn);
  // ANSI bold yellow, colour 3, maps to PC 6 and gives 14.
  return cell.foreground + (cell.bold ? 8 : 0);
}

std::string VtScreenText(const tVtScreen *pScreen, int nRow, int nColumn, int nLength) {
  // Column 10 with length 5 ends at column 14. The end is cut at the last column, so the text may
  // cover fewer cells than asked for.
  int nLast = nLength < 0 ? kVtColumns : nColumn + nLength - 1;
  if (nLast > kVtColumns) nLast = kVtColumns;
  // On a blank row nLast falls to nColumn - 1, and the loop below then yields an empty string.
  if (nLength < 0) {
    while (nLast >= nColumn && VtScreenCell(pScreen, nRow, nLast).ch == ' ') --nLast;
  }
  std::string text;
  for (int c = nColumn; c <= nLast; ++c) AppendUtf8(&text, VtScreenCell(pScreen, nRow, c).ch);
  return text;
}

void VtScreenCursor(const tVtScreen *pScreen, int *pnRow, int *pnColumn) {
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(pScreen->pTerm), &cursor);
  *pnRow = cursor.row + 1;
  *pnColumn = cursor.col + 1;
}

std::string VtScreenDump(const tVtScreen *pScreen) {
  std::string dump;
  for (int r = 1; r <= kVtRows; ++r) {
    char szNumber[8];
    snprintf(szNumber, sizeof szNumber, "%2d|", r);
    // The default length trims the row, so row 3 holding Hello gives " 3|Hello".
    dump += szNumber + VtScreenText(pScreen, r, 1) + "\n";
  }
  return dump;
}

// A tune appears here once its 0x0E has arrived. The reference is to the live list, which grows
// with later feeds and ends with VtScreenFree.
const std::vector<std::string> &VtScreenTunes(const tVtScreen *pScreen) { return pScreen->tunes; }

// Telnet commands and music are still in these bytes, as they are stored before any filtering.
const std::string &VtScreenRaw(const tVtScreen *pScreen) { return pScreen->raw; }
