/*
** A caller whose drop file gives a screen taller than 255 lines: the model (and with it the cursor
** range) follows the caller's size, but an AVATAR cursor code carries the row in one byte, so rows
** past 255 are refused for AVATAR while ANSI reaches them.
*/
#include <gtest/gtest.h>

#include <string>

#include "ODScrn.h"
#include "doorkit.h"
#include "kitsession.h"

namespace {

enum { kTallRows = 300 };

class TallEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    od_control.user_screen_rows = kTallRows;
    ASSERT_EQ(TestKitStartSocketSession(), 1);
  }
};
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new TallEnvironment);

TEST(TallScreen, AvatarCursorStopsAtRow255) {
  int nWidth = 0, nHeight = 0;
  ODScrnOutWindowSize(&nWidth, &nHeight);
  ASSERT_EQ(kTallRows, nHeight);
  TestKitDiscard();

  const struct {
    tTestTerminal eTerminal;
    int nRow;
    std::string expected;
    uint16_t nError;
  } kMoves[] = {
      {kTestAvatar, 255, "\x16\x08\xff\x01", ERR_NONE},
      {kTestAvatar, 256, "", ERR_PARAMETER},
      {kTestAnsi, 256, "\x1b[256;1H", ERR_NONE},
      {kTestAnsi, kTallRows + 1, "", ERR_PARAMETER},
  };
  for (const auto &move : kMoves) {
    TestKitSetTerminal(move.eTerminal);
    od_set_cursor(1, 1);
    TestKitDiscard();
    od_set_cursor(move.nRow, 1);
    EXPECT_EQ(move.expected, TestKitRead()) << "row " << move.nRow;
    EXPECT_EQ(move.nError, od_control.error_code) << "row " << move.nRow;
    int nRow = 0;
    od_get_cursor(&nRow, nullptr);
    EXPECT_EQ(move.nError == ERR_NONE ? move.nRow : 1, nRow) << "row " << move.nRow;
  }
}

}  // namespace
