/*
** Whole runs of HOLLOX.exe on Windows through the test DOOR32.DLL: a story campaign and a daily,
** each played to its end screen, then checked against the score files the game left. The game runs
** on the real date here (the clock cannot be faked under Wine). The story is played from a key
** script that wins the month's campaign, worked out in this process from the game's rules for the
** same month and class before the door starts; the seed depends on nothing else. The daily caller
** plays by what it sees: it takes the safe way, fights with strikes (a throw or a taunt when
** exhausted) and breaks a seal by reading the hint.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "campaignsearch.h"
#include "door32visit.h"

namespace {

/* Screens are drawn by now once this long has passed without a byte (Wine is slow to start one). */
const int kQuietMs = 700;
/* A whole campaign under Wine. */
const int kRunMs = 900000;

/* The seal hints of the regular months and the object each one describes; October's right keys. */
const char *const kHints[8] = {
    "I turn in a lock but have no engine.", "I show the way but never travel.",
    "I have a voice but no mouth.",         "I show your face but have no eyes.",
    "I carry stories between two covers.",  "I carry a flame through the dark.",
    "I buy supplies but cannot eat.",       "I count the hours but never sleep."};
const char *const kItems[8] = {"KEY", "MAP", "BELL", "MIRROR", "BOOK", "LANTERN", "COIN", "CLOCK"};
const char kRiddleAnswers[] = "21231223";

class GameRun : public GameSession {
protected:
  std::string screenText; /* plain text of the current screen, since the last key */
  bool exhausted = false;

  /* Sends a key and reads until the door has gone quiet after answering; false on a close. */
  bool Press(const std::string &key) {
    size_t nBefore = raw.size();
    if (!Send(key)) return false;
    auto tEnd = tClock::now() + std::chrono::milliseconds(kWaitMs);
    auto tLast = tClock::now();
    while (tClock::now() < tEnd && !bClosedByDoor) {
      size_t nHad = raw.size();
      Receive(50);
      if (raw.size() != nHad) tLast = tClock::now();
      if (raw.size() != nBefore && tClock::now() - tLast >= std::chrono::milliseconds(kQuietMs)) break;
    }
    screenText = StripAnsi(raw.substr(nBefore));
    return !bClosedByDoor && raw.size() != nBefore;
  }

  /* The value after "word " in the last status line on screen, or -1. */
  int Status(const char *word) {
    size_t at = screenText.rfind("STAGE ");
    if (at == std::string::npos) return -1;
    size_t field = screenText.find(word, at);
    return field == std::string::npos ? -1 : atoi(screenText.c_str() + field + strlen(word));
  }

  /* The right seal key: October by stage, other months by the object the hint describes. */
  std::string SealKey() {
    if (screenText.find("CANDY") != std::string::npos) {
      int stage = Status("STAGE ");
      return std::string(1, kRiddleAnswers[(stage >= 1 && stage <= 8 ? stage : 1) - 1]);
    }
    for (int j = 0; j < 8; ++j) {
      if (screenText.find(kHints[j]) == std::string::npos) continue;
      for (char k = '1'; k <= '3'; ++k)
        if (screenText.find(std::string("[") + k + "] " + kItems[j] + " ") != std::string::npos ||
            screenText.find(std::string("[") + k + "] " + kItems[j] + "\r") != std::string::npos)
          return std::string(1, k);
    }
    return "1";
  }

  /* The key for the screen shown: the marker drawn last tells which screen it is. */
  std::string NextKey() {
    struct {
      const char *marker;
      int kind;
    } const kMarkers[] = {{"[C] CONTINUE", 0},     {"[4] SPECIAL", 2}, {"CHOOSE 1 / 2 / 3", 3},
                          {"SAFER ROUTE", 4},      {"[2] REST", 4}};
    int kind = -1;
    size_t last = 0;
    for (const auto &m : kMarkers) {
      size_t at = screenText.rfind(m.marker);
      if (at != std::string::npos && (kind < 0 || at > last)) {
        kind = m.kind;
        last = at;
      }
    }
    if (screenText.find("TOO EXHAUSTED") != std::string::npos) exhausted = true;
    switch (kind) {
    case 0: return "C";
    case 2: {
      /* The last three guardians hit hard: spend the coins on throws there. */
      int coins = Status(screenText.find("CANDY") != std::string::npos ? "CANDY " : "TOKENS ");
      if (Status("STAGE ") >= 6 && coins >= 3) return "2";
      if (!exhausted) return "1";
      exhausted = false;
      return coins >= 3 ? "2" : "5";
    }
    case 3: return SealKey();
    case 4: return "2";
    default: return "";
    }
  }

