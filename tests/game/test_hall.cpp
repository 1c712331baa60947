/*
** The hall of fame over a real socket session, read on the kit's model of the caller's screen:
** the local story and daily lists, the combined and single InterBBS views, every key of every
** view, and the leaderboard rows with missing, empty, malformed, long and hostile lines.
**
** The caller's keys are sent before hall() runs. A kernel hook, which the kit runs at the start
** of every key wait, records each screen the caller saw, so one session shows the whole walk.
** Each test runs in a fresh directory made current, with data/ in it.
*/
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ODScrn.h"
#include "calendar.h"
#include "doorkit.h"
#include "hall.h"
#include "gameenv.h"
#include "kitsession.h"
#include "state.h"
#include "testnet.h"

using namespace hollox;

namespace fs = std::filesystem;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(0));

const char kLocalPrompt[] = "[S] STORY  [D] DAILY  [I] INTERBBS  [C] LOBBY";
const char kBoardPrompt[] = "[A] ALL  [S] STORY  [D] DAILY  [C] RETURN";
const char kStory[] = "STORY MODE - TOP SCORES";
const char kDaily[] = "DAILY CHALLENGE - TOP SCORES";
const char kAll[] = "INTERBBS - TOP SCORES";
const char kBoardStory[] = "INTERBBS STORY - TOP SCORES";
const char kBoardDaily[] = "INTERBBS DAILY - TOP SCORES";

/* The caller's 80 x 24 screen as the kit's model holds it; cells are (attribute << 8) | char. */
struct Shot {
  std::array<uint16_t, 80 * 24> cells;
  bool operator==(const Shot &other) const { return cells == other.cells; }

  static Shot Take(void) {
    Shot shot;
    for (int row = 0; row < 24; ++row)
      for (int column = 0; column < 80; ++column)
        shot.cells[row * 80 + column] = ODSessionScreenCell(column, row);
    return shot;
  }
  /* 1-based coordinates from here on. */
  int Attr(int row, int column) const { return cells[(row - 1) * 80 + column - 1] >> 8; }
  /* The row from the column on, trailing blanks dropped. */
  std::string Text(int row, int column = 1) const {
    std::string text;
    for (int c = column; c <= 80; ++c) text += (char)(cells[(row - 1) * 80 + c - 1] & 0xFF);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
  }
  std::string Subtitle(void) const { return Text(1, 42); }
  /* A screen is finished once its key line is drawn: every view draws it last. */
  bool Finished(void) const {
    return Text(21, 3) == kLocalPrompt || Text(22, 3) == kBoardPrompt;
  }
};

std::vector<Shot> shots;

void RecordScreen(void) {
  Shot shot = Shot::Take();
  if (shots.empty() || !(shots.back() == shot)) shots.push_back(shot);
}

/* The finished screens in the order the caller saw them, one per change of title. */
std::vector<const Shot *> Walk(void) {
  std::vector<const Shot *> walk;
  for (const Shot &shot : shots) {
    if (!shot.Finished()) continue;
    if (!walk.empty() && walk.back()->Subtitle() == shot.Subtitle()) {
      walk.back() = &shot;
      continue;
    }
    walk.push_back(&shot);
  }
  return walk;
}

std::vector<std::string> Titles(const std::vector<const Shot *> &walk) {
  std::vector<std::string> titles;
  for (const Shot *shot : walk) titles.push_back(shot->Subtitle());
  return titles;
}

std::string Rank(int n, const std::string &rest) {
  char text[8];
  snprintf(text, sizeof text, "%2d. ", n);
  return "  " + std::string(text) + rest;
}

class Hall : public ::testing::Test {
protected:
  void SetUp() override {
    std::error_code ec;
    original = fs::current_path(ec);
    std::string dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(fs::create_directory(fs::path(dir) / "data", ec));
    fs::current_path(dir, ec);
    ASSERT_FALSE(ec);
    TestGameClearScreen();
    season_index = kOctober;
    strcpy(bbs_name, "Q-FEN ONLINE");
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(original, ec);
  }
  void Write(const char *path, const std::string &bytes) { ASSERT_TRUE(TestKitWriteFile(path, bytes)) << path; }
  void Remove(const char *path) {
    std::error_code ec;
    fs::remove(path, ec);
  }

