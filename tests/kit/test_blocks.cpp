/*
** Screen blocks and screen saves over a real session: what od_puttext sends for ANSI and AVATAR
** callers, the argument and terminal errors, od_scroll, and snapshot save and restore including
** the plain caller's redraw.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ODScrn.h"
#include "doorkit.h"
#include "kitsession.h"

static const std::string kEsc = "\x1b";

/* Cells of a block of nColumns x nRows, all blanks in attribute 7. */
static std::vector<uint8_t> BlankCells(int nColumns, int nRows) {
  std::vector<uint8_t> cells((size_t)nColumns * nRows * 2);
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  return cells;
}

/* Sets one cell (1-based within the block). */
static void SetCell(std::vector<uint8_t> &cells, int nColumns, int nColumn, int nRow, char ch,
                    uint8_t btAttribute) {
  size_t i = ((size_t)(nRow - 1) * nColumns + (nColumn - 1)) * 2;
  cells[i] = (uint8_t)ch;
  cells[i + 1] = btAttribute;
}

/* The characters of a row of the session model (1-based row, columns 1..nCount). */
static std::string ModelRow(int nRow, int nCount) {
  std::string text;
  for (int i = 0; i < nCount; ++i) text += (char)(ODSessionScreenCell(i, nRow - 1) & 0xFF);
  return text;
}

static tODScrnTextInfo ModelInfo(void) {
  tODScrnTextInfo Info;
  ODSessionScreenGetInfo(&Info);
  return Info;
}

class BlockTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!bStarted) bStarted = TestKitStartSocketSession();
  }

  void SetUp() override {
    ASSERT_TRUE(bStarted) << "the kit session did not start";
    od_control.full_redraw = 0;
    od_control.full_colour = 0;
    Fresh(kTestAnsi);
  }

  /* A cleared 80 x 23 screen in grey for a caller of the given kind, with nothing waiting. */
  static void Fresh(tTestTerminal eKind) {
    TestKitSetTerminal(eKind);
    if (ODSessionScreenWidth() != 80 || ODSessionScreenHeight() != 23) {
      ASSERT_TRUE(ODSessionScreenInitialize(80, 23));
    }
    if (eKind != kTestPlain) od_set_attrib(0x07);
    od_clr_scr();
    TestKitDiscard();
    od_control.error_code = ERR_NONE;
  }

  static int bStarted;
};

int BlockTest::bStarted = 0;

/* ---- od_puttext ---- */

TEST_F(BlockTest, PuttextAnsiSendsOnlyTheChanges) {
  std::vector<uint8_t> cells = BlankCells(20, 2);
  SetCell(cells, 20, 3, 1, 'A', 0x07);
  SetCell(cells, 20, 11, 1, 'B', 0x07);  /* 7 unchanged cells before it: bridged */
  SetCell(cells, 20, 15, 1, ' ', 0x01);  /* a blank on the same background is no change */
  SetCell(cells, 20, 20, 1, 'C', 0x07);  /* 8 unchanged cells before it: cursor sequence */
  SetCell(cells, 20, 2, 2, 'D', 0x0F);
  SetCell(cells, 20, 3, 2, 'E', 0x07);
  SetCell(cells, 20, 10, 2, ' ', 0x17);  /* a blank on another background is a change */
  ASSERT_TRUE(od_puttext(1, 1, 20, 2, cells.data()));
  EXPECT_EQ(TestKitRead(), kEsc + "[1;3HA       B" + kEsc + "[1;20HC" + kEsc + "[2;2H" + kEsc +
                               "[1mD" + kEsc + "[0;37;40mE      " + kEsc + "[44m " + kEsc +
                               "[1;1H" + kEsc + "[40m");
  std::vector<uint8_t> read(cells.size());
  ASSERT_TRUE(od_gettext(1, 1, 20, 2, read.data()));
  EXPECT_EQ(read, cells);
  EXPECT_EQ(ModelInfo().btAttribute, 0x07);
  EXPECT_EQ(ModelInfo().nCursorColumn, 1);
}

TEST_F(BlockTest, PuttextAvatarSendsOnlyTheChanges) {
  Fresh(kTestAvatar);
  std::vector<uint8_t> cells = BlankCells(20, 2);
  SetCell(cells, 20, 3, 1, 'A', 0x07);
  SetCell(cells, 20, 8, 1, 'B', 0x07);   /* 4 unchanged cells before it: bridged */
  SetCell(cells, 20, 14, 1, 'C', 0x07);  /* 5 unchanged cells before it: cursor sequence */
  SetCell(cells, 20, 2, 2, 'D', 0x0F);
  ASSERT_TRUE(od_puttext(1, 1, 20, 2, cells.data()));
  const std::string expected("\x16\x08\x01\x03"
                             "A    B"
                             "\x16\x08\x01\x0e"
                             "C"
                             "\x16\x08\x02\x02\x16\x01\x0f"
                             "D"
                             "\x16\x08\x01\x01\x16\x01\x07");
  EXPECT_EQ(TestKitRead(), expected);
}

