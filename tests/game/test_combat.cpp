/*
** The guardian fight over a real socket session: the caller's keys go down the line before the
** fight starts, and the run state and the kit's screen model show what the fight did. The
** generator is seeded to 1 in every case, so each row's outcome is exact.
*/
#include <gtest/gtest.h>

#include <string>

#include "calendar.h"
#include "combat.h"
#include "doorkit.h"
#include "gameenv.h"
#include "kitsession.h"
#include "state.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(kGameSessionDrain));

/* Full blocks in the guardian's gauge on row 8 (columns 14-27). */
int GuardianCells(void) {
  int filled = 0;
  for (int column = 14; column <= 27; ++column) filled += CharAt(8, column) == 0xDB;
  return filled;
}

/* The run state a fight starts from, and the fight's outcome. */
struct fight_case {
  const char *name;
  int month, day, level, player_class, blade, armor, lantern, weapon, energy, coins, hp;
  const char *keys;
  int score, hp_after, energy_after, coins_after, weapon_after, rounds, keys_after, quit;
};

void Prepare(const fight_case &c) {
  od_clear_keybuffer();
  season_bind_time(TestDay2026(c.month, c.day));
  run_state.Halloween_mode = season_is_halloween_night();
  seasonal_rng_state = 1;
  sound_enabled = 1;
  run_state.in_adventure = 1;
  run_state.quit_requested = 0;
  run_state.level = c.level;
  run_state.player_class = c.player_class;
  run_state.blade_upgrade = c.blade;
  run_state.armor_upgrade = c.armor;
  run_state.lantern_upgrade = c.lantern;
  run_state.weapon = c.weapon;
  run_state.energy = c.energy;
  run_state.coins = c.coins;
  run_state.hp = c.hp;
  run_state.score = run_state.keys = run_state.rounds = run_state.shield = 0;
}

