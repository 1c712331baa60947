/*
** Handles: the plain form kept for score records and lists, and the coloured drawing of a handle
** on the caller's screen (read back from the kit's model of that screen).
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ODScrn.h"
#include "doorkit.h"
#include "gameenv.h"
#include "kitsession.h"
#include "profile.h"
#include "state.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(0));

/* Control bytes spelled out, so a failing case names its handle readably. */
std::string Shown(const char *text) {
  std::string shown;
  for (const unsigned char *p = (const unsigned char *)text; p != nullptr && *p; ++p) {
    if (*p >= 0x20 && *p < 0x7f) {
      shown += (char)*p;
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", *p);
      shown += hex;
    }
  }
  return text == nullptr ? "(null)" : shown;
}

uint16_t Cell(int column, int row) { return ODSessionScreenCell(column - 1, row - 1); }

} // namespace

TEST(PlainHandle, KeepsOnlyVisibleCharactersUpToTwentyFour) {
  struct Case {
    const char *handle;
    const char *plain;
  } cases[] = {
      {"|04Sti|01ng|04Ray", "StingRay"},
      {"Stinger", "Stinger"},
      {"|16A|0B", "16A0B"},          /* 16 is too high, 0B is not two digits: both pipes go */
      {"|00X|15Y", "00XY"},          /* 00 is no code */
      {"|09|10|15", "TRAVELER"},      /* codes only */
      {"||\\|", "TRAVELER"},          /* pipes and backslashes only */
      {"", "TRAVELER"},
      {nullptr, "TRAVELER"},
      {"A\\B|C", "ABC"},
      {"A\x01" "B\x1b" "C\x7f" "D\x80" "E\xff" "F\t", "ABCDEF"},
      {"X|", "X"},                    /* a pipe at the very end */
      {"X|1", "X1"},                  /* a pipe and one digit at the end */
      {" two  blanks ", " two  blanks "},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"|01ABCDEFGHIJKL|02MNOPQRSTUVWX|03YZ", "ABCDEFGHIJKLMNOPQRSTUVWX"}, /* codes take no room */
      {"ABCDEFGHIJKLMNOPQRSTUVW|\\\x01X|04YZ", "ABCDEFGHIJKLMNOPQRSTUVWX"},
  };
  for (const Case &c : cases) {
    memset(run_state.player, '#', sizeof run_state.player);
    make_plain_handle(c.handle);
    EXPECT_STREQ(run_state.player, c.plain) << "handle " << Shown(c.handle);
  }
}

TEST(PlainHandle, LongestHandleOfCodesLeavesTravelerAndStaysInBounds) {
  char handle[128];
  for (int i = 0; i < 42; ++i) memcpy(handle + i * 3, "|12", 3);
  handle[126] = '|';
  handle[127] = '\0';
  memset(run_state.player, '#', sizeof run_state.player);
  make_plain_handle(handle);
  EXPECT_STREQ(run_state.player, "TRAVELER");
  std::string long_handle(127, 'x');
  make_plain_handle(long_handle.c_str());
  EXPECT_EQ(std::string(run_state.player), long_handle.substr(0, 24));
  EXPECT_EQ(run_state.player[31], '#'); /* nothing written past the terminator */
}

/*
** Each case draws one handle on a cleared screen and compares a stretch of row cells from
** first_column: cells holds the characters ('.' = nothing drawn there), colours the colour of each
** drawn cell in hex.
*/
TEST(RenderHandle, DrawsCodesAsColoursAndKeepsOutOfTheGapAndTheEdge) {
  struct Case {
    int column, row;
    const char *handle;
    int first_column;
    const char *cells;
    const char *colours;
  } cases[] = {
      {4, 8, "|04Sti|01ng|04Ray", 4, "StingRay.", "44411444."},
      {5, 9, "|16A|0B", 4, ".|16A|0B.", ".FFFFFFF."}, /* no codes: all seven in white */
      {1, 6, "|09a|00b|12c|15d", 1, "a|00bcd.", "99999CF."},
      {3, 7, "AB|1", 3, "AB|1.", "FFFF."},
      {40, 5, "ABCDEFGHIJ", 39, ".ABCD...HIJ.", ".FFFF...FFF."},
      {42, 10, "AB|02CDEF", 42, "AB...F.", "FF...2."}, /* a code in the gap still counts */
      {70, 3, "ABCDEFGHIJ", 69, ".ABCDE.....", ".FFFFF....."},
      {-1, 4, "ABCDE", 1, "CDE.", "FFF."},
      {3, 12, "A\xDB" "B", 3, "A\xDB" "B.", "FFF."},
  };
  for (const Case &c : cases) {
    od_clr_scr();
    render_handle(c.column, c.row, c.handle);
    SCOPED_TRACE("handle " + Shown(c.handle) + " at column " + std::to_string(c.column));
    for (size_t i = 0; c.cells[i] != '\0'; ++i) {
      int column = c.first_column + (int)i;
      uint16_t cell = Cell(column, c.row);
      char want = c.cells[i] == '.' ? ' ' : c.cells[i];
      EXPECT_EQ((char)(cell & 0xFF), want) << "column " << column;
      if (c.colours[i] != '.') {
        int colour = c.colours[i] <= '9' ? c.colours[i] - '0' : c.colours[i] - 'A' + 10;
        EXPECT_EQ(cell >> 8, colour) << "column " << column;
      }
    }
  }
}

TEST(RenderHandle, TheGapKeepsWhatIsAlreadyThere) {
  od_clr_scr();
  od_set_color(D_GREY, D_BLACK);
  od_set_cursor(5, 44);
  od_disp_str("xyz");
  render_handle(42, 5, "|02ABCDEF");
  EXPECT_EQ(Cell(43, 5), (uint16_t)('B' | 2 << 8));
  EXPECT_EQ(Cell(44, 5), (uint16_t)('x' | 7 << 8));
  EXPECT_EQ(Cell(46, 5), (uint16_t)('z' | 7 << 8));
  EXPECT_EQ(Cell(47, 5), (uint16_t)('F' | 2 << 8));
}
