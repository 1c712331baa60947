/*
** The session screen model and the local window's buffer on their own, without a session: the byte
** rules, wrapping and scrolling, boundaries, presenting into the local window, the output target and
** snapshot records.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ODScrn.h"
#include "doorkit.h"

/* ---- reading cells ---- */

typedef uint16_t (*tCellReader)(int nColumn, int nRow);

/* nCount characters of a row from column nColumn (0-based absolute). */
static std::string Text(tCellReader pfnCell, int nRow, int nColumn, int nCount) {
  // A cell packs the character in its low byte and the attribute in its high byte, so the mask
  // drops the colour. Row comes before column here, while the cell reader itself takes column
  // first.
  std::string text;
  for (int i = 0; i < nCount; ++i) text += (char)(pfnCell(nColumn + i, nRow) & 0xFF);
  return text;
}

// Takes column before row, the reverse of Text. A cell of 0x1E41 yields attribute 0x1E.
static uint8_t Attribute(tCellReader pfnCell, int nColumn, int nRow) {
  return (uint8_t)(pfnCell(nColumn, nRow) >> 8);
}

static std::string Blanks(int nCount) { return std::string((size_t)nCount, ' '); }

/* The same calls for either screen, so one table of byte rules checks both. */
struct tScreenOps {
  const char *pszName;
  void (*Reset)(void);
  void (*Display)(const char *pchBuffer, int nLength);
  // Reports the cursor 1-based, while Cell below takes 0-based coordinates, so a cursor at column
  // 1, row 1 stands on Cell(0, 0).
  void (*GetInfo)(tODScrnTextInfo *pInfo);
  tCellReader Cell;
};

// An ASSERT in a helper returns only from the helper: a failure is recorded, but the calling test
// carries on.
static void ResetModel(void) { ASSERT_TRUE(ODSessionScreenInitialize(80, 23)); }
static void ResetLocal(void) {
  // The model is dropped first, so the local window is checked with no model present. This runs
  // once per byte case and TearDown shuts the model down again, so the tests rely on a repeated
  // shutdown being harmless.
  ODSessionScreenShutdown();
  ASSERT_TRUE(ODScrnInitialize());
}

static const tScreenOps kModelOps = {"model", ResetModel, ODSessionScreenDisplayBuffer,
                                     ODSessionScreenGetInfo, ODSessionScreenCell};
static const tScreenOps kLocalOps = {"local window", ResetLocal, ODScrnDisplayBuffer,
                                     ODScrnGetTextInfo, ODScrnCell};

// Each test starts with both screens newly built: the local window, and a model of 80 x 23. The
// model is two rows shorter than the 25-row local window, and several tests use that difference to
// tell which screen answered.
class ScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before anything is displayed, since the byte table below includes a bell character.
    od_control.local_sound_off = 1;
    ASSERT_TRUE(ODScrnInitialize());
    ASSERT_TRUE(ODSessionScreenInitialize(80, 23));
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp. Tests that have already shut the model down still
    // pass through here.
    ODSessionScreenShutdown();
    ODScrnShutdown();
  }
};

// The text ends at its first zero byte; the byte-rule test passes a pointer and a length instead.
static void ShowModel(const char *pszText) { ODSessionScreenDisplayString(pszText); }

// Each call fetches the state afresh, so a result kept in a variable does not follow later writes.
static tODScrnTextInfo ModelInfo(void) {
  tODScrnTextInfo Info;
  ODSessionScreenGetInfo(&Info);
  return Info;
}

static tODScrnTextInfo LocalInfo(void) {
  tODScrnTextInfo Info;
  ODScrnGetTextInfo(&Info);
  return Info;
}

/* ---- byte rules ---- */

struct tByteCase {
  const char *pszName;
  // Kept as a std::string so that its length can be passed on explicitly.
  std::string input;
  int nColumn, nRow; /* cursor afterwards, 1-based */
  int nCheckRow;     /* a row (0-based) and what its first characters must be */
  std::string rowText;
};

