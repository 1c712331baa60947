/*
** The end-of-run result screen and the daily-unavailable screen over a real socket session,
** checked on the kit's model of the caller's screen: texts (whole: these screens draw no art)
** and their colours.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calendar.h"
#include "doorkit.h"
#include "gameenv.h"
#include "kitsession.h"
#include "scores.h"
#include "state.h"
#include "testnet.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(0));


class ResultScreen : public ::testing::Test {
protected:
  void SetUp() override {
    TestGameClearScreen();
    run_state.quit_requested = 0;
    run_state.in_adventure = 1;
    sound_enabled = 0;
    season_index = kOctober;
    strcpy(bbs_name, "Q-FEN ONLINE");
  }
  /* The caller answers the continue prompt before the screen asks. */
  void PressContinue() { ASSERT_EQ(TestSocketSendText(TestKitPeer(), "c"), 1); }
};

TEST_F(ResultScreen, ShowsTheOutcomeScoreAndSaveStatusWhole) {
  struct Case {
    int hp, score, level, status;
    const char *subtitle;
    const char *scoreLine; /* the screen has no art: the lines keep their ends */
    const char *statusLine;
    int statusAttr;
  } cases[] = {
      {5, 123456, 2, kScoreSaved, "THE NIGHT IS YOURS", "FINAL SCORE: 123456    BOSS REACHED: 3/8",
       "Your score was saved. The harvest remembers.", 0x0B},
      {0, 40, 7, kScoreSavedWithWarning, "THE GUARDIANS WIN", "FINAL SCORE: 40    BOSS REACHED: 8/8",
       "Score saved; export or daily-lock warning.", 0x0B},
      {-3, 0, 0, kScoreSaveFailed, "THE GUARDIANS WIN", "FINAL SCORE: 0    BOSS REACHED: 1/8",
       "SCORE SAVE FAILED! Check game directory permissions.", 0x0C},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.subtitle + std::string(" / ") + c.statusLine);
    SetUp();
    run_state.hp = c.hp;
    run_state.score = c.score;
    run_state.level = c.level;
    PressContinue();
    score_result_screen(c.status);
    EXPECT_EQ(ScreenRest(1, 42), c.subtitle);
    EXPECT_EQ(ScreenRest(9, 1), std::string(5, ' ') + c.scoreLine);
    EXPECT_EQ(AttrAt(9, 6), 0x0E);
    EXPECT_EQ(ScreenRest(12, 1), std::string(5, ' ') + c.statusLine);
    EXPECT_EQ(AttrAt(12, 6), c.statusAttr);
    EXPECT_EQ(run_state.quit_requested, 0) << "C continues";
  }
}

TEST_F(ResultScreen, DailyUnavailableLeavesTheAdventureWithItsTwoLines) {
  PressContinue();
  daily_unavailable_screen();
  EXPECT_EQ(run_state.in_adventure, 0);
  EXPECT_EQ(ScreenRest(1, 42), "DAILY UNAVAILABLE");
  EXPECT_EQ(ScreenRest(7, 1), "   Already played or running. Return tomorrow.");
  EXPECT_EQ(AttrAt(7, 4), 0x0E);
  EXPECT_EQ(ScreenRest(10, 1), "   Story mode is always available.");
  EXPECT_EQ(AttrAt(10, 4), 0x0B);
  EXPECT_EQ(ScreenRest(23, 4), "[C] CONTINUE     [Q] RETURN TO BBS") << "the lobby's prompt";
}

} // namespace
