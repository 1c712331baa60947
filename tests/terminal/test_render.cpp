/*
** What the caller's terminal shows equals the kit's model of it. Each scenario makes a run of
** output calls for an ANSI caller, feeds exactly the bytes the door sent into a libvterm screen of
** the caller's size, and compares every cell (character, colours, bright, blink) and the cursor
** with the model. A model that drifts from the bytes would give the SysOp a false view and break
** cursor questions and screen restores.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <vterm.h>

#include "ODScrn.h"
#include "childproc.h"
#include "doorkit.h"
#include "kitsession.h"
#include "spawnprobe.h"

namespace {

enum { kRows = 23, kColumns = 80 };

/* This program is also the child program of the scenario that passes the caller's line on. */
[[maybe_unused]] const int nProbe = SpawnProbeDispatch();

class SessionEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_EQ(TestKitStartSocketSession(), 1); }
};
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

/* ANSI colour number (0 black, 1 red, ...) to PC colour index (0 black, 1 blue, ...). */
constexpr uint8_t abtANSIToPC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/* A cell as a PC attribute would describe it; a blank shows only its background. */
struct tShownCell {
  char ch;
  int nForeground, nBackground, bBright, bBlink;
};

std::string Describe(const tShownCell &c) {
  char sz[64];
  snprintf(sz, sizeof sz, "'%c' fg %d bg %d bright %d blink %d", c.ch, c.nForeground, c.nBackground,
           c.bBright, c.bBlink);
  return sz;
}

int ColourIndex(const VTermColor &colour, int nDefault) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return nDefault;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return abtANSIToPC[colour.indexed.idx & 7];
}

class Render : public ::testing::Test {
protected:
  VTerm *pTerm = nullptr;
  VTermScreen *pScreen = nullptr;

  void SetUp() override {
    pTerm = vterm_new(kRows, kColumns);
    ASSERT_NE(nullptr, pTerm);
    vterm_set_utf8(pTerm, 0);
    pScreen = vterm_obtain_screen(pTerm);
    vterm_screen_reset(pScreen, 1);

    int nWidth = 0, nHeight = 0;
    ODScrnOutWindowSize(&nWidth, &nHeight);
    ASSERT_EQ(kColumns, nWidth);
    ASSERT_EQ(kRows, nHeight);

    /* A known start on both sides: grey on black, cleared, cursor home. */
    TestKitSetTerminal(kTestAnsi);
    od_set_attrib(0x07);
    od_clr_scr();
    Feed();
  }

  void TearDown() override { vterm_free(pTerm); }

  /* Everything the door sent since the last call goes to the terminal. */
  void Feed() {
    std::string bytes = TestKitRead();
    vterm_input_write(pTerm, bytes.data(), bytes.size());
  }

  tShownCell TerminalCell(int nRow, int nColumn) {
    VTermScreenCell cell;
    VTermPos pos = {nRow, nColumn};
    vterm_screen_get_cell(pScreen, pos, &cell);
    uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    tShownCell shown = {(char)(ch < 0x100 ? ch : '?'), ColourIndex(cell.fg, 7), ColourIndex(cell.bg, 0),
                        (int)cell.attrs.bold, (int)cell.attrs.blink};
    return shown;
  }

  static tShownCell ModelCell(int nRow, int nColumn) {
    uint16_t cell = ODSessionScreenCell(nColumn, nRow);
    uint8_t btAttr = (uint8_t)(cell >> 8);
    tShownCell shown = {(char)(cell & 0xFF), btAttr & 0x07, (btAttr >> 4) & 0x07, (btAttr & 0x08) ? 1 : 0,
                        (btAttr & 0x80) ? 1 : 0};
    return shown;
  }

  static bool SameLook(const tShownCell &a, const tShownCell &b) {
    if (a.ch != b.ch || a.nBackground != b.nBackground) return false;
    if (a.ch == ' ') return true;
    return a.nForeground == b.nForeground && a.bBright == b.bBright && a.bBlink == b.bBlink;
  }

  /* Feeds what is outstanding, then compares every cell and the cursor. */
  void ExpectTerminalShowsModel() {
    Feed();
    std::vector<std::string> differences;
    for (int nRow = 0; nRow < kRows; ++nRow) {
      for (int nColumn = 0; nColumn < kColumns; ++nColumn) {
        tShownCell term = TerminalCell(nRow, nColumn), model = ModelCell(nRow, nColumn);
        if (SameLook(term, model)) continue;
        char szAt[32];
        snprintf(szAt, sizeof szAt, "row %d col %d: ", nRow + 1, nColumn + 1);
        differences.push_back(szAt + std::string("terminal ") + Describe(term) + ", model " + Describe(model));
      }
    }
    EXPECT_TRUE(differences.empty()) << differences.size() << " cells differ, first: " << differences[0];

    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(pTerm), &cursor);
    int nRow = 0, nColumn = 0;
    od_get_cursor(&nRow, &nColumn);
    EXPECT_EQ(cursor.row + 1, nRow);
    EXPECT_EQ(cursor.col + 1, nColumn);
  }

  /* A few cells the scenario must really have drawn, so agreement is not two blank screens. */
  static void ExpectModelText(int nRow, int nColumn, const std::string &text, uint8_t btAttr) {
    for (size_t i = 0; i < text.size(); ++i) {
      uint16_t cell = ODSessionScreenCell(nColumn - 1 + (int)i, nRow - 1);
      EXPECT_EQ(text[i], (char)(cell & 0xFF)) << "row " << nRow << " col " << nColumn + (int)i;
      EXPECT_EQ(btAttr, (uint8_t)(cell >> 8)) << "row " << nRow << " col " << nColumn + (int)i;
    }
  }
};