  /* The end screen's score and guardian reached, once "FINAL SCORE: " is on screen; false before. */
  bool EndScreen(int *pnScore, int *pnStage) {
    size_t at = screenText.find("FINAL SCORE: ");
    if (at == std::string::npos) return false;
    EXPECT_EQ(sscanf(screenText.c_str() + at, "FINAL SCORE: %d    BOSS REACHED: %d/8", pnScore, pnStage), 2)
        << screenText;
    /* The end screen's prompt follows; it takes the caller back to the lobby. */
    if (screenText.find("[C] CONTINUE") == std::string::npos) {
      EXPECT_TRUE(WaitFor("[C] CONTINUE")) << Unseen();
    }
    return true;
  }

  /* Plays from the screen just shown to the end screen; its score and guardian reached. */
  void PlayToEnd(const std::string &firstKey, int *pnScore, int *pnStage) {
    auto tEnd = tClock::now() + std::chrono::milliseconds(kRunMs);
    std::string key = firstKey;
    for (;;) {
      ASSERT_LT(tClock::now(), tEnd) << "the run did not end\n" << screenText;
      ASSERT_TRUE(Press(key)) << "after \"" << key << "\"\n" << screenText;
      if (EndScreen(pnScore, pnStage)) return;
      ASSERT_EQ(screenText.find("DAILY UNAVAILABLE"), std::string::npos) << screenText;
      key = NextKey();
      ASSERT_FALSE(key.empty()) << "no known screen\n" << screenText;
    }
  }

  /*
  ** Types the script a key at a time, each once the door has answered the one before (keys typed
  ** ahead wait in the door's queue), then reads on to the end screen.
  */
  void PlayScript(const std::string &script, int *pnScore, int *pnStage) {
    size_t nFrom = raw.size();
    for (size_t i = 0; i < script.size(); ++i) {
      size_t nBefore = raw.size();
      ASSERT_TRUE(Send(script.substr(i, 1)));
      auto tEnd = tClock::now() + std::chrono::milliseconds(kWaitMs);
      while (raw.size() == nBefore && !bClosedByDoor && tClock::now() < tEnd) Receive(50);
      ASSERT_NE(raw.size(), nBefore) << "no answer to key " << i << " of " << script << "\n"
                                     << StripAnsi(raw.substr(nFrom));
    }
    ASSERT_TRUE(WaitFor("FINAL SCORE: ", kRunMs)) << Unseen();
    Idle(kQuietMs);
    screenText = StripAnsi(raw.substr(nFrom));
    ASSERT_TRUE(EndScreen(pnScore, pnStage)) << screenText;
  }

  /* The one score line of a file: "date \t Jane \t score \t stage \t mode" (CR LF on Windows). */
  void ExpectOneRecord(const std::string &file, int nScore, int nStage, int nMode) {
    std::string text = ReadFile(doorDir + "\\data\\" + file);
    char date[16] = "", name[32] = "";
    int score = -1, stage = -1, mode = -1, used = 0;
    ASSERT_EQ(sscanf(text.c_str(), "%15[0-9]\t%31[^\t]\t%d\t%d\t%d%n", date, name, &score, &stage, &mode, &used), 5)
        << text;
    EXPECT_EQ(strlen(date), 8u) << text;
    EXPECT_STREQ(name, "Jane");
    EXPECT_EQ(score, nScore);
    EXPECT_EQ(stage, nStage);
    EXPECT_EQ(mode, nMode);
    EXPECT_EQ(text.substr((size_t)used), "\r\n") << "one line only";
  }
};

