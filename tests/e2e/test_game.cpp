/*
** The game as a caller sees it: every case is a real HOLLOX process started for one caller, the
** way a BBS starts it (mostly through the local host), in a game directory of its own. The test
** is the caller on a TCP connection and reads the door's bytes through an 80x25 terminal, then
** checks texts, their places and their colours, the tunes played, the files left behind and the
** error level the BBS gets back.
**
** The door's clock is set with libfaketime, so the month and the day on screen are known.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "doorproc.h"
#include "gamevisit.h"
#include "hostrun.h"
#include "vtscreen.h"

namespace fs = std::filesystem;

namespace {

const char kJanuary[] = "2027-01-15 12:00:00";
const char kMidOctober[] = "2026-10-15 12:00:00";

/* The kit names a DOOR32.SYS caller "<record>:<name>"; the game keys the profile on it (FNV-1a). */
std::string ProfileFileFor(const std::string &name) {
  std::string identity = std::to_string(kGameUserNumber) + ":" + name;
  uint64_t nHash = 0xcbf29ce484222325ull;
  for (unsigned char ch : identity) {
    nHash ^= ch;
    nHash *= 0x100000001b3ull;
  }
  char sz[64];
  snprintf(sz, sizeof sz, "data/profile-%016llx.tsv", (unsigned long long)nHash);
  return sz;
}

class Game : public GameVisit {
protected:
  void VisitDuringMaintenance();
  /* text at (row, column), every visible character in colour on black. */
  void ExpectText(int row, int column, const std::string &text, int colour) {
    int n = Utf8Length(text);
    EXPECT_EQ(VtScreenText(screen, row, column, n), text) << "row " << row << "\n" << VtScreenDump(screen);
    for (int c = column; c < column + n; ++c) {
      tVtCell cell = VtScreenCell(screen, row, c);
      if (cell.ch == ' ') continue;
      int shown = VtScreenColour(screen, row, c);
      if (shown == colour && cell.background == 0) continue;
      ADD_FAILURE() << "\"" << text << "\" at row " << row << ": column " << c << " is colour " << shown
                    << " on " << cell.background << ", not " << colour << " on 0";
      return;
    }
  }

  /* A handle drawn one colour a character. */
  void ExpectHandle(int row, int column, const std::string &text, const std::vector<int> &colours) {
    EXPECT_EQ(VtScreenText(screen, row, column, -1), text) << VtScreenDump(screen);
    for (size_t i = 0; i < colours.size(); ++i)
      EXPECT_EQ(VtScreenColour(screen, row, column + (int)i), colours[i]) << "handle character " << i;
  }

  /* The two header rows: the game's title, the subtitle, the decoration around the BBS name. */
  void ExpectHeader(const std::string &title, const std::string &subtitle, const std::string &bbs) {
    ExpectText(1, 2, title, 11);
    ExpectText(1, 42, subtitle, 14);
    ExpectText(2, 2, "░▒▓████▓▒░", 8);
    ExpectText(2, 15, bbs, 8);
    ExpectText(2, (int)bbs.size() + 17, "░▒▓████▓▒░", 8);
  }

  /* Each case of a table starts as a caller the game has never seen. */
  void ForgetSurvivors() {
    std::error_code error;
    fs::remove_all(game + "/data", error);
  }

  /* The profile files in the game's data directory (temporary ones included). */
  std::vector<std::string> ProfileFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(game + "/data", error)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("profile-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  /* Answers the music question with musicKey and makes a survivor; the class key is sent last. */
  void MakeSurvivor(const char *musicKey, const std::string &handle, const char *genderKey,
                    const char *classKey) {
    ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs))
        << VtScreenDump(screen);
    std::string line = handle + "\r";
    ASSERT_NO_FATAL_FAILURE(Walk({{musicKey, 17, 3, ">"},
                                  {line.c_str(), 13, 3, "[Y] YES, KEEP IT"},
                                  {"y", 6, 3, "CHOOSE M / F"},
                                  {genderKey, 13, 3, "[5] MEDIUM"},
                                  {classKey, 0, 0, ""}}));
  }
};