// Every rowText ends in a blank, which also proves that nothing was written just after the
// expected text. For "A\tB", the tab moves from 0-based column 1 to 8, B lands there and the
// cursor reads 10 when counted from 1. After 75 characters the next multiple of 8 is 80, the width
// itself, so the tab wraps and Z opens row 2.
static const tByteCase kByteCases[] = {
    {"CR LF", std::string("AB\r\nC"), 2, 2, 1, "C "},
    {"CR LF keeps row 1", std::string("AB\r\nC"), 2, 2, 0, "AB "},
    {"LF alone keeps the column", std::string("AB\nC"), 4, 2, 1, "  C "},
    {"backspace stops at the left edge", std::string("\b\bX"), 2, 1, 0, "X "},
    {"backspace then overwrite", std::string("AB\b\bC"), 2, 1, 0, "CB "},
    {"tab to the next multiple of 8", std::string("A\tB"), 10, 1, 0, "A       B "},
    {"tab past the right edge", std::string(75, 'x') + "\tZ", 2, 2, 1, "Z "},
    {"escape bytes are cells", std::string("\x1b[2J"), 5, 1, 0, "\x1b[2J "},
    {"bell is no cell", std::string("\aQ"), 2, 1, 0, "Q "},
    {"CR alone", std::string("ABC\rD"), 2, 1, 0, "DBC "},
    {"80 characters wrap", std::string(80, 'w') + "v", 2, 2, 1, "v "},
};

TEST_F(ScreenTest, ByteRulesHoldOnBothScreens) {
  for (const tScreenOps *pOps : {&kModelOps, &kLocalOps}) {
    for (const tByteCase &c : kByteCases) {
      SCOPED_TRACE(std::string(pOps->pszName) + ": " + c.pszName);
      // A reset before each case keeps the text and cursor of the previous one out of the result.
      pOps->Reset();
      pOps->Display(c.input.data(), (int)c.input.size());
      tODScrnTextInfo Info;
      pOps->GetInfo(&Info);
      EXPECT_EQ(Info.nCursorColumn, c.nColumn);
      EXPECT_EQ(Info.nCursorRow, c.nRow);
      EXPECT_EQ(Text(pOps->Cell, c.nCheckRow, 0, (int)c.rowText.size()), c.rowText);
    }
  }
}

TEST_F(ScreenTest, FreshModelIsBlankGreyWithWholeScreenBoundary) {
  tODScrnTextInfo Info = ModelInfo();
  EXPECT_EQ(Info.nLeft, 1);
  EXPECT_EQ(Info.nTop, 1);
  EXPECT_EQ(Info.nRight, 80);
  EXPECT_EQ(Info.nBottom, 23);
  EXPECT_EQ(Info.btAttribute, 7);
  EXPECT_EQ(Info.bScrolling, 1);
  // The bottom right cell: attribute 7 in the high byte and a space, 0x20, in the low byte.
  EXPECT_EQ(ODSessionScreenCell(79, 22), 0x0720);
  // Column 80 is one past the edge. The answer must be 0, which differs from a blank cell's
  // 0x0720, and not the first cell of the next row.
  EXPECT_EQ(ODSessionScreenCell(80, 0), 0) << "outside the screen";
}

TEST_F(ScreenTest, CellsTakeTheCurrentAttribute) {
  ODSessionScreenSetAttribute(0x1E);
  ShowModel("A");
  // Changing the attribute affects later characters only; the A already on the screen must keep
  // 0x1E.
  ODSessionScreenSetAttribute(0x4F);
  ShowModel("B");
  EXPECT_EQ(ODSessionScreenCell(0, 0), 0x1E00 | 'A');
  EXPECT_EQ(ODSessionScreenCell(1, 0), 0x4F00 | 'B');
}

/* ---- wrapping and scrolling ---- */

TEST_F(ScreenTest, WrapOnTheBottomRowScrollsTheTopRowAway) {
  ASSERT_TRUE(ODSessionScreenInitialize(10, 3));
  ShowModel("top\r\nmid\r\n");
  // Set after the first two rows are written, so that the row scrolled in can be told from the old
  // grey ones.
  ODSessionScreenSetAttribute(0x1E);
  // Ten characters exactly fill the bottom row. The wrap happens with the tenth one, not with the
  // next character, so the scroll has already taken place when the cells are read.
  ShowModel("0123456789");
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 10), "mid" + Blanks(7));
  EXPECT_EQ(Text(ODSessionScreenCell, 1, 0, 10), "0123456789");
  EXPECT_EQ(Text(ODSessionScreenCell, 2, 0, 10), Blanks(10));
  EXPECT_EQ(Attribute(ODSessionScreenCell, 0, 2), 0x1E) << "new bottom row in the current attribute";
  EXPECT_EQ(ModelInfo().nCursorColumn, 1);
  EXPECT_EQ(ModelInfo().nCursorRow, 3);
}

