/*
** The screen primitives over a real socket session, checked on the kit's model of the caller's
** screen: where text lands and where it is cut, prose layout, gauges, the header, the scene and
** the continue prompt with the keys the caller sends.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "ODScrn.h"
#include "art.h"
#include "calendar.h"
#include "doorkit.h"
#include "gameenv.h"
#include "keyinput.h"
#include "kitsession.h"
#include "screen.h"
#include "state.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(0));

/* The row's text from column 1 with trailing blanks dropped. */
std::string Trimmed(int row) { return ScreenRest(row, 1); }

class Screen : public ::testing::Test {
protected:
  void SetUp() override {
    TestGameClearScreen();
    run_state.quit_requested = 0;
    run_state.in_adventure = 0;
    sound_enabled = 0;
    strcpy(bbs_name, "Q-FEN ONLINE");
  }
};

/* ---- put ---- */

TEST_F(Screen, PutCutsTextBesideTheArtAndRefusesOutOfRangePositions) {
  const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  const std::string k40 = k30 + "abcdefghij";
  struct Case {
    int column, row;
    std::string text;
    size_t shown; /* characters that reach the screen; 0 = nothing may be sent */
  } cases[] = {
      {30, 10, k30, 14},  /* must end by column 43 */
      {30, 18, k30, 30},  /* below the art: the whole text */
      {30, 3, k30, 30},   /* above the art */
      {3, 4, k40 + k40, 41},
      {3, 17, k40 + k40, 41},
      {3, 20, k40 + k40, 76},
      {43, 10, k30, 1},
      {44, 10, k30, 0},
      {46, 5, k30, 0},
      {47, 5, k40, 32},   /* inside the panel: room to column 78 */
      {1, 24, k40 + k40, 78},
      {0, 5, k30, 0},
      {80, 5, k30, 0},
      {5, 0, k30, 0},
      {5, 25, k30, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    put(c.column, c.row, 14, c.text.c_str());
    std::string sent = TestKitRead();
    if (c.shown == 0) {
      EXPECT_EQ(sent, "") << c.column << "," << c.row;
      continue;
    }
    EXPECT_EQ(RowText(c.row, c.column, c.column + (int)c.shown - 1), c.text.substr(0, c.shown))
        << c.column << "," << c.row;
    EXPECT_EQ(CharAt(c.row, c.column + (int)c.shown), ' ') << "cut after " << c.shown;
    EXPECT_EQ(AttrAt(c.row, c.column), 0x0E) << "yellow on black";
  }
}

TEST_F(Screen, PutWithoutTextDrawsNothing) {
  put(5, 5, 7, nullptr);
  EXPECT_EQ(TestKitRead(), "");
}

/* ---- prose ---- */

struct ProseCase {
  const char *name;
  int top, width;
  std::string text;
  std::map<int, std::string> rows; /* every other row must stay blank */
};

void ExpectOnlyRows(const ProseCase &c, int colour) {
  for (int row = 1; row <= 24; ++row) {
    auto it = c.rows.find(row);
    std::string want = it == c.rows.end() ? "" : "  " + it->second;
    EXPECT_EQ(Trimmed(row), want) << c.name << ", row " << row;
    if (it != c.rows.end()) {
      EXPECT_EQ(AttrAt(row, 3), colour) << c.name << ", row " << row;
    }
  }
}

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "LINE" + std::to_string(i) + "\n";
  return text;
}

TEST_F(Screen, ProseLaysOutWordsLinesAndLongWords) {
  const std::string k60 = "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff";
  const ProseCase cases[] = {
      {"wraps at the width", 5, 10, "the quick brown fox", {{5, "the quick"}, {6, "brown fox"}}},
      {"runs of blanks are one", 5, 39, "  a    b  c ", {{5, "a b c"}}},
      {"two line feeds leave a blank row", 5, 39, "ONE\n\nTWO", {{5, "ONE"}, {7, "TWO"}}},
      {"a word of exactly the width fits", 5, 5, "ABCDE FG", {{5, "ABCDE"}, {6, "FG"}}},
      {"long word split into width pieces", 5, 10, "hi ABCDEFGHIJKLMNOPQRSTUVWXY end",
       {{5, "hi"}, {6, "ABCDEFGHIJ"}, {7, "KLMNOPQRST"}, {8, "UVWXY end"}}},
      {"last piece of a full width starts the next line", 5, 10, "ABCDEFGHIJKLMNOPQRST x",
       {{5, "ABCDEFGHIJ"}, {6, "KLMNOPQRST"}, {7, "x"}}},
      {"many lines stop after row 20", 9, 39, Lines(1, 30),
       {{9, "LINE1"}, {10, "LINE2"}, {11, "LINE3"}, {12, "LINE4"}, {13, "LINE5"},
        {14, "LINE6"}, {15, "LINE7"}, {16, "LINE8"}, {17, "LINE9"}, {18, "LINE10"},
        {19, "LINE11"}, {20, "LINE12"}}},
      {"the last partial line still shows on row 20", 19, 5, "aaa bbb ccc ddd",
       {{19, "aaa"}, {20, "bbb"}}},
      {"a top below row 20 shows nothing", 21, 39, "hidden", {}},
      {"wide lines beside the art are cut to 41", 10, 60, k60, {{10, k60.substr(0, 41)}}},
      {"wide lines below the art are shown whole", 18, 60, k60, {{18, k60}}},
      {"rows above the screen are skipped", 0, 39, "gone\nshown", {{1, "shown"}}},
  };
  for (const ProseCase &c : cases) {
    SetUp();
    prose(c.top, 11, c.text.c_str(), c.width);
    ExpectOnlyRows(c, 0x0B);
  }
}