TEST_F(Render, ColoursAndCursorMoves) {
  od_set_attrib(0x1E);
  od_disp_str("Hello");
  od_set_cursor(5, 10);
  od_set_color(D_LIGHT_RED, D_BLUE);
  od_disp_str("World\tTab");
  od_set_attrib(0x07);
  od_printf("`green on red`G`bright white`W");
  od_set_attrib(0x9C);
  od_putch('B');
  od_set_attrib(0x8C);
  od_putch('b');
  od_set_attrib(0x0A);
  od_repeat('=', 12);
  od_set_cursor(23, 1);
  od_set_attrib(0x70);
  od_disp_str("bottom");
  ExpectTerminalShowsModel();
  ExpectModelText(1, 1, "Hello", 0x1E);
  ExpectModelText(5, 10, "World", 0x1C);
  ExpectModelText(5, 17, "Tab", 0x1C);
  ExpectModelText(5, 20, "G", 0x42);
  ExpectModelText(5, 21, "W", 0x0F);
  ExpectModelText(5, 22, "B", 0x9C);
  ExpectModelText(5, 23, "b", 0x8C);
  ExpectModelText(5, 24, "============", 0x0A);
  ExpectModelText(23, 1, "bottom", 0x70);
}

TEST_F(Render, BlinkAndBrightCombinations) {
  const uint8_t abtSteps[] = {0x9C, 0x8C, 0x0C, 0x04, 0x84, 0xF1, 0x71, 0x79, 0x07};
  int nColumn = 1;
  for (uint8_t bt : abtSteps) {
    od_set_attrib(bt);
    od_putch('#');
    ExpectModelText(1, nColumn++, "#", bt);
  }
  ExpectTerminalShowsModel();
}

TEST_F(Render, ClearScreenInColour) {
  od_disp_str("before");
  od_set_attrib(0x1E);
  od_disp_str("x");
  od_clr_scr();
  od_disp_str("after");
  ExpectTerminalShowsModel();
  ExpectModelText(1, 1, "after", 0x1E);
  ExpectModelText(2, 1, " ", 0x1E);
}

TEST_F(Render, ClearLineInColour) {
  od_set_attrib(0x2F);
  od_disp_str("0123456789012345678901234567890123456789");
  od_set_cursor(1, 20);
  od_set_attrib(0x40);
  od_clr_line();
  od_disp_str("new");
  ExpectTerminalShowsModel();
  ExpectModelText(1, 19, "8", 0x2F);
  ExpectModelText(1, 20, "new ", 0x40);
  ExpectModelText(1, 80, " ", 0x40);
}

TEST_F(Render, PlainClearLine) {
  od_disp_str("abcdefgh\r\nsecond line");
  TestKitSetTerminal(kTestPlain);
  od_disp_str("\b\b\b\b");
  od_clr_line();
  ExpectTerminalShowsModel();
  ExpectModelText(2, 1, "second " + std::string(73, ' '), 0x07);
  ExpectModelText(1, 1, "abcdefgh", 0x07);
}

TEST_F(Render, WrapAndScrollKeepColours) {
  od_set_attrib(0x17);
  for (int i = 0; i < 30; ++i) od_printf("line %d\r\n", i);
  od_set_attrib(0x61);
  od_disp_str(std::string(100, 'w').c_str());
  od_disp_str("\r\n");
  od_set_attrib(0x07);
  od_disp_str("end");
  ExpectTerminalShowsModel();
  ExpectModelText(1, 1, "line 10", 0x17);
  ExpectModelText(21, 1, std::string(80, 'w'), 0x61);
  ExpectModelText(22, 1, std::string(20, 'w'), 0x61);
  ExpectModelText(23, 1, "end", 0x07);
}

/*
** A child program given the caller's line clears it and writes in colours of its own; when the
** door gets the line back, the caller sees the door's screen again, cell for cell.
*/
TEST_F(Render, ScreenComesBackAfterAChildWroteOverIt) {
  od_set_cursor(3, 5);
  od_set_color(D_LIGHT_GREEN, D_BLACK);
  od_disp_str("The door's own screen");
  od_set_cursor(20, 1);
  od_set_attrib(0x4F);
  od_disp_str("status");
  od_set_cursor(12, 40);
  Feed();
  char szSelf[4096];
  ChildProcSelfPath(szSelf, sizeof szSelf);
  tSpawnProbeOrder order;
  order.hLine = od_control.com_open_handle;
  order.lineText = "\x1b[0;1;31;44m\x1b[2J\x1b[1;1HA CHILD PROGRAM WAS HERE\x1b[15;30Hand here";
  order.reportPath = TestKitTempDir() + "/child.txt";
  ASSERT_EQ(TestKitSetEnv(SPAWN_PROBE_VARIABLE, SpawnProbeValue(order).c_str()), 1);
  EXPECT_EQ(od_spawnvpe(OD_SPAWN_WAIT | OD_SPAWN_KEEP_LINE, szSelf, nullptr, nullptr), 0);
  TestKitSetEnv(SPAWN_PROBE_VARIABLE, nullptr);
  ASSERT_EQ(SpawnProbeReport(order.reportPath), std::vector<std::string>({"line open", "mark (none)"}));
  ExpectTerminalShowsModel();
  ExpectModelText(3, 5, "The door's own screen", 0x0A);
  ExpectModelText(20, 1, "status", 0x4F);
}

}  // namespace