TEST_F(ScreenTest, WithoutScrollingTheBottomRowIsReused) {
  ASSERT_TRUE(ODSessionScreenInitialize(10, 3));
  // Has to follow the initialisation, because a new model starts with scrolling on.
  ODSessionScreenEnableScrolling(0);
  ShowModel("top\r\nmid\r\n0123456789");
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 3), "top");
  // The tenth digit still wraps to column 1, but the row stays at 3 and nothing moves up.
  EXPECT_EQ(ModelInfo().nCursorColumn, 1);
  EXPECT_EQ(ModelInfo().nCursorRow, 3);
  // A line feed on the bottom row neither moves down nor scrolls here, so "ab" overwrites the "01"
  // already there.
  ShowModel("\nab");
  EXPECT_EQ(Text(ODSessionScreenCell, 2, 0, 10), "ab23456789");
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 3), "top");
}

TEST_F(ScreenTest, BoundaryConfinesWritingScrollingAndClearing) {
  // Fills the top six rows with dots, so that any write, scroll or clear that leaks out of the
  // boundary shows up as a missing dot.
  ShowModel(std::string(80 * 6, '.').c_str());
  ASSERT_TRUE(ODSessionScreenSetBoundary(3, 2, 8, 3)); /* 6 x 2 */
  EXPECT_EQ(ModelInfo().nCursorColumn, 1) << "a new boundary homes the cursor";
  ShowModel("abcdefghijklm");
  /* "abcdef" filled row 2, "ghijkl" row 3, "m" scrolled them up inside the boundary only. */
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 10), "..........");
  EXPECT_EQ(Text(ODSessionScreenCell, 1, 0, 10), "..ghijkl..");
  EXPECT_EQ(Text(ODSessionScreenCell, 2, 0, 10), "..m     ..");
  EXPECT_EQ(Text(ODSessionScreenCell, 3, 0, 10), "..........");

  ODSessionScreenSetAttribute(0x20);
  // Cursor positions count from the boundary's corner: column 4 of a boundary starting at 3 is
  // screen column 6, and row 1 is screen row 2. The clear therefore takes j, k and l and must stop
  // before the dots.
  ODSessionScreenSetCursorPos(4, 1);
  ODSessionScreenClearToEndOfLine();
  EXPECT_EQ(Text(ODSessionScreenCell, 1, 0, 10), "..ghi   ..");
  EXPECT_EQ(Attribute(ODSessionScreenCell, 7, 1), 0x20);
  EXPECT_EQ(ModelInfo().nCursorColumn, 4) << "clear-to-end-of-line leaves the cursor";

  ODSessionScreenClear();
  EXPECT_EQ(Text(ODSessionScreenCell, 1, 0, 10), ".." + Blanks(6) + "..");
  EXPECT_EQ(Text(ODSessionScreenCell, 2, 0, 10), ".." + Blanks(6) + "..");
  EXPECT_EQ(Attribute(ODSessionScreenCell, 2, 2), 0x20);
  EXPECT_EQ(ModelInfo().nCursorColumn, 1);
  EXPECT_EQ(ModelInfo().nCursorRow, 1);

  // One refusal for each rule: left below 1, left beyond right, right beyond the 80 columns,
  // bottom beyond the 23 rows.
  EXPECT_FALSE(ODSessionScreenSetBoundary(0, 1, 5, 5));
  EXPECT_FALSE(ODSessionScreenSetBoundary(5, 1, 4, 5));
  EXPECT_FALSE(ODSessionScreenSetBoundary(1, 1, 81, 5));
  EXPECT_FALSE(ODSessionScreenSetBoundary(1, 1, 80, 24));
  EXPECT_EQ(ModelInfo().nLeft, 3) << "a refused boundary changes nothing";
}

/* ---- blocks ---- */

