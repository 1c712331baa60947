/*
** Whole runs of the game as a caller plays them: the story campaign and the daily challenge,
** started from the lobby through the local host, driven by a simple key strategy that reads the
** screen, and checked by their end screens and the score files they leave behind.
**
** The door's clock is set with libfaketime, so the month, the day and thus every random draw of
** a run are known.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "doorproc.h"
#include "hostrun.h"
#include "vtscreen.h"

#if !defined(HOLLOX_BIN) || !defined(FAKETIME_LIB) || !defined(ENV_BIN)
#error "HOLLOX_BIN, FAKETIME_LIB and ENV_BIN must name the game, libfaketime and env"
#endif

namespace fs = std::filesystem;

namespace {

const int kFirstScreenMs = 5000; /* the first screen of a visit */
const int kWaitMs = 10000;       /* any later screen, or the end of the visit */
const int kQuietMs = 300;        /* a screen counts as drawn after this long without bytes */
const int kRunMs = 180000;       /* a whole campaign, fights included */
const char kCallerName[] = "Jane Doe";
const int kUserNumber = 7;
const char kJanuary[] = "2027-01-15 12:00:00";
/* Day 16: the daily has the shadow choice (16 mod 3 = 1), not the seal puzzle. */
const char kDailyDay[] = "2027-01-16 12:00:00";

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int CountLines(const std::string &text) {
  int n = 0;
  for (char ch : text) n += ch == '\n';
  return n;
}

/* What the caller is looking at, as far as the key strategy cares. */
enum class eScreen { kNone, kEnd, kPrompt, kFight, kStage, kMission, kShadow, kUnavailable };

