/*
** The story run over a real socket session. The month is fixed with season_bind_time and the run
** seeds itself from it, so the same keys always give the same run: the key scripts below were
** worked out from the rules (a winning line of play for Halloween night) and their outcomes are exact.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "calendar.h"
#include "doorkit.h"
#include "gameenv.h"
#include "runfixture.h"
#include "gamescripts.h"
#include "kitsession.h"
#include "run.h"
#include "scores.h"
#include "state.h"
#include "writelock.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(kGameSessionKeep));

/* Class start values, the month seed, and a quit at the first menu that saves nothing. */
TEST_F(Run, StartValuesSeedAndQuit) {
  struct {
    int cls, month, day, hp, energy, coins, clues;
    uint32_t seed;
    int halloween;
  } const kRows[] = {
      {0, 0, 1, 100, 100, 20, 0, 202601, 0},  {1, 0, 1, 120, 100, 20, 0, 202601, 0},
      {2, 0, 1, 100, 100, 32, 0, 202601, 0},  {3, 0, 1, 100, 115, 20, 0, 202601, 0},
      {4, 0, 1, 100, 100, 20, 1, 202601, 0},  {0, 11, 1, 100, 100, 20, 0, 202612, 0},
      {0, 9, 30, 100, 100, 20, 0, 202610, 0}, {0, 9, 31, 100, 100, 20, 0, 202610, 1}};
  for (const auto &row : kRows) {
    run_state.weapon = run_state.score = run_state.keys = run_state.level = run_state.rounds =
        run_state.blade_upgrade = 7; /* leftovers of an earlier run */
    run_state.puzzle_solved[3] = run_state.exploration_count[5] = 1;
    Play(row.month, row.day, row.cls, "cq");
    EXPECT_EQ(run_state.hp, row.hp);
    EXPECT_EQ(run_state.energy, row.energy);
    EXPECT_EQ(run_state.coins, row.coins);
    EXPECT_EQ(run_state.clues, row.clues);
    EXPECT_EQ(run_state.weapon + run_state.score + run_state.keys + run_state.level +
                  run_state.rounds + run_state.blade_upgrade,
              0);
    EXPECT_EQ(run_state.puzzle_solved[3] + run_state.exploration_count[5], 0);
    EXPECT_EQ(seasonal_rng_state, row.seed); /* no draw was made */
    EXPECT_EQ(run_state.Halloween_mode, row.halloween);
  }
  EXPECT_EQ(Text(5, 1, 43), "  Rotten vines conceal a buried lantern.");
  EXPECT_EQ(Text(9, 1, 43), "  [1] EXPLORE    [2] PUZZLE");
  EXPECT_EQ(Text(10, 1, 43), "  [3] TRUNK      [4] BOSS   [Q] QUIT");
  EXPECT_TRUE(TestGameSentContains("HOLLOX: THE HARVEST HAS BEGUN."));
  EXPECT_EQ(Saved(nullptr), 0);
  EXPECT_FALSE(TestGameSentContains("FINAL SCORE"));
}

/*
** February's first draws are trap, trap, find: 100 - 16 health, 20 + 5 coins, 30 points. The
** fourth search only shows "Nothing else remains here." and the search screen again.
*/
TEST_F(Run, FourSearchesAtOneStage) {
  Play(1, 1, 0, "c1c1c1c1ccq");
  EXPECT_EQ(run_state.hp, 84);
  EXPECT_EQ(run_state.coins, 25);
  EXPECT_EQ(run_state.score, 30);
  EXPECT_EQ(run_state.exploration_count[0], 3);
  EXPECT_TRUE(TestGameSentContains("Nothing else remains here."));
  EXPECT_EQ(Text(9, 1, 43), "  [1] EXPLORE  [2] PUZZLE");
  EXPECT_EQ(Text(10, 1, 43), "  [3] TRUNK    [4] BOSS  [Q] QUIT");
  EXPECT_EQ(Saved(nullptr), 0);
}

/* Nine wrong seal answers at stage 1 kill the survivor; the defeat is saved at stage 1. */
TEST_F(Run, DefeatIsSavedAtTheStageReached) {
  std::string keys = "c";
  for (int i = 0; i < 9; ++i) keys += "2xc";
  Play(0, 1, 0, keys + "c");
  EXPECT_EQ(run_state.hp, -8);
  score_record last;
  ASSERT_EQ(Saved(&last), 1);
  EXPECT_EQ(last.score, 0);
  EXPECT_EQ(last.stage, 1);
  EXPECT_EQ(Text(1, 42, 80), "THE GUARDIANS WIN");
  EXPECT_EQ(Text(9, 6, 43), "FINAL SCORE: 0    BOSS REACHED: 1/8");
  EXPECT_EQ(Text(12, 6, 80), "Your score was saved. The harvest remembers.");
}