  /*
  ** Plays the keys into the hall and returns the keys it left unread: a sentinel sent after it
  ** returned is read back, so a hall that left early shows its unread keys here.
  */
  std::string Visit(const std::string &keys) {
    shots.clear();
    if (TestSocketSendText(TestKitPeer(), keys) != 1) return "<send failed>";
    od_control.kernel_hook = RecordScreen;
    hall();
    od_control.kernel_hook = nullptr;
    RecordScreen();
    if (TestSocketSendText(TestKitPeer(), "#") != 1) return "<send failed>";
    std::string unread;
    for (;;) {
      char key = od_get_key(1);
      if (key == '#' || key == 0) break;
      unread += key;
    }
    return unread;
  }

  fs::path original;
};

/* "%s\t%s\t%d\t%d\t%d\n" lines of the score store. */
std::string ScoreLine(const std::string &name, int score, int stage, int mode) {
  return "20261031\t" + name + "\t" + std::to_string(score) + "\t" + std::to_string(stage) + "\t" +
         std::to_string(mode) + "\n";
}

/* "%s\t%s\t%s\n" lines as the synchroniser writes them. */
std::string BoardLine(const std::string &bbs, const std::string &player, const std::string &score) {
  return bbs + "\t" + player + "\t" + score + "\n";
}

std::string BoardOf(const char *prefix, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += BoardLine(std::string(prefix) + " BBS " + std::to_string(i), "PLAYER" + std::to_string(i),
                      std::to_string(1000 - i));
  return text;
}

/* ---- local lists ---- */

TEST_F(Hall, StoryListShowsTheBestThirteenWithNamesCutToTwenty) {
  /* 20 scores in file order 10, 20, ..., 200: the hall shows them best first. */
  std::string file;
  for (int i = 1; i <= 20; ++i) file += ScoreLine("SURVIVOR" + std::to_string(i), i * 10, 3, 0);
  file += ScoreLine("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", 1234567, 12, 0); /* 30 characters, stage 12 */
  file += "not a score line\n";
  Write("data/story.tsv", file);
  Remove("data/daily.tsv");

  EXPECT_EQ(Visit("C"), "");
  std::vector<const Shot *> walk = Walk();
  ASSERT_EQ(Titles(walk), std::vector<std::string>({kStory}));
  const Shot &s = *walk[0];
  EXPECT_EQ(s.Text(5), "   1. ABCDEFGHIJKLMNOPQRST 1234567  STAGE 12")
      << "name cut to 20; no art, so the line keeps its end";
  EXPECT_EQ(s.Attr(5, 3), 0x0E);
  EXPECT_EQ(s.Text(6), "   2. SURVIVOR20               200  STAGE 3");
  EXPECT_EQ(s.Text(17), "  13. SURVIVOR9                 90  STAGE 3");
  for (int row = 6; row <= 17; ++row) {
    EXPECT_EQ(s.Text(row).substr(0, 6), Rank(row - 4, "")) << row;
    EXPECT_EQ(s.Attr(row, 3), 0x07) << row;
  }
  for (int row = 18; row <= 20; ++row) EXPECT_EQ(s.Text(row), "") << row;
  EXPECT_EQ(s.Text(21), std::string("  ") + kLocalPrompt);
  EXPECT_EQ(s.Attr(21, 3), 0x0B);
}