/* ---- the ANSI music question ---- */

TEST_F(Game, MusicQuestionPlaysTheScaleOnTAndGoesOnWithY) {
  FILE *pConfig = fopen((game + "/hollox.json").c_str(), "w");
  ASSERT_NE(pConfig, nullptr);
  fputs("{\n  \"bbs_name\": \"CALENVALE TEST BBS\",\n  \"score_sharing\": { \"enabled\": false }\n}\n",
        pConfig);
  fclose(pConfig);
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs))
      << VtScreenDump(screen);
  ExpectHeader("HOLLOX - CALENVALE", "SYNCTERM ANSI MUSIC", "CALENVALE TEST BBS");
  ExpectText(5, 3, "HOLLOX CAN PLAY ANSI MUSIC NOTES.", 14);
  ExpectText(7, 3, "[T] TEST MELODY", 11);
  ExpectText(9, 3, "[Y] ENABLE SOUND  [N] SILENT", 11);
  ExpectText(12, 3, "Requires ANSI music-capable terminal.", 7);
  ExpectText(14, 3, "SyncTERM: enable ANSI music in setup.", 8);
  EXPECT_TRUE(VtScreenTunes(screen).empty());

  Send("xT");
  ASSERT_TRUE(WaitText(19, 3, "Did you hear the scale? Choose Y/N.")) << VtScreenDump(screen);
  ExpectText(19, 3, "Did you hear the scale? Choose Y/N.", 14);
  EXPECT_NE(VtScreenRaw(screen).find("\x1b[|MFT150O4L8CDEFGAB>C\x0e\x0f"), std::string::npos);
  /* Each T plays the scale again; the question still wants Y or N. */
  Send("t");
  long long nEnd = GameNowMs() + kGameWaitMs;
  while (VtScreenTunes(screen).size() < 2 && !closed && GameNowMs() < nEnd) ReadSome(100);
  EXPECT_EQ(VtScreenTunes(screen), (std::vector<std::string>{"MFT150O4L8CDEFGAB>C", "MFT150O4L8CDEFGAB>C"}));
  ExpectText(1, 42, "SYNCTERM ANSI MUSIC", 14);

  Send("Y");
  EXPECT_TRUE(WaitText(1, 42, "CHOOSE YOUR SURVIVOR")) << VtScreenDump(screen);
}

TEST_F(Game, MusicQuestionGoesOnSilentlyWithN) {
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs))
      << VtScreenDump(screen);
  ExpectHeader("HOLLOX - CALENVALE", "SYNCTERM ANSI MUSIC", "Q-FEN ONLINE");
  Send("n");
  ASSERT_TRUE(WaitText(1, 42, "CHOOSE YOUR SURVIVOR")) << VtScreenDump(screen);
  EXPECT_TRUE(VtScreenTunes(screen).empty());
}

/* ---- survivor profiles ---- */

