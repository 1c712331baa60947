/*
** runfixture.h - the story-run tests' fixture: a game directory of its own for each test, a day
** bound, the caller's keys typed ahead and the story played; and the check of a campaign that is
** won. The process's kit session keeps what the door sent (GameSessionEnvironment, kGameSessionKeep).
*/
#ifndef RUNFIXTURE_H
#define RUNFIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "calendar.h"
#include "doorkit.h"
#include "gameenv.h"
#include "kitsession.h"
#include "run.h"
#include "scores.h"
#include "state.h"

using namespace hollox;

namespace {

/* Each test plays in a game directory of its own, with a writable "data". */
class Run : public ::testing::Test {
protected:
  void SetUp() override {
    std::string dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    std::filesystem::current_path(dir);
    std::filesystem::create_directory("data");
    storage_ok = 1;
    sound_enabled = 0; /* the kit's screen model would show music sequences as text */
    run_state.quit_requested = 0;
    od_clear_keybuffer();
    TestGameForgetSent();
  }
  /* Binds the day, sends the caller's keys and plays the story. */
  void Play(int month, int day, int cls, const std::string &keys, int year = 2026) {
    season_bind_time(TestNoonUtc(year, month, day));
    run_state.player_class = cls;
    ASSERT_EQ(TestSocketSendText(TestKitPeer(), keys), 1);
    run_story();
    EXPECT_EQ(run_state.in_adventure, 0);
    EXPECT_EQ(run_state.quit_requested, 0);
  }
  int Saved(score_record *last) {
    static score_record records[kScoreListMax];
    int count = read_scores(records, 0);
    if (count > 0 && last != nullptr) *last = records[0];
    return count;
  }
};

/* A campaign won by a CARVER, from its introduction to the end screen. */
struct campaign_case {
  const char *name;
  int year, month, day;
  const char *keys; /* the campaign up to the last guardian's victory prompt */
  const char *ending_keys;
  int score, hp, coins, keys_after, clues;
  int campaign_complete; /* the "CAMPAIGN COMPLETE" screen was shown */
};

/* Plays the campaign and checks the run state, the saved score and the screens shown. */
class Campaign : public Run, public ::testing::WithParamInterface<campaign_case> {
protected:
  void PlayAndCheck(const campaign_case &c) {
    Play(c.month, c.day, 0, std::string(c.keys) + c.ending_keys, c.year);
    EXPECT_EQ(run_state.score, c.score);
    EXPECT_EQ(run_state.hp, c.hp);
    EXPECT_EQ(run_state.coins, c.coins);
    EXPECT_EQ(run_state.keys, c.keys_after);
    EXPECT_EQ(run_state.clues, c.clues);
    EXPECT_EQ(run_state.level, 7);
    score_record last;
    ASSERT_EQ(Saved(&last), 1);
    EXPECT_EQ(last.score, c.score);
    EXPECT_EQ(last.stage, 8);
    EXPECT_EQ(TestGameSentContains("CAMPAIGN COMPLETE"), c.campaign_complete);
    EXPECT_EQ(TestGameSentContains("THE THIRTEENTH BELL"), c.day == 31);
    EXPECT_EQ(Text(1, 42, 80), "THE NIGHT IS YOURS");
    char line[64];
    snprintf(line, sizeof line, "FINAL SCORE: %d    BOSS REACHED: 8/8", c.score);
    EXPECT_EQ(Text(9, 6, 43), std::string(line).substr(0, 38));
  }
};

} // namespace

#endif
