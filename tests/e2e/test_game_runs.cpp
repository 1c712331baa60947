/*
** Whole runs of the game as a caller plays them: the story campaign and the daily challenge,
** started from the lobby through the local host, driven by a simple key strategy that reads the
** screen, and checked by their end screens and the score files they leave behind.
**
** The door's clock is set with libfaketime, so the month, the day and thus every random draw of
** a run are known.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamevisit.h"
#include "hostrun.h"
#include "vtscreen.h"

namespace fs = std::filesystem;

namespace {

const char kJanuary[] = "2027-01-15 12:00:00";
/* Day 16: the daily has the shadow choice (16 mod 3 = 1), not the seal puzzle. */
const char kDailyDay[] = "2027-01-16 12:00:00";

class GameRuns : public GameVisit {
protected:
  /* From a stage screen: searches (at most three) until they have paid points; the stage's score. */
  void EarnPointsBySearching(int *pnScore) {
    int nStage = 0, nCoins = 0;
    *pnScore = 0;
    for (int nSearch = 0; nSearch < 3 && *pnScore == 0; ++nSearch) {
      size_t nRawBefore = VtScreenRaw(screen).size();
      ASSERT_NO_FATAL_FAILURE(Send("1"));
      ASSERT_EQ(WaitScreen(nRawBefore), eScreen::kPrompt) << Dump();
      nRawBefore = VtScreenRaw(screen).size();
      ASSERT_NO_FATAL_FAILURE(Send("C"));
      ASSERT_EQ(WaitScreen(nRawBefore), eScreen::kStage) << Dump();
      ASSERT_TRUE(StatusLine(&nStage, pnScore, &nCoins)) << Dump();
    }
    ASSERT_GT(*pnScore, 0) << "three searches paid nothing\n" << Dump();
  }

  /* The only line of the outbox, for this date, score and mode. */
  void ExpectOneOutboxLine(const std::string &date, int nScore, const std::string &mode) {
    const std::string outbox = Data("interbbs-outbox.tsv");
    EXPECT_EQ(CountLines(outbox), 1) << outbox;
    EXPECT_EQ(outbox.rfind("hollox\t" + date + "\tJane\t" + std::to_string(nScore) + "\t" + mode + "\t", 0), 0u)
        << outbox;
  }

  /* The daily reservation markers left in the data directory. */
  int Markers() {
    int n = 0;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(game + "/data", error))
      n += entry.path().extension() == ".running";
    return n;
  }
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
  ** (1), and then the game's before-exit hook saves it. Either way there is exactly one line.
  */
  ASSERT_TRUE(nLevel == 0 || nLevel == 1) << host.output;
  ASSERT_EQ(CountLines(saved), 1) << saved;
  EXPECT_EQ(saved.rfind("20270115\tJane\t", 0), 0u) << saved;
  EXPECT_EQ(saved.substr(saved.size() - 5), "\t1\t0\n") << saved;
  EXPECT_EQ(CountLines(Data("interbbs-outbox.tsv")), 1);
  RecordProperty("error_level", nLevel);
  RecordProperty("story_lines", CountLines(saved));
}

/*
** The kit ends the visit in the middle of a story run, inside whatever kit call found the reason:
** the score earned so far is saved once, as the run's own end saves it, and the BBS gets the
** kit's error level for the reason. The clock runs faster for the limits, so they come in seconds.
*/
TEST_F(GameRuns, StoryEndedByTheKitKeepsTheScoreSoFar) {
  const struct {
    const char *why;
    const char *clock;
    std::vector<std::string> options;
    int level;
  } cases[] = {
      {"the caller hangs up", "", {}, 1},
      {"the time runs out", " x3", {"--time-left", "1"}, 3},  /* one minute: 20 seconds */
      {"the caller sits idle", " x20", {}, 4},                 /* 200 seconds: 10 */
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    std::error_code error;
    fs::remove_all(game + "/data", error);
    hostOptions = c.options;
    ASSERT_NO_FATAL_FAILURE(VisitToLobby(std::string(kJanuary) + c.clock, kJanuaryLobby));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
    ASSERT_NO_FATAL_FAILURE(Send("C"));
    ASSERT_EQ(WaitScreen(0), eScreen::kStage) << Dump();
    int nScore = 0;
    ASSERT_NO_FATAL_FAILURE(EarnPointsBySearching(&nScore));
    if (c.level == 1) {
      CallerHangUp(caller);
      caller = -1;
    } else {
      EXPECT_TRUE(ReadToClose(40000)) << Dump();
    }
    EXPECT_EQ(ErrorLevel(), c.level) << host.output;
    EXPECT_EQ(Data("story.tsv"), "20270115\tJane\t" + std::to_string(nScore) + "\t1\t0\n");
    ExpectOneOutboxLine("20270115", nScore, "story");
    EXPECT_NE(TestReadFile(game + "/highscores.asc").find("Jane"), std::string::npos);
    EXPECT_FALSE(fs::exists(game + "/data/daily.tsv"));
  }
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
  EXPECT_TRUE(WaitText(7, 4, "Already played or running. Return tomorrow.")) << Dump();
  EXPECT_TRUE(WaitText(10, 4, "Story mode is always available.")) << Dump();
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, kDailyLobby));
  EXPECT_EQ(Data("daily.tsv"), daily);
  EXPECT_EQ(Data("daily-lock.tsv"), lock);
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

/*
** A hang-up in the middle of the daily's fight saves the score so far and uses the day, as a
** finished daily does; one on the end screen, after the daily's own save, saves nothing more.
*/
TEST_F(GameRuns, DailyHangUpKeepsOneScoreAndUsesTheDay) {
  for (bool bAtTheEnd : {false, true}) {
    SCOPED_TRACE(bAtTheEnd ? "on the end screen" : "during the fight");
    std::error_code error;
    fs::remove_all(game + "/data", error);
    ASSERT_NO_FATAL_FAILURE(VisitToLobby(kDailyDay, kDailyLobby));
    ASSERT_NO_FATAL_FAILURE(Send("D"));
    ASSERT_TRUE(WaitText(23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY")) << Dump();
    int nStage = 0, nScore = 0, nCoins = 0;
    if (bAtTheEnd) {
      ASSERT_NO_FATAL_FAILURE(PlayToEnd());
      ASSERT_NO_FATAL_FAILURE(ReadEndScreen(&nScore, &nStage));
    } else {
      long long nEnd = GameNowMs() + kGameRunMs;
      for (eScreen seen = WaitScreen(0);
           seen != eScreen::kFight || !StatusLine(&nStage, &nScore, &nCoins) || nScore == 0;) {
        ASSERT_TRUE(seen != eScreen::kNone && seen != eScreen::kEnd) << Dump();
        ASSERT_LT(GameNowMs(), nEnd) << Dump();
        size_t nRawBefore = VtScreenRaw(screen).size();
        ASSERT_NO_FATAL_FAILURE(Send(KeyFor(seen)));
        seen = WaitScreen(nRawBefore);
      }
    }
    CallerHangUp(caller);
    caller = -1;
    EXPECT_EQ(ErrorLevel(), 1) << host.output;
    EXPECT_EQ(Data("daily.tsv"), "20270116\tJane\t" + std::to_string(nScore) + "\t" + std::to_string(nStage) + "\t1\n");
    ExpectOneOutboxLine("20270116", nScore, "daily");
    const std::string lock = Data("daily-lock.tsv");
    EXPECT_EQ(CountLines(lock), 1) << lock;
    EXPECT_NE(lock.find(".tsv\t2027015\n"), std::string::npos) << lock;
    EXPECT_EQ(Markers(), 0);
  }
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
