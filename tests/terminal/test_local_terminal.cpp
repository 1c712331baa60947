/*
** The Linux SysOp's local terminal: the text drawn for a local screen, fed into libvterm, shows
** exactly that screen (characters, colours, bright, blink, cursor), both when drawn whole and when
** only changes are sent; and the terminal's key sequences become the PC keys a door reads.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vterm.h>

#include "ODCom.h"
#include "ODFrameTerm.h"

namespace {

/* ANSI colour number (0 black, 1 red, ...) to PC colour index (0 black, 1 blue, ...). */
constexpr int anANSIToPC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Ties three states together: cells is the local screen a test wants, shown is what the drawing
// code remembers as sent, and pTerm is a terminal that has received exactly the text drawn so far.
// A test edits cells, calls Draw, then compares pTerm with cells. Since shown carries over between
// draws, the order of the Draw calls in a test matters.
class LocalTerminal : public ::testing::Test {
protected:
  VTerm *pTerm = nullptr;
  VTermScreen *pScreen = nullptr;
  // Zeroed means nothing sent yet, so the next Draw sends the whole screen; tests reset it to
  // force that.
  tODFrameTermShown shown = {};
  // A cell holds the attribute in the high byte and the character in the low one: 0x0720 is a
  // space in grey on black.
  std::vector<uint16_t> cells = std::vector<uint16_t>(kODFrameTermCells, 0x0720);

  void SetUp() override {
    pTerm = vterm_new(kODScrnLocalHeight, kODScrnLocalWidth);
    ASSERT_NE(pTerm, nullptr);
    vterm_set_utf8(pTerm, 1);
    pScreen = vterm_obtain_screen(pTerm);
    vterm_screen_reset(pScreen, 1);
  }
  void TearDown() override { vterm_free(pTerm); }

  // Feeds the terminal and also returns the text, so a test can check what was sent as well as
  // what it shows. The terminal stays in UTF-8 mode, so after a draw with bUtf8 0 only the
  // returned text is meaningful.
  std::string Draw(int nColumn, int nRow, int bUtf8 = 1) {
    std::string text;
    ODFrameTermDraw(&shown, cells.data(), nColumn, nRow, bUtf8, &text);
    vterm_input_write(pTerm, text.data(), text.size());
    return text;
  }
  /* Every cell but the bottom right one (never written) against the wanted screen. */
  void ExpectShows(const std::vector<uint16_t> &wanted) {
    for (int y = 0; y < kODScrnLocalHeight; ++y) {
      for (int x = 0; x < kODScrnLocalWidth; ++x) {
        if (y == kODScrnLocalHeight - 1 && x == kODScrnLocalWidth - 1) continue;
        uint16_t wCell = wanted[(size_t)(y * kODScrnLocalWidth + x)];
        VTermScreenCell cell;
        ASSERT_TRUE(vterm_screen_get_cell(pScreen, VTermPos{y, x}, &cell));
        // 0x8EDB splits into character 0xDB and attribute 0x8E: blink, background 0, bright,
        // foreground 6.
        uint8_t btChar = (uint8_t)wCell, btAttr = (uint8_t)(wCell >> 8);
        // The table starts at 0x80, so 0xDB is looked up at 0x5B. Lower codes are compared as they
        // are, so the wanted screen must not hold control codes.
        uint32_t nWanted = btChar >= 0x80 ? cp437_unicode_table[btChar - 0x80] : btChar;
        // libvterm reports a cell nothing was written to as 0, which looks the same as a space.
        uint32_t nShown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        ASSERT_EQ(nShown, nWanted) << "row " << y + 1 << " column " << x + 1;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg));
        // The mask reduces the colour to its base hue, as brightness is checked separately through
        // bold. ANSI 4 (blue) maps to PC 1.
        EXPECT_EQ(anANSIToPC[cell.fg.indexed.idx & 7], btAttr & 7) << y + 1 << "," << x + 1;
        EXPECT_EQ(anANSIToPC[cell.bg.indexed.idx & 7], (btAttr >> 4) & 7) << y + 1 << "," << x + 1;
        EXPECT_EQ((int)cell.attrs.bold, (btAttr & 0x08) != 0) << y + 1 << "," << x + 1;
        EXPECT_EQ((int)cell.attrs.blink, (btAttr & 0x80) != 0) << y + 1 << "," << x + 1;
      }
    }
  }
  void ExpectCursor(int nColumn, int nRow) {
    // libvterm counts rows and columns from 0, Draw and this check from 1.
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(pTerm), &pos);
    EXPECT_EQ(pos.col + 1, nColumn);
    EXPECT_EQ(pos.row + 1, nRow);
  }
};