TEST_F(ScreenTest, BlocksAreReadAndWrittenInsideTheBoundary) {
  // A boundary 10 wide and 5 high, well away from the screen's edges, so that relative and
  // absolute coordinates cannot be confused.
  ASSERT_TRUE(ODSessionScreenSetBoundary(11, 6, 20, 10));
  // Character and attribute pairs, row by row: x and y on the upper row, z and w on the lower.
  const uint8_t abtBlock[] = {'x', 0x1E, 'y', 0x1F, 'z', 0x2E, 'w', 0x2F};
  ASSERT_TRUE(ODSessionScreenPutText(2, 3, 3, 4, abtBlock));
  // Block column 2, row 3 is screen column 11 + 2 - 1 = 12 and row 6 + 3 - 1 = 8, which is cell
  // (11, 7) counted from 0.
  EXPECT_EQ(ODSessionScreenCell(11, 7), 0x1E00 | 'x');
  EXPECT_EQ(ODSessionScreenCell(12, 8), 0x2F00 | 'w');
  uint8_t abtRead[sizeof abtBlock] = {};
  ASSERT_TRUE(ODSessionScreenGetText(2, 3, 3, 4, abtRead));
  EXPECT_EQ(0, memcmp(abtRead, abtBlock, sizeof abtBlock));

  struct {
    // The last two would fit on the 80 x 23 screen; they are refused because the boundary has only
    // 10 columns and 5 rows.
    int l, t, r, b;
  } const kBad[] = {{0, 1, 2, 2}, {1, 0, 2, 2}, {3, 1, 2, 2}, {1, 3, 2, 2}, {1, 1, 11, 2}, {1, 1, 2, 6}};
  for (const auto &c : kBad) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    EXPECT_FALSE(ODSessionScreenGetText(c.l, c.t, c.r, c.b, abtRead));
    EXPECT_FALSE(ODSessionScreenPutText(c.l, c.t, c.r, c.b, abtBlock));
  }
  EXPECT_FALSE(ODSessionScreenGetText(1, 1, 1, 1, nullptr));
}

TEST_F(ScreenTest, CopyTextHandlesOverlapInBothDirections) {
  ShowModel("AAAA\r\nBBBB\r\nCCCC");
  // The first four numbers are the source block and the last two the destination's top left
  // corner. Copying row 1 first would overwrite BBBB before it was read, leaving AAAA in all three
  // rows.
  ASSERT_TRUE(ODSessionScreenCopyText(1, 1, 4, 2, 1, 2)); /* down by one, overlapping */
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 4), "AAAA");
  EXPECT_EQ(Text(ODSessionScreenCell, 1, 0, 4), "AAAA");
  EXPECT_EQ(Text(ODSessionScreenCell, 2, 0, 4), "BBBB");
  // The opposite hazard: copying the lower row first would put BBBB over the AAAA still needed for
  // row 1.
  ASSERT_TRUE(ODSessionScreenCopyText(1, 2, 4, 3, 1, 1)); /* and back up */
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 4), "AAAA");
  EXPECT_EQ(Text(ODSessionScreenCell, 1, 0, 4), "BBBB");
  ASSERT_TRUE(ODSessionScreenCopyText(1, 1, 3, 1, 2, 1)); /* right within one row */
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 4), "AAAA");
  EXPECT_EQ(Text(ODSessionScreenCell, 1, 0, 4), "BBBB");
  ShowModel("\r\n");
  // Four columns starting at 78 would end at 81. The copy is refused, not cut off at the edge.
  EXPECT_FALSE(ODSessionScreenCopyText(1, 1, 4, 1, 78, 1)) << "destination past the right edge";
}

/* ---- presenting ---- */

TEST_F(ScreenTest, PresentCopiesOnlyWhatChangedAndPlacesTheCaret) {
  // Uses up the changes a new model starts with, so that the later presents carry only what this
  // test writes.
  ODSessionScreenPresent(); /* the fresh model's blank screen */
  ODSessionScreenSetCursorPos(10, 5);
  ShowModel("Hello");
  EXPECT_EQ(Text(ODScrnCell, 4, 9, 5), Blanks(5)) << "nothing reaches the local window before a present";
  ODSessionScreenPresent();
  EXPECT_EQ(Text(ODScrnCell, 4, 9, 5), "Hello");
  // The text started at column 10 and is five long, so the caret belongs at column 15.
  EXPECT_EQ(LocalInfo().nCursorColumn, 15);
  EXPECT_EQ(LocalInfo().nCursorRow, 5);

  /* Marks put straight into the local window survive presents that do not cover them. */
  const uint8_t abtMark[] = {'#', 0x07};
  ASSERT_TRUE(ODScrnPutText(10, 5, 10, 5, abtMark)); /* inside the area presented before */
  ASSERT_TRUE(ODScrnPutText(1, 20, 1, 20, abtMark));
  // The model has not changed since the last present, so this one must copy nothing and leave the
  // mark on the H alone.
  ODSessionScreenPresent();
  EXPECT_EQ(ODScrnCell(9, 4) & 0xFF, '#') << "the presented area was forgotten";
  ODSessionScreenSetCursorPos(1, 1);
  ShowModel("x");
  // Only the x is new. If the earlier area were still remembered, row 5 would be copied again and
  // the mark there lost.
  ODSessionScreenPresent();
  EXPECT_EQ(ODScrnCell(0, 0) & 0xFF, 'x');
  EXPECT_EQ(ODScrnCell(0, 19) & 0xFF, '#');
  EXPECT_EQ(ODScrnCell(9, 4) & 0xFF, '#');
}