/*
** With seed 1 the draws are 507784374, 793002733, 1082851519, ...: a first strike rolls 6 of 8,
** a first guardian attack after one action rolls 793002733 mod 7 = 0 of 7.
*/
constexpr fight_case kFights[] = {
    /* actions and their costs; October stage 1 has pattern 0, which does nothing in round 1 */
    {"CarverStrike", 9, 1, 0, 0, 0, 0, 0, 0, 100, 20, 100, "1q", 60, 90, 92, 20, 0, 1, 0, 1},
    {"WardenStrike", 9, 1, 0, 1, 0, 0, 0, 0, 100, 20, 100, "1q", 48, 90, 92, 20, 0, 1, 0, 1},
    {"CarverBlade12", 9, 1, 0, 0, 12, 0, 0, 0, 100, 20, 100, "1q", 96, 90, 92, 20, 0, 1, 0, 1},
    {"Throw", 9, 1, 0, 2, 0, 0, 0, 0, 100, 20, 100, "2q", 69, 90, 100, 17, 0, 1, 0, 1},
    {"ThrowWithTwoCoins", 9, 1, 0, 2, 0, 0, 0, 0, 100, 2, 100, "2q", 0, 100, 100, 2, 0, 0, 0, 1},
    {"Dodge", 9, 1, 0, 1, 0, 0, 0, 0, 100, 20, 100, "3q", 0, 97, 100, 20, 0, 1, 0, 1},
    {"Bomb", 9, 1, 0, 1, 0, 0, 0, 1, 100, 20, 100, "4q", 54, 89, 100, 20, 0, 1, 0, 1},
    {"Shot", 9, 1, 0, 1, 0, 0, 0, 2, 100, 20, 100, "4q", 72, 89, 100, 20, 0, 1, 0, 1},
    {"FlareLantern3", 9, 1, 0, 1, 0, 0, 3, 3, 100, 20, 100, "4q", 57, 100, 100, 20, 0, 1, 0, 1},
    {"SpecialEmpty", 9, 1, 0, 1, 0, 0, 0, 0, 100, 20, 100, "4q", 0, 100, 100, 20, 0, 0, 0, 1},
    {"Taunt", 9, 1, 0, 1, 0, 0, 0, 0, 50, 20, 100, "5q", 0, 89, 64, 20, 0, 1, 0, 1},
    {"TauntCapped", 9, 1, 0, 1, 0, 0, 0, 0, 95, 20, 100, "5q", 0, 89, 100, 20, 0, 1, 0, 1},
    {"Exhausted", 9, 1, 0, 1, 0, 0, 0, 0, 8, 20, 100, "11q", 48, 90, 0, 20, 0, 1, 0, 1},
    {"UnknownKeys", 9, 1, 0, 1, 0, 0, 0, 0, 100, 20, 100, "x9Aq", 0, 100, 100, 20, 0, 0, 0, 1},
    {"Escape", 9, 1, 0, 1, 0, 0, 0, 0, 100, 20, 100, "\x1b", 0, 100, 100, 20, 0, 0, 0, 1},
    /* the guardian's strike: level, armour, dodge, Halloween night */
    {"ArmorNine", 9, 1, 3, 1, 0, 9, 0, 0, 100, 20, 100, "5q", 0, 92, 100, 20, 0, 1, 0, 1},
    {"HalloweenNight", 9, 31, 0, 1, 0, 0, 0, 0, 100, 20, 100, "5q", 0, 84, 100, 20, 0, 1, 0, 1},
    {"Level7Taunt", 9, 1, 7, 1, 0, 0, 0, 0, 100, 20, 100, "5q", 0, 75, 100, 20, 0, 1, 0, 1},
    {"DodgeLevel7Armor9", 0, 1, 7, 1, 0, 9, 0, 0, 100, 20, 100, "3q", 0, 95, 100, 20, 0, 1, 0, 1},
    /* patterns: January stage 1 is 1 (+3 in round 3, stamina in round 3); October stage s is s-1 */
    {"JanPattern1", 0, 1, 0, 1, 0, 0, 0, 0, 100, 20, 100, "5555q", 0, 59, 100, 20, 0, 4, 0, 1},
    {"OctPattern3", 9, 1, 3, 1, 0, 0, 0, 0, 100, 20, 100, "11q", 84, 67, 84, 20, 0, 2, 0, 1},
    {"OctPattern4", 9, 1, 4, 1, 0, 0, 0, 0, 100, 20, 100, "555q", 0, 46, 100, 20, 0, 3, 0, 1},
    {"OctPattern5", 9, 1, 5, 1, 0, 0, 0, 0, 50, 20, 100, "55555q", 0, 1, 96, 20, 0, 5, 0, 1},
    {"OctPattern7", 9, 1, 7, 1, 10, 0, 0, 0, 100, 20, 100, "11111c", 1298, 1, 60, 46, 0, 5, 1, 0},
    /* victory rewards: 250 + 100 x level (600 + on Halloween night), 12 + 2 x level coins, a key */
    {"KillLevel0", 0, 1, 0, 0, 100, 0, 0, 0, 100, 20, 100, "1c", 610, 100, 92, 32, 0, 1, 1, 0},
    {"KillLevel7", 0, 1, 7, 0, 100, 0, 0, 0, 100, 20, 100, "1c", 1310, 100, 92, 46, 0, 1, 1, 0},
    {"KillLevel7Halloween", 9, 31, 7, 0, 100, 0, 0, 0, 100, 20, 100, "1c", 1660, 100, 92, 46, 0, 1,
     1, 0},
    {"FallsToAttacks", 9, 1, 7, 1, 0, 0, 0, 0, 100, 20, 10, "5", 0, -15, 100, 20, 0, 1, 0, 0},
};

class Fight : public ::testing::TestWithParam<fight_case> {};

TEST_P(Fight, OutcomeIsExact) {
  const fight_case &c = GetParam();
  Prepare(c);
  ASSERT_EQ(TestSocketSendText(TestKitPeer(), c.keys), 1);
  combat();
  EXPECT_EQ(run_state.score, c.score);
  EXPECT_EQ(run_state.hp, c.hp_after);
  EXPECT_EQ(run_state.energy, c.energy_after);
  EXPECT_EQ(run_state.coins, c.coins_after);
  EXPECT_EQ(run_state.weapon, c.weapon_after);
  EXPECT_EQ(run_state.rounds, c.rounds);
  EXPECT_EQ(run_state.keys, c.keys_after);
  EXPECT_EQ(run_state.quit_requested, c.quit);
  EXPECT_EQ(run_state.shield, 0);
}