class GameRuns : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestMakeTempDir();
    ASSERT_FALSE(dir.empty());
    game = dir + "/game";
    std::error_code error;
    fs::create_directories(game, error);
    ASSERT_FALSE(error) << error.message();
    /* The game makes its own directory current, so it must run from a copy in the game directory. */
    fs::copy_file(HOLLOX_BIN, game + "/HOLLOX", error);
    ASSERT_FALSE(error) << error.message();
  }

  void TearDown() override {
    if (caller >= 0) CallerHangUp(caller);
    HostRunKill(&host);
    VtScreenFree(screen);
    std::error_code error;
    fs::remove_all(dir, error);
  }

  /* A visit through the host with the game's clock at when (UTC), up to the lobby. */
  void VisitToLobby(const std::string &when, const std::string &dateLine) {
    screen = VtScreenNew();
    std::vector<std::string> args = {"--port", "0", "--once", "--work-dir", dir + "/nodes", "--cwd", game};
    args.insert(args.end(), {"--name", kCallerName, "--user-number", std::to_string(kUserNumber), "--"});
    args.insert(args.end(), {ENV_BIN, "TZ=UTC", "LD_PRELOAD=" FAKETIME_LIB, "FAKETIME=@" + when,
                             game + "/HOLLOX", "-D", "{dropfile}"});
    ASSERT_TRUE(HostRunStart(&host, args)) << host.output;
    caller = CallerConnect(host.nPort);
    ASSERT_GE(caller, 0);
    ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kFirstScreenMs)) << Dump();
    ASSERT_NO_FATAL_FAILURE(SendAndWait("N", 17, 3, ">"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("|12Jane\r", 13, 3, "[Y] YES"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("Y", 6, 3, "CHOOSE M / F"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("F", 13, 3, "[5] MEDIUM"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("1", 19, 3, dateLine));
  }

  std::string Dump() { return VtScreenDump(screen); }

  void ReadSome(int nMs) {
    std::string piece;
    if (!CallerReadSome(caller, nMs, &piece)) closed = true;
    VtScreenFeed(screen, piece);
  }

  bool WaitText(int row, int column, const std::string &text, int nMs = kWaitMs) {
    long long nEnd = NowMs() + nMs;
    while (VtScreenText(screen, row, column, (int)text.size()) != text) {
      if (closed || NowMs() >= nEnd) return false;
      ReadSome(100);
    }
    return true;
  }

  void Send(const std::string &keys) { ASSERT_TRUE(CallerSend(caller, keys)); }

  void SendAndWait(const std::string &keys, int row, int column, const std::string &text) {
    ASSERT_NO_FATAL_FAILURE(Send(keys));
    ASSERT_TRUE(WaitText(row, column, text)) << "after \"" << keys << "\" no \"" << text << "\"\n" << Dump();
  }

  bool ScreenHas(const std::string &text) {
    for (int r = 1; r <= kVtRows; ++r)
      if (VtScreenText(screen, r, 1).find(text) != std::string::npos) return true;
    return false;
  }

  bool Shows(int row, int column, const std::string &text) {
    return VtScreenText(screen, row, column, (int)text.size()) == text;
  }

  eScreen Classify() {
    if (Shows(1, 42, "THE NIGHT IS YOURS") || Shows(1, 42, "THE GUARDIANS WIN")) return eScreen::kEnd;
    if (Shows(1, 42, "DAILY UNAVAILABLE")) return eScreen::kUnavailable;
    if (Shows(23, 4, "[C] CONTINUE")) return eScreen::kPrompt;
    if (Shows(12, 3, "[4] SPECIAL")) return eScreen::kFight;
    if (ScreenHas("[4] BOSS")) return eScreen::kStage;
    if (Shows(15, 3, "[2] TAKE THE SAFER ROUTE")) return eScreen::kMission;
    if (ScreenHas("[2] REST")) return eScreen::kShadow;
    return eScreen::kNone;
  }

  /*
  ** Waits for a screen the strategy knows, fully drawn: new bytes since nRawBefore and then a
  ** quiet spell (animations pause for less than that between their frames).
  */
  eScreen WaitScreen(size_t nRawBefore, int nMs = kWaitMs) {
    long long nEnd = NowMs() + nMs, nLastByte = NowMs();
    while (!closed && NowMs() < nEnd) {
      size_t nBefore = VtScreenRaw(screen).size();
      ReadSome(50);
      if (VtScreenRaw(screen).size() != nBefore) nLastByte = NowMs();
      if (VtScreenRaw(screen).size() == nRawBefore || NowMs() - nLastByte < kQuietMs) continue;
      eScreen seen = Classify();
      if (seen != eScreen::kNone) return seen;
    }
    return eScreen::kNone;
  }

  /* The tokens of the status line, or -1. */
  int Coins() {
    int nStage = 0, nScore = 0, nCoins = -1;
    const std::string status = VtScreenText(screen, 22, 3);
    if (sscanf(status.c_str(), "STAGE %d/8 SCORE %d TOKENS %d", &nStage, &nScore, &nCoins) != 3) return -1;
    return nCoins;
  }

  /* The strongest action the survivor can pay for: a throw, a strike, or a taunt to rest. */
  std::string FightKey() {
    if (Coins() >= 3) return "2";
    if (!exhausted) return "1";
    exhausted = false;
    return "5";
  }

  /* The key the strategy presses on a screen: C, the boss, the safe way, rest, the fight key. */
  std::string KeyFor(eScreen seen) {
    switch (seen) {
    case eScreen::kPrompt: return "C";
    case eScreen::kStage: return "4";
    case eScreen::kMission:
    case eScreen::kShadow: return "2";
    case eScreen::kFight: return FightKey();
    default: return "";
    }
  }

  /* Plays on from the current screen until the end screen. */
  void PlayToEnd() {
    long long nEnd = NowMs() + kRunMs;
    eScreen seen = WaitScreen(0);
    while (seen != eScreen::kEnd) {
      ASSERT_NE(seen, eScreen::kNone) << "no known screen\n" << Dump();
      ASSERT_LT(NowMs(), nEnd) << "the run did not end\n" << Dump();
      const std::string key = KeyFor(seen);
      ASSERT_FALSE(key.empty()) << Dump();
      size_t nRawBefore = VtScreenRaw(screen).size();
      ASSERT_NO_FATAL_FAILURE(Send(key));
      seen = WaitScreen(nRawBefore);
      if (key == "1" && VtScreenRaw(screen).find("TOO EXHAUSTED", nRawBefore) != std::string::npos)
        exhausted = true;
    }
  }

  /* The end screen's score line: "FINAL SCORE: s    BOSS REACHED: b/8". */
  void ReadEndScreen(int *pnScore, int *pnStage) {
    const std::string line = VtScreenText(screen, 9, 6);
    ASSERT_EQ(sscanf(line.c_str(), "FINAL SCORE: %d    BOSS REACHED: %d/8", pnScore, pnStage), 2) << Dump();
    /* Drawn left of the art panel, the line keeps only its first 38 characters. */
    EXPECT_EQ(VtScreenText(screen, 12, 6), "Your score was saved. The harvest reme") << Dump();
    EXPECT_EQ(VtScreenColour(screen, 12, 6), 11);
  }

  /* The error level the host reports for the door, or -1. */
  int ErrorLevel() {
    const std::string report = "node 1: door exited with error level ";
    int nHostCode = -1;
    EXPECT_TRUE(HostRunWaitExit(&host, kWaitMs, &nHostCode)) << host.output;
    size_t at = host.output.find(report);
    if (at == std::string::npos) return -1;
    return atoi(host.output.c_str() + at + report.size());
  }

  std::string Data(const std::string &name) { return TestReadFile(game + "/data/" + name); }

  std::string dir, game;
  tHostRun host;
  int caller = -1;
  bool closed = false;
  bool exhausted = false;
  tVtScreen *screen = nullptr;
};

const char kJanuaryLobby[] = "January 15, 2027";
const char kDailyLobby[] = "January 16, 2027";

/* ---- the story ---- */

TEST_F(GameRuns, StoryQuitAtTheIntroductionSavesNothing) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kJanuaryLobby));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("Q", 11, 3, "[S] STORY - 8 MONTHLY STAGES"));
  ASSERT_TRUE(WaitText(19, 3, kJanuaryLobby)) << Dump();
  EXPECT_FALSE(fs::exists(game + "/data/story.tsv"));
  EXPECT_FALSE(fs::exists(game + "/data/interbbs-outbox.tsv"));
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