TEST_F(Screen, ProseFormsUseTheirWidthsAndColours) {
  /* Exactly 40 characters: one line when wide, two when narrow. */
  const std::string k40 = "abcdefghi abcdefghi abcdefghi abcdefghij";
  prose_wide(6, 10, k40.c_str());
  ExpectOnlyRows({"wide", 0, 0, "", {{6, k40}}}, 0x0A);
  SetUp();
  prose_narrow(6, 13, k40.c_str());
  ExpectOnlyRows({"narrow", 0, 0, "", {{6, k40.substr(0, 29)}, {7, "abcdefghij"}}}, 0x0D);
  SetUp();
  prose_story(6, "once upon a time", 39);
  ExpectOnlyRows({"story", 0, 0, "", {{6, "once upon a time"}}}, 0x0E);
}

/* ---- bar ---- */

TEST_F(Screen, BarFillsFourteenCellsInProportion) {
  struct Case {
    int value, filled;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {50, 7}, {99, 13}, {100, 14}, {150, 14}, {-5, 0},
               {2000000000, 14}, {-2000000000, 0}};
  for (const Case &c : cases) {
    SetUp();
    bar(18, "HEALTH", c.value, 10);
    EXPECT_EQ(RowText(18, 3, 12), "HEALTH    ") << c.value;
    EXPECT_EQ(AttrAt(18, 3), 0x07);
    EXPECT_EQ(RowText(18, 13, 13), "[");
    EXPECT_EQ(AttrAt(18, 13), 0x08);
    for (int i = 0; i < 14; ++i) {
      bool full = i < c.filled;
      EXPECT_EQ(CharAt(18, 14 + i), full ? 0xDB : 0xB0) << c.value << ", cell " << i;
      EXPECT_EQ(AttrAt(18, 14 + i), full ? 0x0A : 0x08) << c.value << ", cell " << i;
    }
    EXPECT_EQ(RowText(18, 28, 28), "]");
    EXPECT_EQ(AttrAt(18, 28), 0x08);
  }
}

/* ---- header ---- */

const std::string kDecoration = "\xB0\xB1\xB2\xDB\xDB\xDB\xDB\xB2\xB1\xB0";