TEST_F(Game, NewCallerCreatesTheExampleSurvivor) {
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs))
      << VtScreenDump(screen);
  Send("N");
  ASSERT_TRUE(WaitText(17, 3, ">")) << VtScreenDump(screen);
  ExpectHeader("HOLLOX - CALENVALE", "CHOOSE YOUR SURVIVOR", "Q-FEN ONLINE");
  ExpectText(4, 3, "PIPE COLOR KEY - TYPE CODES", 14);
  ExpectText(5, 3, "INTO YOUR HANDLE:", 14);
  for (int n = 1; n <= 15; ++n) {
    char code[8];
    snprintf(code, sizeof code, "|%02d", n);
    ExpectText((n - 1) / 5 * 2 + 6, (n - 1) % 5 * 8 + 3, code, n);
  }
  ExpectText(13, 3, "Up to 24 visible characters; color codes", 7);
  ExpectText(15, 3, "Example: |04Sti|01ng|04Ray", 11);
  ExpectText(17, 3, ">", 11);
  int row = 0, column = 0;
  VtScreenCursor(screen, &row, &column);
  EXPECT_EQ(row, 17);
  EXPECT_EQ(column, 5);

  /* The caller types the example as shown, with one slip corrected. */
  const std::string example = VtScreenText(screen, 15, 12);
  ASSERT_EQ(example, "|04Sti|01ng|04Ray");
  ASSERT_NO_FATAL_FAILURE(
      Walk({{"\x7f", 17, 3, "> "},
            {(example.substr(0, example.size() - 1) + "x").c_str(), 17, 5, "|04Sti|01ng|04Rax"}}));
  ASSERT_NO_FATAL_FAILURE(Walk(
      {{"\b", 17, 5, "|04Sti|01ng|04Ra "}, {"y", 17, 5, "|04Sti|01ng|04Ray"}, {"\r", 13, 3, "[Y] YES"}}));
  /* Only the one real slip was rubbed out; the backspace on the empty line sent nothing. */
  const std::string &raw = VtScreenRaw(screen);
  EXPECT_EQ(raw.find("\b \b"), raw.rfind("\b \b"));
  EXPECT_NE(raw.find("\b \b"), std::string::npos);
  ExpectHeader("HOLLOX - CALENVALE", "HANDLE PREVIEW", "Q-FEN ONLINE");
  ExpectText(6, 3, "YOUR NAME WILL LOOK LIKE THIS:", 14);
  ExpectHandle(9, 5, "StingRay", {4, 4, 4, 1, 1, 4, 4, 4});
  ExpectText(13, 3, "[Y] YES, KEEP IT    [N] CHANGE IT", 11);

  /* N goes back to the entry screen; the second try is kept. */
  ASSERT_NO_FATAL_FAILURE(Walk({{"q", 13, 3, "[Y] YES"},
                                {"n", 17, 3, ">"},
                                {(example + "\r").c_str(), 13, 3, "[Y] YES"},
                                {"Y", 6, 3, "CHOOSE"}}));
  ExpectHeader("HOLLOX - CALENVALE", "SURVIVOR IDENTITY", "Q-FEN ONLINE");
  ExpectText(6, 3, "CHOOSE M / F (COSMETIC ONLY)", 14);

  ASSERT_NO_FATAL_FAILURE(Walk({{"x", 6, 3, "CHOOSE M / F"}, {"f", 13, 3, "[5]"}}));
  ExpectHeader("HOLLOX - CALENVALE", "CHOOSE YOUR CLASS", "Q-FEN ONLINE");
  /* January's words: the bonuses are on strike, health and tokens */
  ExpectText(5, 3, "[1] CARVER     +4 strike damage", 11);
  ExpectText(7, 3, "[2] WARDEN     +20 starting health", 10);
  ExpectText(9, 3, "[3] ALCHEMIST  +12 starting tokens", 14);
  ExpectText(11, 3, "[4] SCOUT      +15 starting stamina", 13);
  ExpectText(13, 3, "[5] MEDIUM     +1 starting clue", 15);

  ASSERT_NO_FATAL_FAILURE(Walk({{"6", 13, 3, "[5]"}, {"5", 19, 3, "January 15, 2027"}}));
  ExpectText(1, 42, "THE FROZEN MIDNIGHT", 14);
  EXPECT_EQ(TestReadFile(game + "/" + ProfileFileFor(kGameCallerName)), "|04Sti|01ng|04Ray\t1\t4\n");
  EXPECT_EQ(ProfileFiles().size(), 1u);
  Send("Q");
  EXPECT_TRUE(ReadToClose());
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