TEST_F(ScreenTest, PresentClipsToTheLocalWindow) {
  // Larger than the 80 x 25 local window in both directions, so a present has to clip columns as
  // well as rows.
  ASSERT_TRUE(ODSessionScreenInitialize(100, 30));
  ODSessionScreenSetCursorPos(20, 10);
  // Gives the caret a known place, which the last two checks expect it to keep.
  ODSessionScreenPresent();
  ASSERT_EQ(LocalInfo().nCursorColumn, 20);
  ODSessionScreenSetCursorPos(79, 2);
  ShowModel("abc"); /* columns 79-81: the last one just past the local window */
  ODSessionScreenSetCursorPos(1, 28);
  ShowModel("deep");
  ODSessionScreenPresent();
  EXPECT_EQ(Text(ODScrnCell, 1, 78, 2), "ab");
  EXPECT_EQ(Text(ODScrnCell, 2, 0, 4), Blanks(4)) << "clipped columns must not spill onto the next row";
  EXPECT_EQ(Text(ODScrnCell, 24, 0, 4), Blanks(4));
  EXPECT_EQ(Text(ODScrnCell, 3, 0, 4), Blanks(4));
  /* The model's cursor (row 28) is outside the local window; the caret stays where it was. */
  EXPECT_EQ(LocalInfo().nCursorColumn, 20);
  EXPECT_EQ(LocalInfo().nCursorRow, 10);
}

TEST_F(ScreenTest, EmulationRedirectsLocalCallsAndHoldsPresentingBack) {
  // Leaves nothing pending and the local window blank, so any text seen there later comes from the
  // emulated output.
  ODSessionScreenPresent();
  ODSessionScreenBeginEmulation();
  EXPECT_TRUE(ODSessionScreenIsEmulating());
  ODScrnDisplayString("emu");
  ODScrnOutDisplayBuffer("++", 2);
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 5), "emu++");
  EXPECT_EQ(Text(ODScrnCell, 0, 0, 5), Blanks(5));
  // Publishing while emulation is on must not bring the model's text to the local window; the same
  // call after the end of emulation does.
  ODScrnPublish();
  EXPECT_EQ(Text(ODScrnCell, 0, 0, 5), Blanks(5));
  ODSessionScreenEndEmulation();
  ODScrnPublish();
  EXPECT_EQ(Text(ODScrnCell, 0, 0, 5), "emu++");
}

/* ---- the output target ---- */

TEST_F(ScreenTest, OutputTargetIsTheModelThenPresented) {
  EXPECT_TRUE(ODScrnOutIsSessionModel());
  ODScrnOutSetAttribute(0x1F);
  // Column 3, row 2 counted from 1, hence cells (2, 1) and (3, 1) below.
  ODScrnOutSetCursorPos(3, 2);
  ODScrnOutDisplayBuffer("Hi", 2);
  EXPECT_EQ(ODSessionScreenCell(2, 1), 0x1F00 | 'H');
  EXPECT_EQ(ODScrnCell(3, 1), 0x1F00 | 'i') << "presented at once";
  int nColumn = 0, nRow = 0, nWidth = 0, nHeight = 0;
  ODScrnOutGetCursorPos(&nColumn, &nRow);
  EXPECT_EQ(nColumn, 5);
  EXPECT_EQ(nRow, 2);
  ODScrnOutWindowSize(&nWidth, &nHeight);
  EXPECT_EQ(nWidth, 80);
  // The model's 23 rows; the local window would answer 25.
  EXPECT_EQ(nHeight, 23);
  ODScrnOutClear();
  EXPECT_EQ(Text(ODScrnCell, 1, 2, 2), "  ");
}

