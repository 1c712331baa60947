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

#include "gamevisit.h"
#include "hostrun.h"
#include "vtscreen.h"

namespace fs = std::filesystem;

namespace {

const char kJanuary[] = "2027-01-15 12:00:00";
/* Day 16: the daily has the shadow choice (16 mod 3 = 1), not the seal puzzle. */
const char kDailyDay[] = "2027-01-16 12:00:00";

class GameRuns : public GameVisit {};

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
  EXPECT_TRUE(WaitText(7, 4, "Already played or running. Return tomorrow.")) << Dump();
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