TEST_F(Hall, EmptyListsShowTheirNoteAndShortListsTheirStage) {
  Remove("data/story.tsv"); /* missing: empty */
  Write("data/daily.tsv", ScoreLine("NIGHTOWL", 77, 2, 1) + ScoreLine("DUSK", 900, 8, 1) +
                              ScoreLine("EMBER", -5, 1, 1));
  EXPECT_EQ(Visit("dC"), "");
  std::vector<const Shot *> walk = Walk();
  ASSERT_EQ(Titles(walk), std::vector<std::string>({kStory, kDaily}));
  EXPECT_EQ(walk[0]->Text(7), "   No Story Mode scores recorded yet.");
  EXPECT_EQ(walk[0]->Attr(7, 4), 0x07);
  for (int row = 5; row <= 17; ++row) {
    if (row == 7) continue;
    EXPECT_EQ(walk[0]->Text(row), "") << row;
  }

  const Shot &d = *walk[1];
  EXPECT_EQ(d.Text(5), "   1. DUSK                     900  STAGE 8");
  EXPECT_EQ(d.Text(6), "   2. NIGHTOWL                  77  STAGE 2");
  EXPECT_EQ(d.Text(7), "   3. EMBER                     -5  STAGE 1");
  EXPECT_EQ(d.Attr(5, 3), 0x0E);
  EXPECT_EQ(d.Attr(6, 3), 0x07);
  EXPECT_EQ(d.Text(8), "");

  /* A daily file with no usable line counts as empty; the story list now has an entry. */
  Write("data/story.tsv", ScoreLine("LANTERN", 5, 1, 0));
  Write("data/daily.tsv", "garbage\n\n20261031\tX\tnot-a-number\t1\t1\n");
  EXPECT_EQ(Visit("Dq"), "");
  walk = Walk();
  ASSERT_EQ(Titles(walk), std::vector<std::string>({kStory, kDaily}));
  EXPECT_EQ(walk[0]->Text(5), "   1. LANTERN                    5  STAGE 1");
  EXPECT_EQ(walk[1]->Text(7), "   No Daily Challenge scores recorded yet.");
  EXPECT_EQ(walk[1]->Text(5), "");
}

/* ---- keys ---- */