TEST_F(LocalTerminal, WholeScreenThenOnlyChangesShowTheLocalScreen) {
  /* Every attribute and every printable CP437 character somewhere on the screen. */
  for (size_t i = 0; i < cells.size(); ++i) {
    // Cycles through 0x20 to 0xFF; 0x7F is a control code to a terminal and is replaced.
    uint8_t btChar = (uint8_t)(0x20 + i % 0xE0);
    if (btChar == 0x7F) btChar = '#';
    // 7 shares no factor with 256, so 256 cells in a row take every attribute once. Cell 10
    // becomes 0x462A.
    cells[i] = (uint16_t)(btChar | ((i * 7) % 256) << 8);
  }
  Draw(12, 7);
  ASSERT_NO_FATAL_FAILURE(ExpectShows(cells));
  ExpectCursor(12, 7);

  std::vector<uint16_t> before = cells;
  cells[0] = 0x1F41;                          /* 'A', white on blue */
  cells[5 * kODScrnLocalWidth + 40] = 0x8EDB; /* a block, blinking yellow on black... */
  cells[24 * kODScrnLocalWidth + 3] = 0x0778;
  std::string changes = Draw(1, 25);
  EXPECT_LT(changes.size(), 200u) << "only three cells changed";
  ASSERT_NO_FATAL_FAILURE(ExpectShows(cells));
  ExpectCursor(1, 25);

  // The previous Draw left shown equal to cells with the cursor at the same place, so nothing
  // remains to send.
  EXPECT_EQ(Draw(1, 25), "") << "nothing changed, nothing sent";
  EXPECT_NE(Draw(2, 25), "") << "the cursor moved";
  ExpectCursor(2, 25);
}

TEST_F(LocalTerminal, CharactersAsUtf8OrAsTheyAre) {
  const struct {
    uint8_t btChar;
    const char *utf8;
  } cases[] = {{0xDB, "\xE2\x96\x88"},
               {0xC4, "\xE2\x94\x80"},
               {0x01, "\xE2\x98\xBA"},
               {0x03, "\xE2\x99\xA5"},
               {'A', "A"}};
  for (const auto &c : cases) {
    SCOPED_TRACE((int)c.btChar);
    shown = {};
    cells.assign(kODFrameTermCells, 0x0720);
    cells[0] = (uint16_t)(0x0700 | c.btChar);
    std::string utf8 = Draw(1, 1, 1);
    EXPECT_NE(utf8.find(c.utf8), std::string::npos);
    shown = {};
    std::string plain = Draw(1, 1, 0);
    // Codes below 0x80 are left out: 0x01 and 0x03 are control codes when sent raw, and 'A' is the
    // same byte in both forms.
    if (c.btChar >= 0x80) {
      EXPECT_NE(plain.find((char)c.btChar), std::string::npos) << "a CP437 terminal gets the byte";
      EXPECT_EQ(plain.find(c.utf8), std::string::npos);
    }
  }
}

// nUsed is how many bytes the key takes from the input. An Escape followed by an unrelated x uses
// 1 byte, leaving the x to be decoded as the next key; "q[A" likewise gives up only its q.
// Extended keys report a scan code in btCode, others the character, with 0x7F turned into
// backspace (8).
TEST(LocalTerminalKeys, SequencesBecomePcKeys) {
  const struct {
    const char *bytes;
    int bExtended;
    uint8_t btCode;
    size_t nUsed;
  } cases[] = {{"\x1b[A", 1, 0x48, 3},  {"\x1b[B", 1, 0x50, 3},  {"\x1b[C", 1, 0x4D, 3},
               {"\x1b[D", 1, 0x4B, 3},  {"\x1bOA", 1, 0x48, 3},  {"\x1b[H", 1, 0x47, 3},
               {"\x1b[4~", 1, 0x4F, 4}, {"\x1b[3~", 1, 0x53, 4}, {"\x1b[6~", 1, 0x51, 4},
               {"\x1bOP", 1, 0x3B, 3},  {"\x1b", 0, 0x1B, 1},    {"\x1bx", 0, 0x1B, 1},
               {"\x7f", 0, 8, 1},       {"\r", 0, '\r', 1},      {"q[A", 0, 'q', 1}};
  for (const auto &c : cases) {
    // Skips the first byte so that no raw Escape reaches the test log; for one-byte cases the
    // trace is empty.
    SCOPED_TRACE(c.bytes + 1);
    tODFrameTermKey key;
    std::string bytes = c.bytes;
    EXPECT_EQ(ODFrameTermDecodeKey((const uint8_t *)bytes.data(), bytes.size(), &key), c.nUsed);
    EXPECT_EQ(key.bExtended, c.bExtended);
    EXPECT_EQ(key.btCode, c.btCode);
  }
}

} // namespace
