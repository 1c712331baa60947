/*
** The daily challenge through the local host on chosen dates: the start values and the guardian
** the date gives, the shortcut's dated outcome, the attempt played to its end and recorded; the
** same date in a second game directory giving the same run; Halloween night's daily, won by keys a
** search found; and one caller starting the daily on two nodes at once.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "campaignsearch.h"
#include "gamescreen.h"
#include "gamevisit.h"
#include "hostrun.h"
#include "vtscreen.h"

namespace fs = std::filesystem;

namespace {

struct tDailyCase {
  const char *name, *when, *lobbyLine;
  const char *dayLine;  /* the introduction's "DAY %02d: %s" */
  const char *status;   /* the status line of the introduction: the guardian's stage, coins, clues */
  int healthCells, staminaCells;
  const char *mission;  /* the mission's title */
  const char *afterShortcut; /* the status line once the shortcut's outcome is applied */
  const char *guardian;
  const char *date;     /* of the score record */
};

/*
** January 2027 (month index 0, year 2027): the guardian is stage (D + 2027) mod 8 + 1; day 1 has
** 82 health, 15 tokens, full stamina and the shortcut's blade outcome (+120); day 14 (D mod 7 = 0,
** even) 82 health, 12 tokens, 85 stamina and the outcome that costs 10 health (+160); day 26
** (D mod 13 = 0) 65 stamina. Halloween night is the final guardian with 65 health and 9 candy;
** its shortcut is the outcome that takes stamina and gives a key (+140). A status line that would
** pass column 45 shortens its last label ("CLU").
*/
const tDailyCase kDays[] = {
    {"January01", "2027-01-01 12:00:00", "January 01, 2027", "DAY 01: FROSTBOUND STATION",
     "STAGE 5/8 SCORE 0 TOKENS 15 KEYS 0 CLUES 0", 11, 14, "MISSION 01: FROSTBOUND STATION",
     "STAGE 5/8 SCORE 120 TOKENS 15 KEYS 0 CLU 0", "BOSS: ARCHIVIST OF ICE", "20270101"},
    {"January14", "2027-01-14 12:00:00", "January 14, 2027", "DAY 14: AURORA BRIDGE",
     "STAGE 2/8 SCORE 0 TOKENS 12 KEYS 0 CLUES 0", 11, 11, "MISSION 14: AURORA BRIDGE",
     "STAGE 2/8 SCORE 160 TOKENS 12 KEYS 0 CLU 0", "BOSS: BLACK ICE HOUND", "20270114"},
    {"January26", "2027-01-26 12:00:00", "January 26, 2027", "DAY 26: THE ICE ROAD",
     "STAGE 6/8 SCORE 0 TOKENS 27 KEYS 0 CLUES 0", 11, 9, "MISSION 26: THE ICE ROAD",
     "STAGE 6/8 SCORE 120 TOKENS 27 KEYS 0 CLU 0", "BOSS: AURORA SERPENT", "20270126"},
    {"Halloween", "2026-10-31 12:00:00", "HALLOWEEN: FINAL BOSS, EXTRA DAMAGE!",
     "DAY 31: ALL HALLOWS' EVE", "STAGE 8/8 SCORE 0 CANDY 9 KEYS 0 CLUES 0", 9, 14,
     "ALL HALLOWS' EVE", "STAGE 8/8 SCORE 140 CANDY 9 KEYS 1 CLUES 0", "BOSS: HOLLOX THE UNDEAD",
     "20261031"},
};

/* Full blocks of a gauge (row 18 health, row 20 stamina; cells at columns 14-27). */
int GaugeCells(const tVtScreen *pScreen, int row) {
  int cells = 0;
  for (int column = 14; column <= 27; ++column) cells += VtScreenText(pScreen, row, column, 1) == "█";
  return cells;
}