TEST_F(ScreenTest, WithoutAModelTheLocalWindowIsTheTarget) {
  ODSessionScreenShutdown();
  EXPECT_FALSE(ODScrnOutIsSessionModel());
  int nWidth = 0, nHeight = 0;
  ODScrnOutWindowSize(&nWidth, &nHeight);
  EXPECT_EQ(nWidth, 80);
  EXPECT_EQ(nHeight, 25);
  ODScrnOutDisplayBuffer("Local", 5);
  EXPECT_EQ(Text(ODScrnCell, 0, 0, 5), "Local");
}

TEST_F(ScreenTest, LocalClearToEndOfLineNeverWrapsOrScrolls) {
  ODSessionScreenShutdown();
  // Text on row 2 serves as a marker: a wrap out of row 1 would overwrite it, and a scroll would
  // move it.
  ODScrnOutSetCursorPos(1, 2);
  ODScrnOutDisplayBuffer("next", 4);
  // The two rows where a mistake shows: a wrap from row 1 reaches row 2, and a wrap from row 25
  // scrolls the window.
  for (int nRow : {1, 25}) {
    SCOPED_TRACE(nRow);
    std::string line(80, 'L');
    ODScrnOutSetCursorPos(1, nRow);
    // Only 79 of the 80 characters are sent, because the eightieth would itself wrap and, on row
    // 25, scroll.
    ODScrnOutDisplayBuffer(line.data(), 79); /* row full but the last cell */
    ODScrnOutSetCursorPos(4, nRow);
    ODScrnOutSetAttribute(0x30);
    ODScrnOutClearToEndOfLine();
    EXPECT_EQ(Text(ODScrnCell, nRow - 1, 0, 80), "LLL" + Blanks(77));
    // The last cell is the delicate one: an ordinary write there moves the cursor to the next row,
    // yet it must still be cleared.
    EXPECT_EQ(Attribute(ODScrnCell, 79, nRow - 1), 0x30);
    tODScrnTextInfo Info = LocalInfo();
    EXPECT_EQ(Info.nCursorColumn, 4);
    EXPECT_EQ(Info.nCursorRow, nRow);
    EXPECT_EQ(Info.bScrolling, 1) << "scrolling is switched back on";
    EXPECT_EQ(Text(ODScrnCell, 1, 0, 4), "next") << "the next row is untouched";
    EXPECT_EQ(Text(ODScrnCell, 0, 0, 4), "LLL ") << "nothing scrolled";
  }
}

TEST_F(ScreenTest, StoredTextInfoComesBack) {
  ASSERT_TRUE(ODScrnSetBoundary(1, 1, 80, 23));
  ODScrnSetCursorPos(7, 9);
  ODScrnSetAttribute(0x5A);
  ODStoreTextInfo();
  // From here to the restore, the boundary, the attribute and the cursor are all changed, so each
  // has to come back from the stored copy.
  ASSERT_TRUE(ODScrnSetBoundary(1, 24, 80, 25));
  ODScrnSetAttribute(0x70);
  ODScrnDisplayString("status");
  ODRestoreTextInfo();
  tODScrnTextInfo Info = LocalInfo();
  EXPECT_EQ(Info.nTop, 1);
  EXPECT_EQ(Info.nBottom, 23);
  EXPECT_EQ(Info.nCursorColumn, 7);
  EXPECT_EQ(Info.nCursorRow, 9);
  EXPECT_EQ(Info.btAttribute, 0x5A);
}

/* ---- building the model ---- */

TEST_F(ScreenTest, BadSizeLeavesNoModelWithError5) {
  // SetUp has already built a good model. A failed call must therefore also remove the model that
  // was there, not keep it.
  for (auto size : {std::pair{0, 23}, std::pair{80, 0}, std::pair{-1, 23}}) {
    EXPECT_FALSE(ODSessionScreenInitialize(size.first, size.second));
    EXPECT_FALSE(ODSessionScreenAvailable());
    EXPECT_EQ(ODSessionScreenError(), kODScrnBadSize);
    EXPECT_EQ(ODSessionScreenWidth(), 0);
    EXPECT_EQ(ODSessionScreenSnapshotSize(), 0u);
  }
  ASSERT_TRUE(ODSessionScreenInitialize(80, 25));
  // A successful build clears the error left by the failed ones.
  EXPECT_EQ(ODSessionScreenError(), kODScrnOk);
}