TEST_F(Game, ReturningCallerIsOfferedTheSameSurvivor) {
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_NO_FATAL_FAILURE(MakeSurvivor("N", "|04Sti|01ng|04Ray", "F", "5"));
  ASSERT_TRUE(WaitText(19, 3, "January 15, 2027")) << VtScreenDump(screen);
  Send("Q");
  ASSERT_EQ(ErrorLevel(), 0) << host.output;
  const std::string profile = game + "/" + ProfileFileFor(kGameCallerName);
  const std::string saved = TestReadFile(profile);
  ASSERT_EQ(saved, "|04Sti|01ng|04Ray\t1\t4\n");
  std::error_code error;
  const auto savedTime = fs::last_write_time(profile, error);

  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM", kGameFirstScreenMs)) << VtScreenDump(screen);
  ASSERT_NO_FATAL_FAILURE(Walk({{"N", 13, 3, "[N] CREATE A NEW SURVIVOR"}}));
  ExpectHeader("HOLLOX - CALENVALE", "WELCOME BACK", "Q-FEN ONLINE");
  ExpectText(5, 3, "YOUR SURVIVOR PROFILE WAS FOUND:", 14);
  ExpectHandle(8, 4, "StingRay", {4, 4, 4, 1, 1, 4, 4, 4});
  ExpectText(11, 3, "[C] CONTINUE WITH THIS SURVIVOR", 11);
  ExpectText(13, 3, "[N] CREATE A NEW SURVIVOR", 7);
  /* C keeps the survivor and goes straight to the lobby, leaving the file alone. */
  ASSERT_NO_FATAL_FAILURE(Walk({{"c", 19, 3, "January 15, 2027"}}));
  EXPECT_EQ(TestReadFile(profile), saved);
  EXPECT_EQ(fs::last_write_time(profile, error), savedTime);
  Send("Q");
  EXPECT_EQ(ErrorLevel(), 0) << host.output;

  /* Another caller has no survivor yet. */
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary, "John Roe"));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM", kGameFirstScreenMs)) << VtScreenDump(screen);
  ASSERT_NO_FATAL_FAILURE(Walk({{"N", 17, 3, ">"}}));
  ExpectText(1, 42, "CHOOSE YOUR SURVIVOR", 14);
}

/* ---- the lobby ---- */

struct tMonthCase {
  const char *when, *title, *month, *goal1, *goal2, *dateLine, *dateRest;
};

TEST_F(Game, LobbyOfARegularMonth) {
  const tMonthCase cases[] = {
      {kJanuary, "THE FROZEN MIDNIGHT", "January", "Rebuild the clock and thaw the town.", "",
       "January 15, 2027 UTC - NEW MONTH, NEW STORY", ""},
      /* A goal wider than the text column wraps; a leap day is a day like any other. The date line
      ** of a long month name wraps too, so it stays left of the picture (by column 45). */
      {"2028-02-29 23:00:00", "THE HEARTBREAK ENGINE", "February", "Return the letters before the final",
       "dance.", "February 29, 2028 UTC - NEW MONTH, NEW", "STORY"},
  };
  for (const tMonthCase &month : cases) {
    SCOPED_TRACE(month.when);
    ForgetSurvivors();
    ASSERT_NO_FATAL_FAILURE(Visit(month.when));
    ASSERT_NO_FATAL_FAILURE(MakeSurvivor("N", "", "M", "1"));
    ASSERT_TRUE(WaitText(19, 3, month.dateLine)) << VtScreenDump(screen);
    ExpectHeader("HOLLOX - CALENVALE", month.title, "Q-FEN ONLINE");
    ExpectText(5, 3, month.month, 14);
    EXPECT_EQ(VtScreenText(screen, 5, 3, 41),
              std::string(month.month) + std::string(41 - strlen(month.month), ' '));
    ExpectText(7, 3, month.goal1, 7);
    EXPECT_EQ(VtScreenText(screen, 8, 3, 41).find_first_not_of(' '),
              month.goal2[0] ? (size_t)0 : std::string::npos);
    if (month.goal2[0]) ExpectText(8, 3, month.goal2, 7);
    ExpectText(11, 3, "[S] STORY - 8 MONTHLY STAGES", 11);
    ExpectText(13, 3, "[D] DAILY - ONE DATED CHALLENGE", 14);
    ExpectText(15, 3, "[H] HALL OF FAME (STORY / DAILY)", 10);
    ExpectText(17, 3, "[Q] RETURN TO BBS", 7);
    ExpectText(19, 3, month.dateLine, 14);
    EXPECT_EQ(VtScreenText(screen, 20, 3, 43), month.dateRest + std::string(43 - strlen(month.dateRest), ' '));
    EXPECT_EQ(VtScreenText(screen, 21, 1, 44).find_first_not_of(' '), std::string::npos); /* chat is off */
    /* The month picture stands in the art panel. */
    int nArtCells = 0;
    for (int r = 4; r <= 22; ++r)
      nArtCells += VtScreenText(screen, r, 47, 34).find_first_not_of(' ') != std::string::npos;
    EXPECT_GT(nArtCells, 4) << VtScreenDump(screen);
    Send("Q");
    EXPECT_EQ(ErrorLevel(), 0) << host.output;
  }
}