TEST_F(BlockTest, PuttextOfWhatIsShownSendsNothingUnlessFullRedraw) {
  od_set_cursor(5, 10);
  std::vector<uint8_t> cells = BlankCells(3, 1);
  SetCell(cells, 3, 1, 1, 'a', 0x07);
  SetCell(cells, 3, 2, 1, 'b', 0x07);
  SetCell(cells, 3, 3, 1, 'c', 0x07);
  ASSERT_TRUE(od_puttext(1, 1, 3, 1, cells.data()));
  TestKitDiscard();
  ASSERT_TRUE(od_puttext(1, 1, 3, 1, cells.data()));
  EXPECT_EQ(TestKitRead(), "");
  od_control.full_redraw = 1;
  ASSERT_TRUE(od_puttext(1, 1, 3, 1, cells.data()));
  EXPECT_EQ(TestKitRead(), kEsc + "[1;1Habc" + kEsc + "[5;10H");
}

TEST_F(BlockTest, FullColourStillChangesTheColourOnlyBetweenDifferentCells) {
  od_control.full_colour = 1;
  std::vector<uint8_t> cells = BlankCells(3, 1);
  SetCell(cells, 3, 1, 1, 'a', 0x07);
  SetCell(cells, 3, 2, 1, 'b', 0x07);
  SetCell(cells, 3, 3, 1, 'c', 0x0E);
  ASSERT_TRUE(od_puttext(1, 1, 3, 1, cells.data()));
  /* The colour goes back to grey at the end; full_colour makes that a whole sequence. */
  EXPECT_EQ(TestKitRead(), kEsc + "[1;1Hab" + kEsc + "[0;1;33;40mc" + kEsc + "[1;1H" + kEsc +
                               "[0;37;40m");
}

TEST_F(BlockTest, WithNoColourKnownTheScreensOwnColourComesBack) {
  TestKitSetTerminal(kTestAnsi); /* forgets the colour; the model still draws in grey */
  std::vector<uint8_t> cells = BlankCells(1, 1);
  SetCell(cells, 1, 1, 1, 'q', 0x1E);
  ASSERT_TRUE(od_puttext(1, 1, 1, 1, cells.data()));
  EXPECT_EQ(TestKitRead(), kEsc + "[1;1H" + kEsc + "[0;1;33;44mq" + kEsc + "[1;1H" + kEsc +
                               "[0;37;40m");
  EXPECT_EQ(od_control.current_attribute, 0x07);
}

struct tBadBlock {
  int l, t, r, b;
};

static constexpr tBadBlock kBadBlocks[] = {
    {0, 1, 1, 1}, {1, 0, 1, 1}, {2, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 81, 1}, {1, 1, 1, 24},
};

TEST_F(BlockTest, BlocksOutsideTheWindowAreError3AndSendNothing) {
  std::vector<uint8_t> cells = BlankCells(80, 23);
  for (const tBadBlock &c : kBadBlocks) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    od_control.error_code = ERR_NONE;
    EXPECT_FALSE(od_gettext(c.l, c.t, c.r, c.b, cells.data()));
    EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
    od_control.error_code = ERR_NONE;
    EXPECT_FALSE(od_puttext(c.l, c.t, c.r, c.b, cells.data()));
    EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
    od_control.error_code = ERR_NONE;
    EXPECT_FALSE(od_scroll(c.l, c.t, c.r, c.b, 1, SCROLL_NORMAL));
    EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  }
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_gettext(1, 1, 1, 1, nullptr));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_puttext(1, 1, 1, 1, nullptr));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  EXPECT_EQ(TestKitRead(), "");
}

TEST_F(BlockTest, AvatarPositionsPast255AreError5) {
  Fresh(kTestAvatar);
  ASSERT_TRUE(ODSessionScreenInitialize(80, 300));
  std::vector<uint8_t> cell = BlankCells(1, 1);
  cell[0] = 'z';
  EXPECT_FALSE(od_puttext(1, 256, 1, 256, cell.data()));
  EXPECT_EQ(od_control.error_code, ERR_LIMIT);
  EXPECT_EQ(TestKitRead(), "");
  od_control.error_code = ERR_NONE;
  EXPECT_TRUE(od_puttext(1, 255, 1, 255, cell.data()));
  EXPECT_EQ(od_control.error_code, ERR_NONE);
  TestKitSetTerminal(kTestAnsi);
  EXPECT_TRUE(od_puttext(1, 256, 1, 256, cell.data())) << "only AVATAR has the limit";
  TestKitDiscard();
  ASSERT_TRUE(ODSessionScreenInitialize(80, 23));
}