/* ---- snapshots ---- */

static uint32_t GetU32(const std::vector<uint8_t> &record, size_t nOffset) {
  // The top byte is widened to unsigned before its shift, since a value of 0x80 or more shifted by
  // 24 would not fit a signed int.
  return record[nOffset] | (record[nOffset + 1] << 8) | (record[nOffset + 2] << 16) |
         ((uint32_t)record[nOffset + 3] << 24);
}

static void SetU32(std::vector<uint8_t> &record, size_t nOffset, uint32_t nValue) {
  // Lowest byte first: 3728, or 0x0E90, is stored as 90 0E 00 00.
  for (int i = 0; i < 4; ++i) record[nOffset + i] = (uint8_t)(nValue >> (8 * i));
}

/* An 80 x 23 model with some text, a boundary, a cursor, a colour and scrolling off. */
static std::vector<uint8_t> SavedRecord(void) {
  // EXPECT is used in this helper because ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(ODSessionScreenInitialize(80, 23));
  ShowModel("first row");
  // The new boundary homes the cursor, so "inside" starts at screen column 2, row 3.
  EXPECT_TRUE(ODSessionScreenSetBoundary(2, 3, 70, 20));
  ODSessionScreenSetAttribute(0x1E);
  ShowModel("inside");
  ODSessionScreenSetCursorPos(5, 4);
  ODSessionScreenEnableScrolling(0);
  // The size depends on the model's dimensions, so it is asked for only after the model is built:
  // 48 + 80 * 23 * 2 = 3728 bytes here.
  std::vector<uint8_t> record(ODSessionScreenSnapshotSize());
  EXPECT_TRUE(ODSessionScreenSave(record.data(), (uint32_t)record.size()));
  return record;
}

TEST_F(ScreenTest, SnapshotHeaderIsLittleEndianAndExact) {
  std::vector<uint8_t> record = SavedRecord();
  ASSERT_EQ(record.size(), 48u + 80 * 23 * 2);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "ODS1");
  // Ten four-byte fields from offset 4 to 43: version, total size, width, height, the boundary's
  // left, top, right and bottom, then the cursor's column and row within that boundary.
  const uint32_t kExpected[] = {1, 48 + 80 * 23 * 2, 80, 23, 2, 3, 70, 20, 5, 4};
  for (size_t i = 0; i < std::size(kExpected); ++i)
    EXPECT_EQ(GetU32(record, 4 + 4 * i), kExpected[i]) << "field at offset " << 4 + 4 * i;
  EXPECT_EQ(record[8], (48 + 80 * 23 * 2) & 0xFF);
  EXPECT_EQ(record[9], (48 + 80 * 23 * 2) >> 8);
  // Four single bytes close the header: the attribute, the scrolling flag and two that must be
  // zero. The cells follow from offset 48.
  EXPECT_EQ(record[44], 0x1E);
  EXPECT_EQ(record[45], 0);
  EXPECT_EQ(record[46], 0);
  EXPECT_EQ(record[47], 0);
  EXPECT_EQ(record[48], 'f');
  EXPECT_EQ(record[49], 0x07);
  // Two full rows and one cell come before it: 48 + 161 * 2 = 370.
  size_t nInside = 48 + (2 * 80 + 1) * 2; /* row 3, column 2 */
  EXPECT_EQ(record[nInside], 'i');
  EXPECT_EQ(record[nInside + 1], 0x1E);

  EXPECT_FALSE(ODSessionScreenSave(record.data(), (uint32_t)record.size() - 1));
  // The size given is ample, so only the null pointer can be the reason for the refusal.
  EXPECT_FALSE(ODSessionScreenSave(nullptr, 100000));
}