TEST_F(Screen, HeaderClearsAndDrawsTitleSubtitleNameAndDecorations) {
  struct Case {
    int month;
    const char *name;
    const char *subtitle;
    const char *title;
  } cases[] = {
      {9, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "THE PUMPKIN PATCH", "HARVESTWRATH"},
      {0, "SHORT BBS", nullptr, "HOLLOX - CALENVALE"},
      {5, "", "A SUBTITLE THAT IS FAR TOO LONG TO FIT IN THE ROW", "HOLLOX - CALENVALE"},
  };
  for (const Case &c : cases) {
    SetUp();
    put(3, 12, 7, "left over from before");
    season_index = c.month;
    strcpy(bbs_name, c.name);
    header(c.subtitle);
    std::string name = std::string(c.name).substr(0, 20);
    std::string title = c.title;
    EXPECT_EQ(RowText(1, 2, 1 + (int)title.size()), title);
    EXPECT_EQ(AttrAt(1, 2), 0x0B);
    std::string subtitle = c.subtitle == nullptr ? "" : std::string(c.subtitle).substr(0, 37);
    EXPECT_EQ(Trimmed(1), std::string(" ") + title +
                              (subtitle.empty() ? "" : std::string(40 - title.size(), ' ') + subtitle));
    if (!subtitle.empty()) {
      EXPECT_EQ(AttrAt(1, 42), 0x0E);
    }
    int second = (int)name.size() + 17;
    EXPECT_EQ(Trimmed(2), " " + kDecoration + "   " + name + "  " + kDecoration) << c.name;
    EXPECT_EQ(AttrAt(2, 2), 0x08);
    EXPECT_EQ(CharAt(2, second), 0xB0);
    EXPECT_EQ(AttrAt(2, second + 9), 0x08);
    EXPECT_EQ(Trimmed(12), "") << "the screen was cleared";
  }
  /* A 30-character name: first 20 shown, the second decoration from column 37. */
  strcpy(bbs_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  header(nullptr);
  EXPECT_EQ(RowText(2, 15, 46), "ABCDEFGHIJKLMNOPQRST  " + kDecoration);
}

/* ---- scene ---- */

/* The art panel's cells, rows 4-22 and columns 47-76. */
std::string PanelCells(void) {
  std::string cells;
  for (int row = 4; row <= 22; ++row)
    for (int column = 47; column <= 76; ++column) {
      uint16_t cell = ODSessionScreenCell(column - 1, row - 1);
      cells += (char)(cell & 0xFF);
      cells += (char)(cell >> 8);
    }
  return cells;
}

TEST_F(Screen, SceneDrawsHeaderArtGaugesAndStatus) {
  struct Case {
    int month, level;
    const char *place, *health, *status;
    int variant;
  } cases[] = {
      {9, 5, "THE SCARECROW COURT", "SANITY", "STAGE 6/8 SCORE 1234 CANDY 7 KEYS 2 CLUES 3", 2},
      {9, 4, "THE CRYPT CELLAR", "SANITY", "STAGE 5/8 SCORE 1234 CANDY 7 KEYS 2 CLUES 3", 0},
      /* one column too long for the room up to column 45: the last label is shortened */
      {0, 1, "THE ICE ROAD", "HEALTH", "STAGE 2/8 SCORE 1234 TOKENS 7 KEYS 2 CLU 3", 0},
      {6, 7, "THE FINALE FORTRESS", "HEALTH", "STAGE 8/8 SCORE 1234 TOKENS 7 KEYS 2 CLU 3", 2},
  };
  for (const Case &c : cases) {
    SetUp();
    season_index = c.month;
    for (int i = 0; i < kStageCount; ++i) places[i] = seasons[c.month].places[i];
    run_state.level = c.level;
    run_state.hp = 50;
    run_state.energy = 100;
    run_state.score = 1234;
    run_state.coins = 7;
    run_state.keys = 2;
    run_state.clues = 3;
    scene("A LONG SCENE TEXT THAT RUNS WELL PAST THE ART PANEL EDGE");
    EXPECT_EQ(RowText(1, 42, 41 + (int)strlen(c.place)), c.place);
    EXPECT_EQ(RowText(5, 1, 46), "  A LONG SCENE TEXT THAT RUNS WELL PAST THE   ") << "wrapped at 41";
    EXPECT_EQ(RowText(6, 1, 46), "  ART PANEL EDGE" + std::string(30, ' '));
    EXPECT_EQ(AttrAt(5, 3), 0x07);
    EXPECT_EQ(AttrAt(6, 3), 0x07);
    EXPECT_EQ(RowText(18, 3, 12), std::string(c.health) + std::string(10 - strlen(c.health), ' '));
    EXPECT_EQ(CharAt(18, 20), 0xDB) << "7 of 14 filled";
    EXPECT_EQ(CharAt(18, 21), 0xB0);
    EXPECT_EQ(AttrAt(18, 14), 0x0A);
    EXPECT_EQ(RowText(20, 3, 12), "STAMINA   ");
    EXPECT_EQ(AttrAt(20, 27), 0x0B) << "all 14 filled in bright cyan";
    const std::string status = c.status;
    EXPECT_EQ(RowText(22, 1, 46), "  " + status + std::string(44 - status.size(), ' '));
    EXPECT_EQ(AttrAt(22, 3), 0x0E);

    std::string panel = PanelCells();
    od_clr_scr();
    if (c.month == kOctober)
      hollox_art(47, 4, c.variant);
    else
      seasonal_draw(47, c.variant);
    EXPECT_TRUE(panel == PanelCells()) << "the month's picture in variant " << c.variant;
  }
}

/*
** The status line ends by column 45 whatever the numbers: labels are shortened from the end, and
** only when even that is too long are the last fields left off, always whole.
*/
TEST_F(Screen, StatusLineStaysLeftOfTheArtWithWholeFields) {
  struct Case {
    int month, level, score, coins, keys, clues;
    const char *status;
  } cases[] = {
      {9, 0, 0, 20, 0, 0, "STAGE 1/8 SCORE 0 CANDY 20 KEYS 0 CLUES 0"},
      {2, 7, 12225, 150, 8, 9, "STAGE 8/8 PTS 12225 TOKENS 150 KEY 8 CLU 9"},
      {9, 7, 123456789, 99999, 99, 99, "STG 8/8 PTS 123456789 CANDY 99999 KEY 99"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    SetUp();
    season_bind_time(TestDay2026(c.month, 15));
    run_state.level = c.level;
    run_state.score = c.score;
    run_state.coins = c.coins;
    run_state.keys = c.keys;
    run_state.clues = c.clues;
    scene(nullptr);
    EXPECT_EQ(RowText(22, 3, 45), c.status + std::string(43 - strlen(c.status), ' '));
    /* From column 46 on, row 22 holds the picture and nothing of the status line. */
    const std::string withStatus = RowText(22, 46, 80);
    od_clr_scr();
    const int variant = c.level > 4 ? 2 : 0;
    if (c.month == kOctober)
      hollox_art(47, 4, variant);
    else
      seasonal_draw(47, variant);
    EXPECT_EQ(withStatus, RowText(22, 46, 80));
    EXPECT_EQ(CharAt(22, 46), ' ');
  }
}

/* A screen without the art gives put_wide the whole row, also beside where the art would be. */
TEST_F(Screen, PutWideUsesTheWholeWidth) {
  const std::string k60 = "Sixty characters of text that would not fit beside the art.";
  put_wide(6, 12, 11, k60.c_str());
  EXPECT_EQ(ScreenRest(12, 6), k60);
  EXPECT_EQ(AttrAt(12, 60), 0x0B);
  put_wide(70, 13, 7, k60.c_str());
  EXPECT_EQ(RowText(13, 70, 80), "Sixty cha  ") << "room up to column 78";
  put_wide(0, 14, 7, "x");
  put_wide(3, 25, 7, "x");
  EXPECT_EQ(ScreenRest(14, 1), "");
}

/* ---- waitc ---- */

TEST_F(Screen, WaitcShowsThePromptOfTheSituation) {
  run_state.in_adventure = 1;
  TestSocketSendText(TestKitPeer(), "c");
  waitc();
  EXPECT_EQ(Trimmed(23), "   [C] CONTINUE     [Q] BACK TO LOBBY");
  EXPECT_EQ(AttrAt(23, 4), 0x07);
  SetUp();
  TestSocketSendText(TestKitPeer(), "c");
  waitc();
  EXPECT_EQ(Trimmed(23), "   [C] CONTINUE     [Q] RETURN TO BBS");
}

TEST_F(Screen, WaitcAnswersToItsKeysAndIgnoresOthers) {
  struct Case {
    const char *keys;
    int quit_before;
    int quit_after;
    std::string left; /* keys still waiting afterwards */
  } cases[] = {
      {"c!", 0, 0, "!"},
      {"C!", 0, 0, "!"},
      {"q!", 0, 1, "!"},
      {"Q!", 0, 1, "!"},
      {"\x1b!", 0, 1, "!"},
      {"x1 zc!", 0, 0, "!"},     /* other keys are ignored */
      {"xc", 1, 1, "c"},        /* ... unless the quit flag is already up */
  };
  for (const Case &c : cases) {
    SetUp();
    run_state.quit_requested = c.quit_before;
    TestSocketSendText(TestKitPeer(), c.keys);
    waitc();
    EXPECT_EQ(run_state.quit_requested, c.quit_after) << c.keys;
    /* Read on as the game would: a byte the decoder looked at after an Escape waits there. */
    std::string left;
    for (int key; (key = game_key(50)) != kNoKey;) left += (char)key;
    EXPECT_EQ(left, c.left) << c.keys;
  }
}

/*
** Carrier loss must end the wait without the quit flag. The child re-runs this test in a fresh
** process with its own session, so closing its caller's end does not touch the parent's line.
*/
TEST(ScreenDeathTest, WaitcReturnsWhenTheCarrierIsLost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        /* A waitc that ignores the carrier would wait forever; fail instead. */
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(10));
          std::_Exit(3);
        }).detach();
        od_control.no_exit = 1;
        run_state.quit_requested = 0;
        TestSocketClose(TestKitPeer());
        waitc();
        exit(run_state.quit_requested == 0 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