TEST_F(GameRun, StoryCampaignOfTheMonthIsWonAndSaved_Slow) {
  campaign_plan plan;
  const time_t nStart = time(nullptr);
  ASSERT_EQ(CampaignSearch(nStart, 0, &plan), 1) << "no winning script for this month";
  RecordProperty("script", plan.keys + plan.ending);
  ASSERT_NO_FATAL_FAILURE(NewCallerToLobby());
  ASSERT_TRUE(Press("S")) << Unseen();
  int nScore = -1, nStage = -1;
  ASSERT_NO_FATAL_FAILURE(PlayScript(plan.keys + plan.ending, &nScore, &nStage));
  EXPECT_NE(screenText.find("THE NIGHT IS YOURS"), std::string::npos) << screenText;
  EXPECT_EQ(nScore, plan.score);
  EXPECT_EQ(nStage, 8);
  EXPECT_NE(screenText.find("Your score was saved."), std::string::npos) << screenText;
  ASSERT_NO_FATAL_FAILURE(ExpectOneRecord("story.tsv", plan.score, 8, 0));
  std::string outbox = ReadFile(doorDir + "\\data\\interbbs-outbox.tsv");
  EXPECT_EQ(outbox.find("\tJane\t" + std::to_string(plan.score) + "\tstory\t"), outbox.find('\t', 7)) << outbox;
  EXPECT_NE(ReadFile(doorDir + "\\highscores.asc").find("HARVESTWRATH - HALL OF HORRORS"), std::string::npos);
  ASSERT_TRUE(Send("C"));
  ASSERT_TRUE(WaitFor("[Q] RETURN TO BBS")) << Unseen();
  ASSERT_TRUE(Send("Q"));
  EXPECT_TRUE(WaitForClose());
  EXPECT_EQ(ExitCode(), 0);
}

/*
** The line drops in the middle of a story run, once the run has earned points: the kit's kernel
** ends the visit with 1, and the game's before-exit hook has saved the score so far, once, with
** its outbox line.
*/
TEST_F(GameRun, DroppedLineMidRunKeepsTheScoreSoFar) {
  ASSERT_NO_FATAL_FAILURE(NewCallerToLobby());
  ASSERT_TRUE(Press("S")) << Unseen();
  int nSearches = 0, nScore = 0;
  for (std::string key = "C"; nScore <= 0;) {
    ASSERT_TRUE(Press(key)) << "after \"" << key << "\"\n" << screenText;
    nScore = Status("SCORE ");
    /* Searches first (three pay points or cost health), then the guardian's fight. */
    if (screenText.find("[4] BOSS") != std::string::npos && screenText.find("[C] CONTINUE") == std::string::npos)
      key = nSearches++ < 3 ? "1" : "4";
    else
      key = NextKey();
    ASSERT_FALSE(key.empty()) << "no known screen\n" << screenText;
  }
  const int nStage = Status("STAGE ");
  HangUp();
  EXPECT_EQ(ExitCode(), 1);
  ASSERT_NO_FATAL_FAILURE(ExpectOneRecord("story.tsv", nScore, nStage, 0));
  std::string outbox = ReadFile(doorDir + "\\data\\interbbs-outbox.tsv");
  EXPECT_EQ(outbox.find('\n'), outbox.size() - 1) << outbox;
  EXPECT_NE(outbox.find("\tJane\t" + std::to_string(nScore) + "\tstory\t"), std::string::npos) << outbox;
}

TEST_F(GameRun, DailyPlayedToItsEndIsRecordedAndThenUnavailable) {
  ASSERT_NO_FATAL_FAILURE(NewCallerToLobby());
  ASSERT_TRUE(Press("D")) << Unseen();
  ASSERT_NE(screenText.find("DAILY NIGHTMARE: ONE BOSS. ONE SHOT."), std::string::npos) << screenText;
  int nScore = -1, nStage = -1;
  ASSERT_NO_FATAL_FAILURE(PlayToEnd("C", &nScore, &nStage));
  ASSERT_NO_FATAL_FAILURE(ExpectOneRecord("daily.tsv", nScore, nStage, 1));
  RecordProperty("score", nScore);
  std::string lock = ReadFile(doorDir + "\\data\\daily-lock.tsv");
  EXPECT_EQ(lock.rfind("data/profile-", 0), 0u) << lock;
  EXPECT_EQ(lock.find('\n'), lock.size() - 1) << lock;
  EXPECT_NE(ReadFile(doorDir + "\\daily-highscores.asc").find("HOLLOX - DAILY NIGHTMARE TOP SCORES"),
            std::string::npos);
  ASSERT_TRUE(Send("C"));
  ASSERT_TRUE(WaitFor("[Q] RETURN TO BBS")) << Unseen();
  ASSERT_TRUE(Press("D"));
  EXPECT_NE(screenText.find("DAILY UNAVAILABLE"), std::string::npos) << screenText;
  ASSERT_TRUE(Send("C"));
  ASSERT_TRUE(WaitFor("[Q] RETURN TO BBS")) << Unseen();
  ASSERT_TRUE(Send("Q"));
  EXPECT_TRUE(WaitForClose());
  EXPECT_EQ(ExitCode(), 0);
}

} // namespace