/* The art panel's characters and colours, to tell two pictures apart. */
static std::string ArtPanel(const tVtScreen *pScreen) {
  std::string panel;
  for (int r = 4; r <= 22; ++r) {
    for (int c = 47; c <= 80; ++c) {
      tVtCell cell = VtScreenCell(pScreen, r, c);
      panel += std::to_string(cell.ch) + "/" + std::to_string(VtScreenColour(pScreen, r, c)) + "/" +
               std::to_string(cell.background) + " ";
    }
  }
  return panel;
}

TEST_F(Game, OctoberLobbyTheDayBeforeAndOnHalloween) {
  const struct {
    const char *when, *dateLine;
  } days[] = {
      {"2026-10-30 12:00:00", "October 30, 2026 UTC - NEW MONTH, NEW STORY"},
      {"2026-10-31 12:00:00", "HALLOWEEN: FINAL BOSS, EXTRA DAMAGE!"},
  };
  std::vector<std::string> art;
  for (const auto &day : days) {
    SCOPED_TRACE(day.when);
    ForgetSurvivors();
    ASSERT_NO_FATAL_FAILURE(Visit(day.when));
    ASSERT_TRUE(WaitText(14, 3, "SyncTERM", kGameFirstScreenMs)) << VtScreenDump(screen);
    ASSERT_NO_FATAL_FAILURE(Walk({{"N", 17, 3, ">"},
                                  {"|12Jack\r", 13, 3, "[Y] YES"},
                                  {"Y", 6, 3, "CHOOSE"},
                                  {"M", 13, 3, "[5]"},
                                  {"2", 13, 3, "[W] WATCH THE 60-SECOND OPENING"}}));
    ExpectHeader("HARVESTWRATH", "THE NIGHT IT BEGAN", "Q-FEN ONLINE");
    ExpectText(6, 3, "WELCOME TO THE HARVEST, SURVIVOR.", 14);
    ExpectHandle(8, 3, "Jack", {12, 12, 12, 12});
    ExpectText(11, 3, "[G] GO STRAIGHT TO THE LOBBY", 11);
    ExpectText(13, 3, "[W] WATCH THE 60-SECOND OPENING", 14);

    ASSERT_NO_FATAL_FAILURE(Walk({{"x", 13, 3, "[W] WATCH"}, {"g", 19, 3, day.dateLine}}));
    ExpectHeader("HARVESTWRATH", "A HALLOWEEN NIGHTMARE", "Q-FEN ONLINE");
    ExpectText(5, 3, "THE HARVEST HAS TEETH.", 14);
    ExpectText(7, 3, "You brought home a pumpkin. Something", 7);
    ExpectText(8, 3, "else came home with you.", 7);
    ExpectText(11, 3, "[S] STORY - 8 MONTHLY STAGES", 11);
    ExpectText(17, 3, "[Q] RETURN TO BBS", 7);
    ExpectText(19, 3, day.dateLine, 14);
    EXPECT_EQ(VtScreenRaw(screen).find("THE PUMPKIN STAND"), std::string::npos) << "G must skip the opening";
    art.push_back(ArtPanel(screen));
    Send("Q");
    EXPECT_EQ(ErrorLevel(), 0) << host.output;
  }
  ASSERT_EQ(art.size(), 2u);
  EXPECT_NE(art[0], art[1]) << "Halloween night shows the other picture of the creature";
}

/* ---- the October opening ---- */