TEST_F(Hall, EveryKeyOfEveryViewGoesWhereItShould) {
  Write("data/story.tsv", ScoreLine("STORYTELLER", 10, 1, 0));
  Write("data/daily.tsv", ScoreLine("DAYWALKER", 20, 1, 1));
  Write("data/interbbs-daily.tsv", BoardOf("DAILY", 2));
  Write("data/interbbs-story.tsv", BoardOf("STORY", 2));
  struct Case {
    const char *keys;
    std::vector<std::string> titles;
  } cases[] = {
      /* local list: S, D, I, and C / Q / Escape leave; other keys do nothing */
      {"C", {kStory}},
      {"c", {kStory}},
      {"Q", {kStory}},
      {"q", {kStory}},
      {"\x1b", {kStory}},
      {"x1 Z\rC", {kStory}},
      {"DSdsc", {kStory, kDaily, kStory, kDaily, kStory}},
      /* InterBBS view: S, D, A, and C / Q / Escape go back to the last local list */
      {"IcC", {kStory, kAll, kStory}},
      {"iqQ", {kStory, kAll, kStory}},
      {"i\x1b\x1b", {kStory, kAll, kStory}},
      {"diCC", {kStory, kDaily, kAll, kDaily}},
      {"IsdaQc", {kStory, kAll, kBoardStory, kBoardDaily, kAll, kStory}},
      {"IDSAcq", {kStory, kAll, kBoardDaily, kBoardStory, kAll, kStory}},
      {"Ixi1 \rCC", {kStory, kAll, kStory}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
    EXPECT_EQ(Visit(c.keys), "") << "every key is read, none after leaving";
    EXPECT_EQ(Titles(Walk()), c.titles);
  }
}

/* ---- InterBBS views ---- */

TEST_F(Hall, CombinedViewShowsSixDailyAndFiveStoryEntriesAtFullWidth) {
  Write("data/interbbs-daily.tsv", BoardOf("DAILY", 8));
  Write("data/interbbs-story.tsv", BoardOf("STORY", 7));
  EXPECT_EQ(Visit("ICC"), "");
  std::vector<const Shot *> walk = Walk();
  ASSERT_EQ(Titles(walk), std::vector<std::string>({kStory, kAll, kStory}));
  const Shot &s = *walk[1];
  EXPECT_EQ(s.Text(4), "  DAILY NIGHTMARE");
  EXPECT_EQ(s.Attr(4, 3), 0x0E);
  EXPECT_EQ(s.Text(5), "");
  /* 49 characters: the score lies past column 43, where the hall has no art to avoid */
  EXPECT_EQ(s.Text(6), "   1. DAILY BBS 1          PLAYER1              999");
  EXPECT_EQ(s.Attr(6, 3), 0x0E);
  EXPECT_EQ(s.Text(11), "   6. DAILY BBS 6          PLAYER6              994");
  for (int row = 7; row <= 11; ++row) EXPECT_EQ(s.Attr(row, 3), 0x0B) << row;
  EXPECT_EQ(s.Text(12), "") << "at most 6 daily entries";
  EXPECT_EQ(s.Text(13), "  STORY MODE");
  EXPECT_EQ(s.Attr(13, 3), 0x0E);
  EXPECT_EQ(s.Text(15), "   1. STORY BBS 1          PLAYER1              999");
  EXPECT_EQ(s.Attr(15, 3), 0x0E);
  EXPECT_EQ(s.Text(19), "   5. STORY BBS 5          PLAYER5              995");
  EXPECT_EQ(s.Attr(19, 3), 0x0B);
  EXPECT_EQ(s.Text(20), "") << "at most 5 story entries";
  EXPECT_EQ(s.Text(21), "");
  EXPECT_EQ(s.Text(22), std::string("  ") + kBoardPrompt);
  EXPECT_EQ(s.Attr(22, 3), 0x0B);
}

TEST_F(Hall, SingleViewsShowFourteenEntriesAndKeepThePrompt) {
  Write("data/interbbs-daily.tsv", BoardOf("DAILY", 16));
  Write("data/interbbs-story.tsv", BoardOf("STORY", 15));
  EXPECT_EQ(Visit("ISDCC"), "");
  std::vector<const Shot *> walk = Walk();
  ASSERT_EQ(Titles(walk), std::vector<std::string>({kStory, kAll, kBoardStory, kBoardDaily, kStory}));
  struct View {
    const Shot *shot;
    const char *prefix;
  } views[] = {{walk[2], "STORY"}, {walk[3], "DAILY"}};
  for (const View &v : views) {
    SCOPED_TRACE(v.prefix);
    const Shot &s = *v.shot;
    EXPECT_EQ(s.Text(4), "");
    for (int n = 1; n <= 14; ++n) {
      std::string bbs = std::string(v.prefix) + " BBS " + std::to_string(n);
      std::string player = "PLAYER" + std::to_string(n);
      char expected[96];
      snprintf(expected, sizeof expected, "%-20s %-15s %8d", bbs.c_str(), player.c_str(), 1000 - n);
      EXPECT_EQ(s.Text(4 + n), Rank(n, expected)) << "row " << 4 + n;
      EXPECT_EQ(s.Attr(4 + n, 3), n == 1 ? 0x0E : 0x0B) << "row " << 4 + n;
    }
    for (int row = 19; row <= 21; ++row) EXPECT_EQ(s.Text(row), "") << row;
    EXPECT_EQ(s.Text(22), std::string("  ") + kBoardPrompt);
  }
}

TEST_F(Hall, MissingLeaderboardsAreNotSynchronizedYet) {
  Remove("data/interbbs-daily.tsv");
  Remove("data/interbbs-story.tsv");
  EXPECT_EQ(Visit("IsdCC"), "");
  std::vector<const Shot *> walk = Walk();
  ASSERT_EQ(Titles(walk), std::vector<std::string>({kStory, kAll, kBoardStory, kBoardDaily, kStory}));
  EXPECT_EQ(walk[1]->Text(6), "  Leaderboard not synchronized yet.");
  EXPECT_EQ(walk[1]->Attr(6, 3), 0x0C);
  EXPECT_EQ(walk[1]->Text(15), "  Leaderboard not synchronized yet.");
  EXPECT_EQ(walk[1]->Attr(15, 3), 0x0C);
  EXPECT_EQ(walk[2]->Text(5), "  Leaderboard not synchronized yet.");
  EXPECT_EQ(walk[3]->Text(5), "  Leaderboard not synchronized yet.");
  EXPECT_EQ(walk[3]->Text(6), "");
}

/* ---- leaderboard rows ---- */

/* The text with blanks after it up to size characters. */
std::string Pad(const std::string &text, size_t size) { return text + std::string(size - text.size(), ' '); }

TEST_F(Hall, LeaderboardRowsSkipUnusableLinesCutNamesAndFilterBytes) {
  const std::string k32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  const std::string k192(192, 'L');
  struct Case {
    const char *name;
    std::string file; /* "<missing>" leaves no file */
    int maximum;
    std::vector<std::pair<std::string, int>> rows; /* from row 8 on, text and attribute */
  } cases[] = {
      {"missing file", "<missing>", 5, {{"  Leaderboard not synchronized yet.", 0x0C}}},
      {"an empty leaderboard as the synchroniser stores it", "\n", 5,
       {{"  No scores in this category yet.", 0x0C}}},
      {"only malformed lines", "two\tfields\n\tno bbs\t5\nB\t\t5\nB\tP\tscore\nB\tP\t\n" + k192 + "\t5\n", 5,
       {{"  No scores in this category yet.", 0x0C}}},
      {"malformed lines take no rank", "junk\nB\tP\tx\nGOOD BBS\tGOOD\t42\nNEXT\tTWO\t7\n", 5,
       {{Rank(1, "GOOD BBS             GOOD                  42"), 0x0E},
        {Rank(2, "NEXT                 TWO                    7"), 0x0B}}},
      {"lines longer than 191 characters are skipped",
       Pad("DROP\tP\t1", 192) + "\n" + Pad("KEPT\tP\t2", 191) + "\n" + Pad("GONE\tP\t3", 400) + "\n", 5,
       {{Rank(1, "KEPT                 P                      2"), 0x0E}}},
      {"names cut to 20 and 15", BoardLine(k32, k32, "123456789"), 5,
       {{Rank(1, "ABCDEFGHIJKLMNOPQRST ABCDEFGHIJKLMNO 123456789"), 0x0E}}},
      {"carriage returns and a last line without its line feed",
       "ONE\tP1\t3\r\nTWO\tP2\t-2\r\nTHREE\tP3\t1", 5,
       {{Rank(1, "ONE                  P1                     3"), 0x0E},
        {Rank(2, "TWO                  P2                    -2"), 0x0B},
        {Rank(3, "THREE                P3                     1"), 0x0B}}},
      {"a score beyond the range of int is unusable", "HUGE\tP\t99999999999\nSMALL\tP\t1\n", 5,
       {{Rank(1, "SMALL                P                      1"), 0x0E}}},
      {"stops after the maximum", BoardOf("X", 4), 2,
       {{Rank(1, "X BBS 1              PLAYER1              999"), 0x0E},
        {Rank(2, "X BBS 2              PLAYER2              998"), 0x0B}}},
      {"control and 8-bit bytes never reach the terminal",
       BoardLine("EVIL\x1b]0;OWNED\x07 BBS", "P\x9b" "2J\x7f\x01", "5"), 5,
       {{Rank(1, "EVIL?]0;OWNED? BBS   P?2J??                 5"), 0x0E}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file == "<missing>")
      Remove("data/board.tsv");
    else
      Write("data/board.tsv", c.file);
    od_clr_scr();
    TestKitDiscard();
    interbbs_rows("data/board.tsv", 8, c.maximum);
    std::string sent = TestKitRead();
    Shot s = Shot::Take();
    for (int i = 0; i < (int)c.rows.size(); ++i) {
      EXPECT_EQ(s.Text(8 + i), c.rows[i].first) << "row " << 8 + i;
      EXPECT_EQ(s.Attr(8 + i, 3), c.rows[i].second) << "row " << 8 + i;
    }
    for (int row = 1; row <= 24; ++row) {
      if (row >= 8 && row < 8 + (int)c.rows.size()) continue;
      EXPECT_EQ(s.Text(row), "") << "row " << row;
    }
    for (unsigned char byte : sent) {
      bool escape = byte == 0x1b; /* the kit's own colour and cursor sequences */
      EXPECT_TRUE(escape || (byte >= 32 && byte <= 126)) << "byte " << (int)byte << " was sent";
    }
    EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  }
}

} // namespace