class Daily : public GameVisit, public ::testing::WithParamInterface<tDailyCase> {
protected:
  /*
  ** One caller's daily of the case's date in this game directory, to its end screen: the shortcut
  ** at the mission, then the key strategy. Stores the end screen's score.
  */
  void PlayDaily(const tDailyCase &c, int *pnScore) {
    ASSERT_NO_FATAL_FAILURE(VisitToLobby(c.when, c.lobbyLine));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("D", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
    EXPECT_TRUE(Shows(5, 3, "DAILY NIGHTMARE: ONE BOSS. ONE SHOT.")) << Dump();
    EXPECT_EQ(SideText(10), c.dayLine) << Dump();
    EXPECT_EQ(SideText(22), c.status) << Dump();
    EXPECT_EQ(GaugeCells(screen, 18), c.healthCells) << Dump();
    EXPECT_EQ(GaugeCells(screen, 20), c.staminaCells) << Dump();
    ASSERT_NO_FATAL_FAILURE(Send("c"));
    ASSERT_EQ(WaitScreen(0), eScreen::kMission) << Dump();
    EXPECT_EQ(SideText(5), c.mission) << Dump();
    ASSERT_NO_FATAL_FAILURE(Send("1"));
    ASSERT_TRUE(WaitText(23, 4, "[C] CONTINUE")) << Dump();
    EXPECT_EQ(SideText(22), c.afterShortcut) << Dump();
    size_t nRawBefore = VtScreenRaw(screen).size();
    ASSERT_NO_FATAL_FAILURE(Send("c"));
    /* The shadows' offer on days 1, 4, 7, ..., otherwise the stage's seal; either way on to the fight. */
    eScreen seen = WaitScreen(nRawBefore);
    if (seen == eScreen::kSeal) {
      nRawBefore = VtScreenRaw(screen).size();
      ASSERT_NO_FATAL_FAILURE(Send("1"));
      ASSERT_EQ(WaitScreen(nRawBefore), eScreen::kPrompt) << Dump();
      nRawBefore = VtScreenRaw(screen).size();
      ASSERT_NO_FATAL_FAILURE(Send("c"));
    } else {
      ASSERT_EQ(seen, eScreen::kShadow) << Dump();
      nRawBefore = VtScreenRaw(screen).size();
      ASSERT_NO_FATAL_FAILURE(Send("2"));
    }
    ASSERT_EQ(WaitScreen(nRawBefore), eScreen::kFight) << Dump();
    EXPECT_EQ(SideText(6), c.guardian) << Dump();
    ASSERT_NO_FATAL_FAILURE(PlayToEnd());
    int nStage = -1;
    ASSERT_NO_FATAL_FAILURE(ReadEndScreen(pnScore, &nStage));
    
  }
};

TEST_P(Daily, TheDateSetsTheRunAndASecondDirectoryGetsTheSameOne) {
  const tDailyCase &c = GetParam();
  std::string records[2], screens[2];
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 1) {
      /* A second game directory, as on another BBS: nothing of the first is there. */
      EndVisit();
      ASSERT_NO_FATAL_FAILURE(UseGameDirectory(dir + "/elsewhere"));
    }
    int nScore = -1;
    ASSERT_NO_FATAL_FAILURE(PlayDaily(c, &nScore));
    records[pass] = Data("daily.tsv");
    screens[pass] = VtScreenText(screen, 1, 42) + "|" + VtScreenText(screen, 9, 6);
    if (std::string(c.date) == "20261031") {
      /*
      ** The night's armour takes 19 from every guardian hit, so this strategy (the shortcut, the
      ** rest, throws, then strikes) outlasts the final guardian and goes through the finale.
      */
      EXPECT_TRUE(Shows(1, 42, "THE NIGHT IS YOURS")) << Dump();
      EXPECT_NE(VtScreenRaw(screen).find("HALLOWEEN - THE THIRTEENTH BELL"), std::string::npos);
    }
    /* Guardian reached: the day's guardian; the attempt is recorded, the story untouched. */
    std::string guardianStage = std::string(c.status).substr(6, 1);
    EXPECT_EQ(records[pass], std::string(c.date) + "\tJane\t" + std::to_string(nScore) + "\t" +
                                 guardianStage + "\t1\n");
    EXPECT_EQ(CountLines(Data("daily-lock.tsv")), 1);
    EXPECT_FALSE(fs::exists(game + "/data/story.tsv"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, c.lobbyLine));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("D", 1, 42, "DAILY UNAVAILABLE"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, c.lobbyLine));
    ASSERT_NO_FATAL_FAILURE(Send("Q"));
    EXPECT_EQ(ErrorLevel(), 0) << host.output;
  }
  EXPECT_EQ(records[1], records[0]);
  EXPECT_EQ(screens[1], screens[0]);
}