TEST_F(BlockTest, PlainCallerCannotPutOrScrollButCanGet) {
  Fresh(kTestPlain);
  std::vector<uint8_t> cells = BlankCells(2, 1);
  EXPECT_FALSE(od_puttext(1, 1, 2, 1, cells.data()));
  EXPECT_EQ(od_control.error_code, ERR_NOGRAPHICS);
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_scroll(1, 1, 2, 2, 1, SCROLL_NORMAL));
  EXPECT_EQ(od_control.error_code, ERR_NOGRAPHICS);
  od_control.error_code = ERR_NONE;
  EXPECT_TRUE(od_gettext(1, 1, 2, 1, cells.data()));
  EXPECT_EQ(od_control.error_code, ERR_NONE);
  EXPECT_EQ(TestKitRead(), "");
}

/* ---- od_scroll ---- */

struct tScrollCase {
  int nDistance;
  uint16_t nFlags;
  const char *apszRows[3];
};

static constexpr tScrollCase kScrollCases[] = {
    {1, SCROLL_NORMAL, {"BBBB", "CCCC", "    "}},
    {1, SCROLL_NO_CLEAR, {"BBBB", "CCCC", "CCCC"}},
    {-1, SCROLL_NORMAL, {"    ", "AAAA", "BBBB"}},
    {-2, SCROLL_NO_CLEAR, {"AAAA", "BBBB", "AAAA"}},
    {3, SCROLL_NORMAL, {"    ", "    ", "    "}},
    {-7, SCROLL_NO_CLEAR, {"AAAA", "BBBB", "CCCC"}},
};

TEST_F(BlockTest, ScrollMovesTheBlockAndBlanksWhatItUncovers) {
  for (const tScrollCase &c : kScrollCases) {
    SCOPED_TRACE(testing::Message() << c.nDistance << " flags " << c.nFlags);
    Fresh(kTestAnsi);
    od_disp_str("AAAAx\r\nBBBBx\r\nCCCCx\r\nDDDDx");
    od_set_attrib(0x1E);
    TestKitDiscard();
    ASSERT_TRUE(od_scroll(1, 1, 4, 3, c.nDistance, c.nFlags));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ModelRow(i + 1, 5), std::string(c.apszRows[i]) + "x");
    EXPECT_EQ(ModelRow(4, 5), "DDDDx") << "rows below the block stay";
    if (c.apszRows[2][0] == ' ' && !(c.nFlags & SCROLL_NO_CLEAR)) {
      EXPECT_EQ(ODSessionScreenCell(0, 2) >> 8, 0x1E) << "uncovered cells take the current colour";
    }
  }
}

TEST_F(BlockTest, ScrollRedrawReachesTheCaller) {
  od_disp_str("one\r\ntwo");
  TestKitDiscard();
  ASSERT_TRUE(od_scroll(1, 1, 3, 2, 1, SCROLL_NORMAL));
  /* Row 1 becomes "two", row 2 blanks; the cursor goes back after "two" on row 2. */
  EXPECT_EQ(TestKitRead(), kEsc + "[1;1Htwo" + kEsc + "[2;1H   " + kEsc + "[2;4H");
}

/* ---- snapshots ---- */

TEST_F(BlockTest, SnapshotSizeAndBufferChecks) {
  EXPECT_EQ(od_save_screen_size(), 48u + 80 * 23 * 2);
  std::vector<uint8_t> record(48 + 80 * 23 * 2);
  EXPECT_FALSE(od_save_screen_ex(record.data(), (uint32_t)record.size() - 1));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_save_screen_ex(nullptr, 100000));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  od_control.error_code = ERR_NONE;
  EXPECT_TRUE(od_save_screen_ex(record.data(), (uint32_t)record.size()));
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "ODS1");
}

TEST_F(BlockTest, WithoutAModelNoSnapshotIsPossible) {
  ODSessionScreenShutdown();
  std::vector<uint8_t> record(8000);
  EXPECT_EQ(od_save_screen_size(), 0u);
  EXPECT_EQ(od_control.error_code, ERR_LIMIT);
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_save_screen_ex(record.data(), (uint32_t)record.size()));
  EXPECT_EQ(od_control.error_code, ERR_LIMIT);
  ASSERT_TRUE(ODSessionScreenInitialize(80, 23));
}