/*
** The same defeat while another live process holds the write lock: the save gives up after its
** tries and the end screen says so; it never claims the score was saved.
*/
TEST_F(Run, ASaveBlockedByALiveHolderShowsTheFailure_Slow) {
  ASSERT_TRUE(std::filesystem::create_directory("data/.hollox-write.lock"));
  char mark[160];
  ASSERT_EQ(write_lock_mark(mark, sizeof mark), 1);
  ASSERT_EQ(TestKitWriteFile("data/.hollox-write.lock/holder", std::string(mark) + "\n"), 1);
  std::string keys = "c";
  for (int i = 0; i < 9; ++i) keys += "2xc";
  Play(0, 1, 0, keys + "c");
  EXPECT_EQ(Saved(nullptr), 0);
  EXPECT_EQ(Text(1, 42, 80), "THE GUARDIANS WIN");
  EXPECT_EQ(Text(12, 6, 43), "SCORE SAVE FAILED! Check game director");
  EXPECT_EQ(AttrAt(12, 6), 12);
  EXPECT_TRUE(std::filesystem::is_directory("data/.hollox-write.lock"));
}

/*
** A whole campaign won by a CARVER on Halloween night: searches, trunk purchases and every
** guardian, then the finale. The other months' campaigns are in test_run_campaigns.cpp (each is a
** few hundred screens, slow under Wine); the finale's branches are tested below.
*/
constexpr campaign_case kHalloween = {
    /* climb the steeple (+350, -12), protect the candle (+800, +10), dawn +1000 */
    "Halloween", 2026, 9, 31, kOctoberCampaign, "11cc", kHalloweenCampaignScore + 2150,
    kHalloweenCampaignHealth - 12, kOctoberCampaignCoins + 10, 8, 0, 0};

TEST_F(Campaign, WonOnHalloweenNightAndSaved) { PlayAndCheck(kHalloween); }

/* The trunk: prices, the weapon slot, the tonic's cap, the three upgrade caps, leaving keys. */
TEST_F(Run, TrunkPricesAndCaps) {
  struct {
    int month, hp, coins, blade;
    const char *keys;
    int coins_after, hp_after, weapon, blade_after, armor, lantern;
  } const kRows[] = {
      {0, 100, 20, 0, "1c", 13, 100, 1, 0, 0, 0},      {0, 100, 20, 0, "2c", 11, 100, 2, 0, 0, 0},
      {9, 100, 20, 0, "3c", 10, 100, 3, 0, 0, 0},      {0, 100, 20, 0, "13c", 3, 100, 3, 0, 0, 0},
      {0, 120, 20, 0, "4c", 12, 100, 0, 0, 0, 0},      {9, 50, 20, 0, "4c", 12, 75, 0, 0, 0, 0},
      {0, 100, 100, 0, "5555c", 55, 100, 0, 12, 0, 0}, {0, 100, 100, 0, "6666c", 52, 100, 0, 0, 9, 0},
      {0, 100, 100, 0, "7777c", 58, 100, 0, 0, 0, 3},  {0, 100, 15, 13, "5C", 15, 100, 0, 13, 0, 0},
      {0, 100, 6, 0, "1q", 6, 100, 0, 0, 0, 0},        {0, 100, 20, 0, "x8\x1b", 20, 100, 0, 0, 0, 0},
  };
  for (const auto &row : kRows) {
    season_bind_time(TestDay2026(row.month, 1));
    run_state.level = 0;
    run_state.hp = row.hp;
    run_state.coins = row.coins;
    run_state.weapon = run_state.armor_upgrade = run_state.lantern_upgrade = 0;
    run_state.blade_upgrade = row.blade;
    run_state.quit_requested = 0;
    ASSERT_EQ(TestSocketSendText(TestKitPeer(), row.keys), 1);
    trunk();
    EXPECT_EQ(run_state.coins, row.coins_after) << row.keys;
    EXPECT_EQ(run_state.hp, row.hp_after) << row.keys;
    EXPECT_EQ(run_state.weapon, row.weapon) << row.keys;
    EXPECT_EQ(run_state.blade_upgrade, row.blade_after) << row.keys;
    EXPECT_EQ(run_state.armor_upgrade, row.armor) << row.keys;
    EXPECT_EQ(run_state.lantern_upgrade, row.lantern) << row.keys;
    EXPECT_EQ(run_state.quit_requested, 0) << row.keys;
  }
  /* The last screen drawn is January's trunk. */
  EXPECT_EQ(Text(7, 1, 43), "  [1] TOKEN BURST     7 tokens (18 damage)");
  EXPECT_EQ(Text(10, 1, 43), "  [4] FIELD TONIC     8 tokens (+25 health)") << "whole, to the bracket";
  EXPECT_EQ(Text(14, 1, 43), "  TOKENS: 20");
  EXPECT_EQ(Text(16, 1, 43), "  [C] LEAVE TRUNK");
  EXPECT_EQ(AttrAt(11, 3), 10);
}