INSTANTIATE_TEST_SUITE_P(Dates, Daily, ::testing::ValuesIn(kDays),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

class HalloweenDaily : public GameVisit {};

/*
** Halloween night's daily, played through the host with the keys the in-process search found for a
** CARVER: the final guardian falls, the finale runs to dawn, and the won night is saved.
*/
TEST_F(HalloweenDaily, TheSearchedKeysWinTheNightAndTheFinaleRuns) {
  daily_plan plan;
  ASSERT_EQ(DailySearch(TestNoonUtc(2026, 9, 31), 0, &plan), 1);
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2026-10-31 12:00:00", "HALLOWEEN: FINAL BOSS, EXTRA DAMAGE!"));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("D", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
  ASSERT_NO_FATAL_FAILURE(TypeScript(plan.keys));
  ASSERT_TRUE(WaitText(9, 6, "FINAL SCORE: ")) << Dump();
  EXPECT_TRUE(Shows(1, 42, "THE NIGHT IS YOURS")) << Dump();
  const std::string &raw = VtScreenRaw(screen);
  EXPECT_NE(raw.find("HALLOWEEN - THE THIRTEENTH BELL"), std::string::npos);
  EXPECT_NE(raw.find("HALLOWEEN - DAWN BREAKS"), std::string::npos);
  int nScore = -1, nStage = -1;
  ASSERT_NO_FATAL_FAILURE(ReadEndScreen(&nScore, &nStage));
  EXPECT_EQ(nScore, plan.score);
  EXPECT_EQ(nStage, 8);
  EXPECT_EQ(Data("daily.tsv"), "20261031\tJane\t" + std::to_string(plan.score) + "\t8\t1\n");
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, "HALLOWEEN: FINAL BOSS, EXTRA DAMAGE!"));
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

class DailyNodes : public GameVisit {};

/*
** One caller on two nodes presses D on both at the same moment: one node gets the night's
** mission, the other "DAILY UNAVAILABLE". A quit on the first gives the day back, and then the
** second node may start it.
*/
TEST_F(DailyNodes, SameCallerOnTwoNodesAtOnceGetsItOnOneNodeOnly) {
  const std::string when = "2027-01-14 12:00:00", lobby = "January 14, 2027";
  ASSERT_NO_FATAL_FAILURE(StartHost(when, kGameCallerName, 2, false));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_NO_FATAL_FAILURE(MakeSurvivorToLobby(when, lobby));
  tLine other;
  SwapLine(&other);
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs)) << Dump();
  ASSERT_NO_FATAL_FAILURE(SendAndWait("N", 11, 3, "[C] CONTINUE WITH THIS SURVIVOR"));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, lobby));

  /* Both at once; then each line's screen. */
  size_t nRawBefore[2];
  for (int node = 0; node < 2; ++node) {
    nRawBefore[node] = VtScreenRaw(screen).size();
    ASSERT_NO_FATAL_FAILURE(Send("D"));
    SwapLine(&other);
  }
  int nWithMission = -1, nUnavailable = 0;
  for (int node = 0; node < 2; ++node) {
    eScreen seen = WaitScreen(nRawBefore[node]);
    if (seen == eScreen::kUnavailable) {
      ++nUnavailable;
    } else {
      EXPECT_EQ(seen, eScreen::kPrompt) << Dump();
      EXPECT_TRUE(Shows(5, 3, "DAILY NIGHTMARE: ONE BOSS. ONE SHOT.")) << Dump();
      nWithMission = node;
    }
    SwapLine(&other);
  }
  ASSERT_EQ(nUnavailable, 1);
  ASSERT_GE(nWithMission, 0);

  /* The node with the mission quits; the other node goes back to the lobby and starts it. */
  if (nWithMission == 1) SwapLine(&other);
  ASSERT_NO_FATAL_FAILURE(SendAndWait("Q", 19, 3, lobby));
  SwapLine(&other);
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, lobby));
  size_t nBefore = VtScreenRaw(screen).size();
  ASSERT_NO_FATAL_FAILURE(Send("D"));
  EXPECT_EQ(WaitScreen(nBefore), eScreen::kPrompt) << Dump();
  EXPECT_TRUE(Shows(5, 3, "DAILY NIGHTMARE: ONE BOSS. ONE SHOT.")) << Dump();
  ASSERT_NO_FATAL_FAILURE(SendAndWait("Q", 19, 3, lobby));
  EXPECT_FALSE(fs::exists(game + "/data/daily.tsv"));

  /* The other line is closed here; the fixture ends this one and the host. */
  SwapLine(&other);
  CallerHangUp(caller);
  VtScreenFree(screen);
  caller = -1;
  screen = nullptr;
  SwapLine(&other);
}

} // namespace
