/*
** The rules that decide without a screen: what a trunk offer takes and gives, and how a seal
** answer settles. No session is needed; each case starts from a run state of its own.
*/
#include <gtest/gtest.h>

#include "field.h"
#include "keyinput.h"
#include "puzzle.h"
#include "state.h"

using namespace hollox;

namespace {

// Runs the trunk and seal rules on local run states, driven by tables. Each row holds the starting
// values, the result the call must return and the state it must leave behind. A newly zeroed
// record per row keeps one case from leaking into the next, and offers count from 0.
struct purse_case {
  const char *name;
  int offer, coins, hp, blade, armor, lantern;
  int paid, coins_after, weapon_after, hp_after, blade_after, armor_after, lantern_after;
};

// A result of 1 means the purse covered the price, not that anything was gained: blade 12 + 4
// would pass 15, so the 15 coins come back and the row still expects 1. The tonic is clipped
// instead: 90 + 25 ends at 100 and its 8 coins stay spent.
TEST(TrunkBuy, PriceAndEffectOfEachOfferFromTheTable) {
  const purse_case cases[] = {
      {"bomb", 0, 20, 50, 0, 0, 0, 1, 13, 1, 50, 0, 0, 0},
      {"shot", 1, 9, 50, 0, 0, 0, 1, 0, 2, 50, 0, 0, 0},
      {"flare", 2, 10, 50, 0, 0, 0, 1, 0, 3, 50, 0, 0, 0},
      {"tonic", 3, 8, 50, 0, 0, 0, 1, 0, 0, 75, 0, 0, 0},
      {"tonic stops at 100", 3, 20, 90, 0, 0, 0, 1, 12, 0, 100, 0, 0, 0},
      {"blade", 4, 15, 50, 11, 0, 0, 1, 0, 0, 50, 15, 0, 0},
      {"blade past its cap gives the price back", 4, 15, 50, 12, 0, 0, 1, 15, 0, 50, 12, 0, 0},
      {"armour", 5, 16, 50, 0, 8, 0, 1, 0, 0, 50, 0, 11, 0},
      {"armour past its cap", 5, 16, 50, 0, 9, 0, 1, 16, 0, 50, 0, 9, 0},
      {"lantern", 6, 14, 50, 0, 0, 2, 1, 0, 0, 50, 0, 0, 3},
      {"lantern past its cap", 6, 14, 50, 0, 0, 3, 1, 14, 0, 50, 0, 0, 3},
      {"a purse one short changes nothing", 5, 15, 50, 0, 0, 0, 0, 15, 0, 50, 0, 0, 0},
  };
  for (const purse_case &c : cases) {
    SCOPED_TRACE(c.name);
    run_state_record run{};
    run.coins = c.coins;
    run.hp = c.hp;
    run.weapon = 0;
    run.blade_upgrade = c.blade;
    run.armor_upgrade = c.armor;
    run.lantern_upgrade = c.lantern;
    EXPECT_EQ(trunk_buy(&run, c.offer), c.paid);
    EXPECT_EQ(run.coins, c.coins_after);
    EXPECT_EQ(run.weapon, c.weapon_after);
    EXPECT_EQ(run.hp, c.hp_after);
    EXPECT_EQ(run.blade_upgrade, c.blade_after);
    EXPECT_EQ(run.armor_upgrade, c.armor_after);
    EXPECT_EQ(run.lantern_upgrade, c.lantern_after);
  }
}

// Key 0 costs 12 health (100 to 88) while kNoKey costs nothing, so the two must stay distinct. Q
// and Escape raise quit_requested; a hang-up does not. Once a quit is pending, even the right key
// '2' earns nothing.
TEST(PuzzleAnswer, RightWrongQuitAndHangUp) {
  struct {
    const char *name;
    int key, quit_before;
    int outcome, hp, clues, keys, score, solved, quit_after;
  } cases[] = {
      {"right", '2', 0, kSealBroken, 100, 1, 1, 125, 1, 0},
      {"wrong", '3', 0, kSealWrong, 88, 0, 0, 0, 0, 0},
      {"a NUL byte is a wrong answer", 0, 0, kSealWrong, 88, 0, 0, 0, 0, 0},
      {"Q", 'Q', 0, kSealUnanswered, 100, 0, 0, 0, 0, 1},
      {"Escape", kEscapeKey, 0, kSealUnanswered, 100, 0, 0, 0, 0, 1},
      {"hang-up", kNoKey, 0, kSealUnanswered, 100, 0, 0, 0, 0, 0},
      {"a quit already asked for", '2', 1, kSealUnanswered, 100, 0, 0, 0, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    run_state_record run{};
    // A level other than 0 shows that the solved mark goes to the current stage's slot.
    run.level = 4;
    run.hp = 100;
    run.quit_requested = c.quit_before;
    EXPECT_EQ(puzzle_answer(&run, c.key, '2'), c.outcome);
    EXPECT_EQ(run.hp, c.hp);
    EXPECT_EQ(run.clues, c.clues);
    EXPECT_EQ(run.keys, c.keys);
    EXPECT_EQ(run.score, c.score);
    EXPECT_EQ(run.puzzle_solved[4], c.solved);
    EXPECT_EQ(run.quit_requested, c.quit_after);
  }
}

} // namespace