TEST_F(Run, OctoberTrunkWording) {
  season_bind_time(TestDay2026(9, 1));
  run_state.level = 0;
  run_state.coins = 9;
  ASSERT_EQ(TestSocketSendText(TestKitPeer(), "c"), 1);
  trunk();
  /* every offer fits the 41 columns beside the art */
  EXPECT_EQ(Text(7, 1, 43), "  [1] CANDY BOMB      7 candy   (18 damage)");
  EXPECT_EQ(Text(10, 1, 43), "  [4] HOLY CIDER      8 candy  (+25 sanity)");
  EXPECT_EQ(Text(12, 1, 43), "  [6] ARMOR PLATING 16 candy (-3 damage)") << "October's money";
  EXPECT_EQ(Text(13, 1, 43), "  [7] WARD LANTERN 14 candy (+1 stun)");
  EXPECT_EQ(Text(14, 1, 43), "  CANDY: 9");
}

/* Halloween night's three steps, every branch, from a state set by hand. */
TEST_F(Run, HalloweenFinaleBranches) {
  struct {
    const char *keys;
    int hp, lantern, clues;
    int goes_on, score, hp_after, coins, quit;
  } const kRows[] = {
      {"11c", 100, 0, 0, 1, 2150, 88, 10, 0},   {"12c", 100, 0, 0, 1, 1550, 73, 0, 0},
      {"21c", 90, 1, 0, 1, 2300, 100, 10, 0},   {"21c", 50, 0, 2, 1, 2300, 65, 10, 0},
      {"21c", 100, 0, 1, 1, 1800, 80, 10, 0},   {"x1c", 100, 3, 5, 1, 1800, 80, 10, 0},
      {"q", 100, 0, 0, 0, 0, 100, 0, 1},        {"1\x1b", 100, 0, 0, 0, 350, 88, 0, 1},
      {"1", 12, 0, 0, 0, 350, 0, 0, 0},         {"11q", 100, 0, 0, 0, 2150, 88, 10, 1},
  };
  season_bind_time(TestDay2026(9, 31));
  for (const auto &row : kRows) {
    run_state.Halloween_mode = 1;
    run_state.hp = row.hp;
    run_state.lantern_upgrade = row.lantern;
    run_state.clues = row.clues;
    run_state.score = run_state.coins = 0;
    run_state.quit_requested = 0;
    run_state.in_adventure = 1;
    ASSERT_EQ(TestSocketSendText(TestKitPeer(), row.keys), 1);
    EXPECT_EQ(halloween_finale(), row.goes_on) << row.keys;
    EXPECT_EQ(run_state.score, row.score) << row.keys;
    EXPECT_EQ(run_state.hp, row.hp_after) << row.keys;
    EXPECT_EQ(run_state.coins, row.coins) << row.keys;
    EXPECT_EQ(run_state.quit_requested, row.quit) << row.keys;
  }
  run_state.quit_requested = 0;
}

/* run(1) is the daily challenge: without a profile there is nothing to hold the day, so it says so. */
TEST_F(Run, DailyModeRunsTheDailyChallenge) {
  char saved[sizeof profile_path];
  snprintf(saved, sizeof saved, "%s", profile_path);
  profile_path[0] = '\0';
  run_state.in_adventure = 1;
  ASSERT_EQ(TestSocketSendText(TestKitPeer(), "c"), 1);
  run(kRunDaily);
  EXPECT_EQ(Text(1, 42, 58), "DAILY UNAVAILABLE");
  EXPECT_EQ(run_state.in_adventure, 0);
  EXPECT_EQ(od_get_key(0), 0); /* the continue prompt took the key */
  snprintf(profile_path, sizeof profile_path, "%s", saved);
  run_state.quit_requested = 0;
}

/*
** A hang-up the game sees closes the run as a finished campaign, not as a quit: the caller is gone
** before the first stage, every prompt gives up, and the run is saved at stage 1. A child process
** plays it on its own session, so the parent's line stays up.
*/
TEST(RunDeathTest, HangUpKeepsTheScore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(20));
          std::_Exit(3);
        }).detach();
        od_control.no_exit = 1;
        std::string dir = TestKitTempDir();
        std::filesystem::current_path(dir);
        std::filesystem::create_directory("data");
        storage_ok = 1;
        run_state.player_class = kCarver;
        season_bind_time(TestDay2026(1, 1));
        TestGameSessionStopDrain();
        TestSocketClose(TestKitPeer());
        run_story();
        static score_record records[kScoreListMax];
        int count = read_scores(records, 0);
        if (count != 1 || records[0].stage != 1 || records[0].score != 0) exit(10 + count);
        if (run_state.hp != 100 || run_state.keys != 0) exit(20);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