TEST_F(ScreenTest, SnapshotRestoresEverythingIntoAFreshModel) {
  std::vector<uint8_t> record = SavedRecord();
  ASSERT_TRUE(ODSessionScreenInitialize(80, 23));
  // Clears the pending changes of the blank model. The text seen after the later present can then
  // only be there because the restore marked the screen as changed.
  ODSessionScreenPresent();
  ASSERT_TRUE(ODSessionScreenRestore(record.data(), (uint32_t)record.size()));
  tODScrnTextInfo Info = ModelInfo();
  EXPECT_EQ(Info.nLeft, 2);
  EXPECT_EQ(Info.nTop, 3);
  EXPECT_EQ(Info.nRight, 70);
  EXPECT_EQ(Info.nBottom, 20);
  EXPECT_EQ(Info.nCursorColumn, 5);
  EXPECT_EQ(Info.nCursorRow, 4);
  EXPECT_EQ(Info.btAttribute, 0x1E);
  EXPECT_EQ(Info.bScrolling, 0);
  EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 9), "first row");
  EXPECT_EQ(ODSessionScreenCell(1, 2), 0x1E00 | 'i');
  ODSessionScreenPresent();
  EXPECT_EQ(Text(ODScrnCell, 0, 0, 9), "first row") << "a restored model is presented whole";
  std::vector<uint8_t> again(record.size());
  ASSERT_TRUE(ODSessionScreenSave(again.data(), (uint32_t)again.size()));
  // Saving the restored model must give the same bytes, which covers every field and cell at once.
  EXPECT_EQ(again, record);
}

struct tRejectCase {
  const char *pszName;
  size_t nOffset;
  uint32_t nValue;
  int bByte; /* store one byte instead of four */
};

// Most values are the first one past a limit. The saved boundary spans columns 2 to 70 and rows 3
// to 20, that is 69 by 18, so cursor column 70 and row 19 are just outside it.
static const tRejectCase kRejectCases[] = {
    {"magic", 0, 'X', 1},
    {"version", 4, 2, 0},
    {"total size", 8, 48 + 80 * 23 * 2 + 2, 0},
    {"width other than the model's", 12, 81, 0},
    {"width zero", 12, 0, 0},
    {"height other than the model's", 16, 25, 0},
    {"height zero", 16, 0, 0},
    {"left zero", 20, 0, 0},
    {"left beyond right", 20, 71, 0},
    {"top beyond bottom", 24, 21, 0},
    {"right past the screen", 28, 81, 0},
    {"bottom past the screen", 32, 24, 0},
    {"cursor column zero", 36, 0, 0},
    {"cursor column past the boundary", 36, 70, 0},
    {"cursor row past the boundary", 40, 19, 0},
    {"scrolling byte 2", 45, 2, 1},
    {"byte 46", 46, 1, 1},
    {"byte 47", 47, 1, 1},
};

TEST_F(ScreenTest, SnapshotRejectionsLeaveTheModelAlone) {
  const std::vector<uint8_t> good = SavedRecord();
  for (const tRejectCase &c : kRejectCases) {
    SCOPED_TRACE(c.pszName);
    // Each case damages its own copy, so exactly one field differs from the good record.
    std::vector<uint8_t> record = good;
    record.resize(good.size() + 16); /* room to spare: only the field itself may reject */
    if (c.bByte) {
      // A single byte is stored so that the neighbouring bytes keep their good values.
      record[c.nOffset] = (uint8_t)c.nValue;
    } else {
      SetU32(record, c.nOffset, c.nValue);
    }
    ASSERT_TRUE(ODSessionScreenInitialize(80, 23));
    ShowModel("keep");
    EXPECT_FALSE(ODSessionScreenRestore(record.data(), (uint32_t)record.size()));
    EXPECT_EQ(Text(ODSessionScreenCell, 0, 0, 4), "keep");
    // The record's left edge is 2, so a value of 1 shows that the boundary was not applied before
    // the refusal.
    EXPECT_EQ(ModelInfo().nLeft, 1);
  }
  EXPECT_FALSE(ODSessionScreenRestore(good.data(), (uint32_t)good.size() - 1)) << "short buffer";
  EXPECT_FALSE(ODSessionScreenRestore(nullptr, 100000));
  // Proves that the record behind all the cases is acceptable, so each refusal above came from the
  // changed field.
  EXPECT_TRUE(ODSessionScreenRestore(good.data(), (uint32_t)good.size())) << "the unmodified record";

  ASSERT_TRUE(ODSessionScreenInitialize(80, 25));
  EXPECT_FALSE(ODSessionScreenRestore(good.data(), (uint32_t)good.size()))
      << "an 80 x 23 snapshot does not fit an 80 x 25 model";
}
