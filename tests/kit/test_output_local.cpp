/*
** The output calls in a local session (remote speed 0): there is no connection and no model of a
** caller's screen, so every call must act on the local window alone.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ODCore.h"
#include "ODKit.h"
#include "ODScrn.h"
#include "doorkit.h"
#include "kitsession.h"

namespace {

// SetUp runs once, before the first test, so all tests here share a single session and whatever
// state the previous test left in it.
class LocalEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_EQ(TestKitStartLocalSession(), 1); }
};
// Registration has to happen before RUN_ALL_TESTS, which this static initializer ensures;
// googletest takes ownership of the object and deletes it.
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new LocalEnvironment);

/* Local window cells are (character, attribute) byte pairs; coordinates here are 1-based. */
char LocalChar(int nRow, int nColumn) { return (char)(ODScrnCell(nColumn - 1, nRow - 1) & 0xFF); }
// The attribute is the high byte of the cell: 0x1E21 is '!' in attribute 0x1E. ODScrnCell takes
// the column first, the reverse of these helpers.
uint8_t LocalAttr(int nRow, int nColumn) { return (uint8_t)(ODScrnCell(nColumn - 1, nRow - 1) >> 8); }

// Both end columns are included, so 1 to 9 gives nine characters.
std::string LocalRow(int nRow, int nFirst, int nLast) {
  std::string text;
  for (int nColumn = nFirst; nColumn <= nLast; ++nColumn) text += LocalChar(nRow, nColumn);
  return text;
}

void ExpectCursor(int nRow, int nColumn) {
  int nGotRow = 0, nGotColumn = 0;
  od_get_cursor(&nGotRow, &nGotColumn);
  EXPECT_EQ(nRow, nGotRow);
  EXPECT_EQ(nColumn, nGotColumn);
}

class LocalOutput : public ::testing::Test {
protected:
  // Undoes what an earlier test left behind. The attribute is set before the clear because cleared
  // cells take the current one, and the error code is reset last so that a test sees only its own
  // errors.
  void SetUp() override {
    TestKitSetTerminal(kTestAnsi);
    od_set_attrib(0x07);
    od_clr_scr();
    od_control.error_code = ERR_NONE;
  }
};

TEST_F(LocalOutput, HasNoConnectionAndNoModel) {
  EXPECT_EQ(0u, od_control.remote_bps);
  EXPECT_EQ(nullptr, hSerialPort);
  EXPECT_EQ(0, ODKitIsRemote());
  EXPECT_EQ(0, ODScrnOutIsSessionModel());
}

TEST_F(LocalOutput, TextAndColourReachTheLocalWindow) {
  od_printf("`bright red`Hi");
  od_set_color(D_YELLOW, D_BLUE);
  od_putch('!');
  od_repeat('=', 3);
  // With a last argument of 0 the text must not show locally: "ok" follows "===" directly and the
  // cursor ends in column 9.
  od_disp("no", 2, 0);
  od_disp("ok", 2, 1);
  EXPECT_EQ("Hi!===ok ", LocalRow(1, 1, 9));
  EXPECT_EQ(0x0C, LocalAttr(1, 1));
  // Blue background (1) in the high four bits, yellow (0xE) in the low four.
  EXPECT_EQ(0x1E, LocalAttr(1, 3));
  EXPECT_EQ(0x1E, od_control.current_attribute);
  ExpectCursor(1, 9);
  EXPECT_EQ(ERR_NONE, od_control.error_code);
}

TEST_F(LocalOutput, ClearScreenClearsTheLocalWindow) {
  od_disp_str("junk\r\nmore");
  od_set_attrib(0x1E);
  od_clr_scr();
  EXPECT_EQ(std::string(80, ' '), LocalRow(1, 1, 80));
  EXPECT_EQ(std::string(80, ' '), LocalRow(2, 1, 80));
  EXPECT_EQ(0x1E, LocalAttr(2, 1));
  EXPECT_EQ(0x1E, od_control.current_attribute); /* re-set after the clear */
  ExpectCursor(1, 1);
}

TEST_F(LocalOutput, CursorRangeIsTheLocalWindow) {
  int nWidth = 0, nHeight = 0;
  ODScrnOutWindowSize(&nWidth, &nHeight);
  ASSERT_EQ(80, nWidth);
  ASSERT_GE(nHeight, 23);

  od_set_cursor(nHeight, nWidth);
  EXPECT_EQ(ERR_NONE, od_control.error_code);
  ExpectCursor(nHeight, nWidth);

  // One past each upper limit, and 0 below each lower one. A refused move must leave the cursor in
  // the corner set above.
  const int kBad[][2] = {{nHeight + 1, 1}, {0, 5}, {1, nWidth + 1}, {1, 0}};
  for (const auto &bad : kBad) {
    od_control.error_code = ERR_NONE;
    od_set_cursor(bad[0], bad[1]);
    EXPECT_EQ(ERR_PARAMETER, od_control.error_code) << bad[0] << "," << bad[1];
    ExpectCursor(nHeight, nWidth);
  }
}

TEST_F(LocalOutput, ClearLineKeepsTheCursor) {
  od_disp_str("ABCDEFGH");
  od_set_cursor(1, 4);
  od_clr_line();
  EXPECT_EQ("ABC" + std::string(77, ' '), LocalRow(1, 1, 80));
  ExpectCursor(1, 4);

  od_disp_str("xyz\r\n12345");
  TestKitSetTerminal(kTestPlain);
  // "12345" leaves the cursor in column 6; two backspaces bring it to 4, so the clear removes
  // "45".
  od_disp_str("\b\b");
  od_clr_line();
  EXPECT_EQ("123" + std::string(77, ' '), LocalRow(2, 1, 80));
  ExpectCursor(2, 4);
}

TEST_F(LocalOutput, WaitDrainReturnsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  ODWaitDrain(-1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