TEST_F(GameRuns, StoryPlayedToItsEndSavesOneScore) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kJanuaryLobby));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
  ASSERT_NO_FATAL_FAILURE(PlayToEnd());
  int nScore = -1, nStage = -1;
  ASSERT_NO_FATAL_FAILURE(ReadEndScreen(&nScore, &nStage));
  const bool won = VtScreenText(screen, 1, 42, 18) == "THE NIGHT IS YOURS";
  if (won) {
    EXPECT_EQ(nStage, 8);
  }
  EXPECT_GE(nStage, 1);
  EXPECT_LE(nStage, 8);

  const std::string line = "20270115\tJane\t" + std::to_string(nScore) + "\t" + std::to_string(nStage) + "\t0\n";
  EXPECT_EQ(Data("story.tsv"), line);
  const std::string outbox = Data("interbbs-outbox.tsv");
  EXPECT_EQ(CountLines(outbox), 1) << outbox;
  EXPECT_EQ(outbox.rfind("hollox\t20270115\tJane\t" + std::to_string(nScore) + "\tstory\t", 0), 0u) << outbox;
  EXPECT_NE(TestReadFile(game + "/highscores.asc").find("HARVESTWRATH - HALL OF HORRORS\n"), std::string::npos);
  EXPECT_NE(TestReadFile(game + "/highscores.ans").find("HALL OF HORRORS"), std::string::npos);
  EXPECT_TRUE(fs::exists(game + "/daily-highscores.asc"));
  EXPECT_FALSE(fs::exists(game + "/data/daily.tsv"));

  /* The end screen's prompt goes back to the lobby. */
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, kJanuaryLobby));
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