TEST_F(BlockTest, AnsiRestoreRedrawsOnlyTheDifferenceAndTakesTheStateOver) {
  od_set_attrib(0x1E);
  od_disp_str("Hello");
  ODSessionScreenEnableScrolling(0);
  std::vector<uint8_t> record(od_save_screen_size());
  ASSERT_TRUE(od_save_screen_ex(record.data(), (uint32_t)record.size()));
  ODSessionScreenEnableScrolling(1);
  od_set_attrib(0x07);
  od_set_cursor(3, 1);
  od_disp_str("X");
  TestKitDiscard();

  ASSERT_TRUE(od_restore_screen_ex(record.data(), (uint32_t)record.size()));
  /* To the saved cursor and colour, then the one cell that differs, then back there. */
  EXPECT_EQ(TestKitRead(), kEsc + "[1;6H" + kEsc + "[1;33;44m" + kEsc + "[3;1H" + kEsc +
                               "[0;37;40m " + kEsc + "[1;6H" + kEsc + "[1;33;44m");
  EXPECT_EQ(ModelRow(1, 6), "Hello ");
  EXPECT_EQ(ModelRow(3, 1), " ");
  EXPECT_EQ(ModelInfo().nCursorColumn, 6);
  EXPECT_EQ(ModelInfo().btAttribute, 0x1E);
  EXPECT_EQ(ModelInfo().bScrolling, 0);
  ODSessionScreenEnableScrolling(1);
  EXPECT_EQ(ODScrnCell(0, 2) & 0xFF, ' ') << "the local window is presented";
}

TEST_F(BlockTest, PlainRestoreClearsAndRetypesUpToTheCursor) {
  Fresh(kTestPlain);
  const std::string full(80, 'F');
  od_disp_str(("Hello\r\n" + full + "end").c_str()); /* the full row wraps by itself */
  std::vector<uint8_t> record(od_save_screen_size());
  ASSERT_TRUE(od_save_screen_ex(record.data(), (uint32_t)record.size()));
  od_clr_scr();
  od_disp_str("junk");
  TestKitDiscard();

  ASSERT_TRUE(od_restore_screen_ex(record.data(), (uint32_t)record.size()));
  EXPECT_EQ(TestKitRead(), "\x0cHello\r\n" + full + "end");
  EXPECT_EQ(ModelRow(1, 5), "Hello");
  EXPECT_EQ(ModelRow(3, 4), "end ");
  EXPECT_EQ(ModelInfo().nCursorColumn, 4);
  EXPECT_EQ(ModelInfo().nCursorRow, 3);
}

TEST_F(BlockTest, RestoreRejectsASnapshotOfAnotherSizeOrDamaged) {
  od_disp_str("keep");
  std::vector<uint8_t> record(od_save_screen_size());
  ASSERT_TRUE(od_save_screen_ex(record.data(), (uint32_t)record.size()));
  TestKitDiscard();

  std::vector<uint8_t> damaged = record;
  damaged[45] = 2;
  EXPECT_FALSE(od_restore_screen_ex(damaged.data(), (uint32_t)damaged.size()));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_restore_screen_ex(record.data(), (uint32_t)record.size() - 1));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);

  ASSERT_TRUE(ODSessionScreenInitialize(80, 25));
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_restore_screen_ex(record.data(), (uint32_t)record.size()))
      << "an 80 x 23 snapshot on an 80 x 25 screen";
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  EXPECT_EQ(TestKitRead(), "");
  ASSERT_TRUE(ODSessionScreenInitialize(80, 23));
}

TEST_F(BlockTest, OlderScreenSaveRoundTrip) {
  od_set_attrib(0x1E);
  od_disp_str("Saved\r\nscreen");
  std::vector<uint8_t> saved(12 + 80 * 25 * 2);
  ASSERT_TRUE(od_save_screen(saved.data()));
  EXPECT_EQ(saved[0], 80);
  EXPECT_EQ(saved[1], 23) << "the model's rows";
  EXPECT_EQ(saved[7], 7);
  EXPECT_EQ(saved[8], 2);
  EXPECT_EQ(saved[12], 'S');
  EXPECT_EQ(saved[13], 0x1E);

  od_clr_scr();
  od_set_attrib(0x07);
  od_disp_str("other");
  ASSERT_TRUE(od_restore_screen(saved.data()));
  EXPECT_EQ(ModelRow(1, 5), "Saved");
  EXPECT_EQ(ModelRow(2, 6), "screen");
  EXPECT_EQ(ModelInfo().nCursorColumn, 7);
  EXPECT_EQ(ModelInfo().nCursorRow, 2);
  EXPECT_EQ(ModelInfo().btAttribute, 0x1E);
  EXPECT_EQ(od_control.current_attribute, 0x1E) << "the caller's colour follows";

  saved[1] = 25;
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_restore_screen(saved.data()));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
}