INSTANTIATE_TEST_SUITE_P(Combat, Fight, ::testing::ValuesIn(kFights),
                         [](const auto &info) { return std::string(info.param.name); });

/*
** Guardian health is 35 + 11 x level: after one 24-point shot the gauge shows
** (health - 24) x 14 / health cells (35 + 10 x level would show 8 at stage 4). October's
** stage 7 heals in round 1, so January stands in.
*/
TEST(Combat, GuardianHealthGrowsByElevenPerStage) {
  struct {
    int month, level, cells;
  } const kRows[] = {{9, 0, 4}, {9, 3, 9}, {0, 6, 10}, {9, 7, 11}};
  for (const auto &row : kRows) {
    fight_case c = {"", row.month, 1, row.level, 1, 0, 0, 0, 2, 100, 20, 100, "",
                    0,  0,         0, 0,         0, 0, 0, 0};
    Prepare(c);
    ASSERT_EQ(TestSocketSendText(TestKitPeer(), "4q"), 1);
    combat();
    EXPECT_EQ(run_state.score, 72) << "level " << row.level;
    EXPECT_EQ(GuardianCells(), row.cells) << "level " << row.level;
    EXPECT_EQ(combat_guardian_health(row.level), 35 + 11 * row.level);
  }
}

/* Pattern = (m + level) mod 8 with m 0 in October, else month index + 1. */
TEST(Combat, PatternByMonthAndStage) {
  struct {
    int month, level, pattern;
  } const kRows[] = {{0, 0, 1}, {0, 7, 0}, {9, 0, 0}, {9, 5, 5}, {10, 0, 3}, {11, 7, 3}, {5, 3, 1}};
  for (const auto &row : kRows) {
    season_bind_time(TestDay2026(row.month, 1));
    run_state.level = row.level;
    EXPECT_EQ(combat_pattern(run_state.level), row.pattern) << row.month << "/" << row.level;
  }
}

/*
** Seventy taunts against armour that keeps every blow at 1, then a killing strike: round 71
** wears the survivor out, the guardian beaten in that round still pays, and round 70 did not end
** the fight. (Each round is a full screen, so one such fight is all this test affords.)
*/
TEST(Combat, RoundLimit) {
  fight_case c = {"", 9, 1, 0, 1, 100, 30, 0, 0, 100, 20, 100, "", 0, 0, 0, 0, 0, 0, 0, 0};
  Prepare(c);
  ASSERT_EQ(TestSocketSendText(TestKitPeer(), std::string(70, '5') + "1c"), 1);
  combat();
  EXPECT_EQ(run_state.rounds, 71);
  EXPECT_EQ(run_state.hp, 0);
  EXPECT_EQ(run_state.keys, 1);
  /* 10 + 100 + 1 of 8: the strike's roll after 70 attack draws */
  EXPECT_EQ(run_state.score, 3 * 111 + 250);
}

/* The round screen: name, gauge kept full although the guardian healed above its start, taunt. */
TEST(Combat, RoundScreenOfOctober) {
  fight_case c = {"", 9, 1, 0, 1, 0, 30, 0, 0, 100, 20, 100, "", 0, 0, 0, 0, 0, 0, 0, 0};
  Prepare(c);
  ASSERT_EQ(TestSocketSendText(TestKitPeer(), "5555q"), 1); /* pattern 0 heals 3 in round 4 */
  combat();
  EXPECT_EQ(RowText(5, 3, 24), "THE HARVEST IS HUNGRY!");
  EXPECT_EQ(RowText(6, 3, 19), "BOSS: RANCID ROOT");
  EXPECT_EQ(AttrAt(6, 3), 12);
  EXPECT_EQ(RowText(8, 3, 9), "BOSS HP");
  EXPECT_EQ(GuardianCells(), 14);
  EXPECT_EQ(RowText(10, 3, 38), "[1] CARVE (12) [2] THROW CANDY (18) ");
  EXPECT_EQ(RowText(12, 3, 43), "[4] SPECIAL (supply) [5] TAUNT (+stamina)");
  EXPECT_EQ(RowText(14, 3, 38), "ROOT: YOUR BONES WILL FEED MY VINES!");
}

} // namespace