TEST_F(GameRuns, StoryHangUpAtAStageMenu) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kJanuaryLobby));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
  ASSERT_NO_FATAL_FAILURE(Send("C"));
  ASSERT_EQ(WaitScreen(0), eScreen::kStage) << Dump();
  CallerHangUp(caller);
  caller = -1;
  const int nLevel = ErrorLevel();
  const std::string saved = Data("story.tsv");
  /*
  ** A hang-up the game sees closes the run as a finished campaign and saves it, stage 1 reached,
  ** then the lobby ends the visit normally (0); the kit's kernel may instead end the process first
  ** (1), with or without the save done.
  */
  ASSERT_TRUE(nLevel == 0 || nLevel == 1) << host.output;
  if (nLevel == 0) {
    EXPECT_EQ(CountLines(saved), 1) << saved;
  }
  EXPECT_LE(CountLines(saved), 1) << saved;
  if (!saved.empty()) {
    EXPECT_EQ(saved.rfind("20270115\tJane\t", 0), 0u) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 5), "\t1\t0\n") << saved;
    EXPECT_EQ(CountLines(Data("interbbs-outbox.tsv")), 1);
  }
  RecordProperty("error_level", nLevel);
  RecordProperty("story_lines", CountLines(saved));
}

/* ---- the daily ---- */

TEST_F(GameRuns, DailyPlayedOnceIsThenUnavailable) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kDailyDay, kDailyLobby));
  ASSERT_NO_FATAL_FAILURE(Send("D"));
  ASSERT_TRUE(WaitText(23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY")) << Dump();
  EXPECT_TRUE(ScreenHas("DAILY NIGHTMARE: ONE BOSS. ONE SHOT.")) << Dump();
  ASSERT_NO_FATAL_FAILURE(PlayToEnd());
  int nScore = -1, nStage = -1;
  ASSERT_NO_FATAL_FAILURE(ReadEndScreen(&nScore, &nStage));

  const std::string daily = Data("daily.tsv");
  EXPECT_EQ(daily, "20270116\tJane\t" + std::to_string(nScore) + "\t" + std::to_string(nStage) + "\t1\n");
  const std::string lock = Data("daily-lock.tsv");
  EXPECT_EQ(CountLines(lock), 1) << lock;
  EXPECT_EQ(lock.rfind("data/profile-", 0), 0u) << lock;
  EXPECT_NE(lock.find(".tsv\t2027015\n"), std::string::npos) << lock; /* day 15 of the year from 0 */
  EXPECT_EQ(CountLines(Data("interbbs-outbox.tsv")), 1);
  EXPECT_NE(TestReadFile(game + "/daily-highscores.asc").find("HOLLOX - DAILY NIGHTMARE TOP SCORES\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(game + "/data/story.tsv"));

  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, kDailyLobby));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("D", 1, 42, "DAILY UNAVAILABLE"));
  EXPECT_TRUE(WaitText(7, 4, "Already played or running. Return tomorr")) << Dump();
  EXPECT_TRUE(WaitText(10, 4, "Story mode is always available.")) << Dump();
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, kDailyLobby));
  EXPECT_EQ(Data("daily.tsv"), daily);
  EXPECT_EQ(Data("daily-lock.tsv"), lock);
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

TEST_F(GameRuns, DailyQuitAtTheIntroductionMayStartAgain) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kDailyDay, kDailyLobby));
  for (int nTry = 1; nTry <= 2; ++nTry) {
    SCOPED_TRACE(nTry);
    const size_t nRawBefore = VtScreenRaw(screen).size();
    ASSERT_NO_FATAL_FAILURE(Send("D"));
    ASSERT_TRUE(WaitText(23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY")) << Dump();
    EXPECT_TRUE(ScreenHas("DAILY NIGHTMARE: ONE BOSS. ONE SHOT.")) << Dump();
    EXPECT_EQ(VtScreenRaw(screen).find("DAILY UNAVAILABLE", nRawBefore), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(SendAndWait("Q", 19, 3, kDailyLobby));
  }
  EXPECT_FALSE(fs::exists(game + "/data/daily.tsv"));
  EXPECT_TRUE(Data("daily-lock.tsv").empty());
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

} // namespace