TEST_F(Game, OctoberOpeningSkipsOnTwoQs) {
  ASSERT_NO_FATAL_FAILURE(Visit(kMidOctober));
  ASSERT_NO_FATAL_FAILURE(MakeSurvivor("Y", "", "M", "1"));
  ASSERT_TRUE(WaitText(13, 3, "[W] WATCH THE 60-SECOND OPENING")) << VtScreenDump(screen);
  ASSERT_NO_FATAL_FAILURE(Walk({{"W", 19, 3, "Q TWICE: SKIP TO GAME LOBBY"}}));
  long long nSceneShown = GameNowMs();
  ExpectHeader("HARVESTWRATH", "THE PUMPKIN STAND", "Q-FEN ONLINE");
  ExpectText(8, 3, "OCTOBER. THE LAST LIGHT OF THE HARVEST.", 14);
  ExpectText(19, 3, "Q TWICE: SKIP TO GAME LOBBY", 8);
  EXPECT_EQ(VtScreenTunes(screen), std::vector<std::string>{"MFT120O3L8C.E.G.C"});

  Send("q");
  Send("Q");
  ASSERT_TRUE(WaitText(19, 3, "October 15, 2026 UTC - NEW MONTH, NEW STORY")) << VtScreenDump(screen);
  /* A scene lasts six seconds; the skip must not have waited for one to end. */
  EXPECT_LT(GameNowMs() - nSceneShown, 4000);
  EXPECT_EQ(VtScreenRaw(screen).find("A ROADSIDE FARM STAND"), std::string::npos);
  ExpectText(1, 42, "A HALLOWEEN NIGHTMARE", 14);
  Send("Q");
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

TEST_F(Game, OctoberOpeningQSpaceQDoesNotSkipButTheCountCarriesOver) {
  ASSERT_NO_FATAL_FAILURE(Visit(kMidOctober));
  ASSERT_NO_FATAL_FAILURE(MakeSurvivor("N", "", "M", "1"));
  ASSERT_TRUE(WaitText(13, 3, "[W] WATCH THE 60-SECOND OPENING")) << VtScreenDump(screen);
  ASSERT_NO_FATAL_FAILURE(Walk({{"w", 8, 3, "OCTOBER. THE LAST LIGHT"}}));
  Send("Q Q");
  /* The space reset the count: the opening goes on to its second scene. */
  ASSERT_TRUE(WaitText(8, 3, "A ROADSIDE FARM STAND. ONE PERFECT")) << VtScreenDump(screen);
  ExpectText(9, 3, "PUMPKIN.", 14);
  ExpectText(1, 42, "THE PUMPKIN STAND", 14);
  EXPECT_EQ(VtScreenRaw(screen).find("[S] STORY"), std::string::npos);
  EXPECT_TRUE(VtScreenTunes(screen).empty()) << "a silent caller gets no tune";
  /* The last Q still counts in the new scene: one more skips. */
  long long nSent = GameNowMs();
  Send("q");
  ASSERT_TRUE(WaitText(19, 3, "October 15, 2026 UTC")) << VtScreenDump(screen);
  EXPECT_LT(GameNowMs() - nSent, 4000);
  Send("Q");
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

/* ---- how a visit ends ---- */

TEST_F(Game, LobbyQuitEndsWithErrorLevelZero) {
  for (const char *key : {"Q", "q", "\x1b"}) {
    SCOPED_TRACE(key[0] == 27 ? "Escape" : key);
    ForgetSurvivors();
    ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
    ASSERT_NO_FATAL_FAILURE(MakeSurvivor("N", "", "M", "1"));
    ASSERT_TRUE(WaitText(19, 3, "January 15, 2027")) << VtScreenDump(screen);
    if (key[0] == 'Q') {
      /* Any other key only draws the lobby again. */
      Send("x");
      long long nEnd = GameNowMs() + kGameWaitMs;
      auto count = [&] {
        const std::string &raw = VtScreenRaw(screen);
        int n = 0;
        for (size_t at = raw.find("[S] STORY"); at != std::string::npos; at = raw.find("[S] STORY", at + 1))
          ++n;
        return n;
      };
      while (count() < 2 && !closed && GameNowMs() < nEnd) ReadSome(100);
      EXPECT_EQ(count(), 2);
      EXPECT_FALSE(closed);
    }
    Send(key);
    EXPECT_TRUE(ReadToClose());
    EXPECT_EQ(ErrorLevel(), 0) << host.output;
  }
}

/* A maintenance marker in the game directory, then a visit the game turns away at once. */
void Game::VisitDuringMaintenance() {
  FILE *pMarker = fopen((game + "/.hollox-maintenance").c_str(), "w");
  ASSERT_NE(pMarker, nullptr);
  fclose(pMarker);
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  EXPECT_TRUE(ReadToClose());
  EXPECT_EQ(VtScreenText(screen, 1, 1), "HOLLOX is being updated. Please return shortly.")
      << VtScreenDump(screen);
}

TEST_F(Game, MaintenanceMarkerSendsTheCallerBack) {
  ASSERT_NO_FATAL_FAILURE(VisitDuringMaintenance());
  for (int r = 2; r <= kVtRows; ++r) EXPECT_EQ(VtScreenText(screen, r, 1), "") << VtScreenDump(screen);
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
  EXPECT_TRUE(ProfileFiles().empty());
}

/* A door that cannot start tells the BBS so: a level of its own, the reason on standard error. */
TEST_F(Game, NoDropFileEndsWithTheStartUpErrorLevelAndSaysWhy) {
  const std::string empty = dir + "/no-drop-file-here";
  std::error_code error;
  fs::create_directories(empty, error);
  ASSERT_FALSE(error) << error.message();
  std::string output;
  EXPECT_EQ(TestRunProgram({game + "/HOLLOX", "-D", empty}, &output, kGameWaitMs), 6) << output;
  EXPECT_NE(output.find("HOLLOX - Calenvale: Unable to read door information (drop) file.\n"
                        "Use the -HELP command line option for help, or -LOCAL for local mode."),
            std::string::npos)
      << output;
  EXPECT_TRUE(ProfileFiles().empty());
}

/* One binary shared by several BBSes through links: each keeps its data beside its own link. */
TEST_F(Game, AGameStartedThroughALinkKeepsItsDataBesideTheLink) {
  const std::string shared = dir + "/shared";
  std::error_code error;
  fs::create_directories(shared, error);
  ASSERT_FALSE(error) << error.message();
  fs::rename(game + "/HOLLOX", shared + "/HOLLOX", error);
  ASSERT_FALSE(error) << error.message();
  fs::create_symlink(shared + "/HOLLOX", game + "/HOLLOX", error);
  ASSERT_FALSE(error) << error.message();
  /* The marker beside the link is seen only by a game that runs in the link's directory. */
  ASSERT_NO_FATAL_FAILURE(VisitDuringMaintenance());
  EXPECT_TRUE(fs::is_directory(game + "/data"));
  EXPECT_FALSE(fs::exists(shared + "/data"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

TEST_F(Game, CallerWithoutIdentityIsRefused) {
  /*
  ** DOOR32.SYS always gives the kit an identity (the record number and a colon), so the drop file
  ** here is a DORINFO1.DEF with blank names, and the socket comes on the command line.
  */
  screen = VtScreenNew();
  int hDoor = -1;
  ASSERT_TRUE(DoorConnectionPair(&caller, &hDoor));
  const std::string dropFile = dir + "/DORINFO1.DEF";
  FILE *pDrop = fopen(dropFile.c_str(), "wb");
  ASSERT_NE(pDrop, nullptr);
  fputs("TEST BBS\r\nSYS\r\nOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n\r\n\r\nNowhere\r\n1\r\n10\r\n60\r\n",
        pDrop);
  fclose(pDrop);
  std::vector<std::string> args = ClockedGame(kJanuary);
  args.insert(args.end(), {"-D", dropFile, "-SOCKET", std::to_string(hDoor)});
  door = DoorStart(args, dir, hDoor);
  ASSERT_GT(door, 0);

  ASSERT_TRUE(WaitText(23, 4, "[C] CONTINUE     [Q] RETURN TO BBS", kGameFirstScreenMs)) << VtScreenDump(screen);
  ExpectHeader("HOLLOX - CALENVALE", "BBS CALLER ID REQUIRED", "Q-FEN ONLINE");
  ExpectText(7, 3, "No caller identity in BBS drop file.", 12);
  ExpectText(9, 3, "Check drop file and DoorKit setup.", 14);
  ExpectText(23, 4, "[C] CONTINUE     [Q] RETURN TO BBS", 7);
  Send("C");
  EXPECT_TRUE(ReadToClose());
  int nCode = -1;
  EXPECT_TRUE(DoorWaitExit(door, kGameWaitMs, &nCode));
  door = 0;
  EXPECT_EQ(nCode, 1);
  EXPECT_TRUE(ProfileFiles().empty());
}

TEST_F(Game, HangUpDuringTheProfileFlowSavesNothing) {
  const std::string example = "|04Sti|01ng|04Ray";
  const struct {
    const char *where;
    bool returning; /* the caller already has a survivor, and starts a new one */
    std::vector<tStep> steps;
  } cases[] = {
      {"typing the handle", false, {{"N", 17, 3, ">"}, {"|04Sti", 17, 5, "|04Sti"}}},
      {"at the preview", false, {{"N", 17, 3, ">"}, {"|04Sti|01ng\r", 13, 3, "[Y] YES"}}},
      {"choosing M or F", false, {{"N", 17, 3, ">"}, {"Ray\r", 13, 3, "[Y] YES"}, {"Y", 6, 3, "CHOOSE M"}}},
      {"choosing the class",
       false,
       {{"N", 17, 3, ">"}, {"Ray\r", 13, 3, "[Y] YES"}, {"Y", 6, 3, "CHOOSE M"}, {"F", 13, 3, "[5]"}}},
      {"replacing a survivor",
       true,
       {{"N", 13, 3, "[N] CREATE"}, {"N", 17, 3, ">"}, {"Ray\r", 13, 3, "[Y] YES"}, {"Y", 6, 3, "CHOOSE M"}}},
  };
  const std::string profile = game + "/" + ProfileFileFor(kGameCallerName);
  const std::string kept = example + "\t1\t4\n";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.where);
    ForgetSurvivors();
    std::error_code error;
    if (c.returning) {
      fs::create_directories(game + "/data", error);
      FILE *pFile = fopen(profile.c_str(), "wb");
      ASSERT_NE(pFile, nullptr);
      fputs(kept.c_str(), pFile);
      fclose(pFile);
    }
    ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
    ASSERT_TRUE(WaitText(14, 3, "SyncTERM", kGameFirstScreenMs)) << VtScreenDump(screen);
    ASSERT_NO_FATAL_FAILURE(Walk(c.steps));
    CallerHangUp(caller);
    caller = -1;
    EXPECT_EQ(ErrorLevel(), 1) << host.output;
    if (c.returning) {
      EXPECT_EQ(TestReadFile(profile), kept);
      EXPECT_EQ(ProfileFiles().size(), 1u);
    } else {
      EXPECT_TRUE(ProfileFiles().empty());
    }
  }
}

/* A hang-up in the lobby saves nothing, also after a story run the caller quit. */
TEST_F(Game, HangUpInTheLobbySavesNothing) {
  for (bool bAfterAQuitRun : {false, true}) {
    SCOPED_TRACE(bAfterAQuitRun ? "after a quit run" : "before any run");
    ForgetSurvivors();
    ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, "January 15, 2027"));
    if (bAfterAQuitRun) {
      ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
      ASSERT_NO_FATAL_FAILURE(SendAndWait("Q", 11, 3, "[S] STORY - 8 MONTHLY STAGES"));
      ASSERT_TRUE(WaitText(19, 3, "January 15, 2027")) << VtScreenDump(screen);
    }
    CallerHangUp(caller);
    caller = -1;
    EXPECT_EQ(ErrorLevel(), 1) << host.output;
    for (const char *name : {"story.tsv", "daily.tsv", "interbbs-outbox.tsv", "daily-lock.tsv"})
      EXPECT_FALSE(fs::exists(game + "/data/" + name)) << name;
    EXPECT_EQ(ProfileFiles().size(), 1u);
  }
}

} // namespace
