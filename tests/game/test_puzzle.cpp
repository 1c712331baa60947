/*
** Seal puzzles over a real socket session: the question and offers each month asks at a stage,
** the right key, the once-per-stage reward, the wrong-answer bite and the quit.
*/
#include <gtest/gtest.h>

#include <string>

#include "calendar.h"
#include "doorkit.h"
#include "gameenv.h"
#include "kitsession.h"
#include "puzzle.h"
#include "state.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(kGameSessionDrain));

/* The row's text left of the art panel (columns 1-43), trailing blanks dropped. */
std::string Trimmed(int row) { return Text(row, 1, 43); }

struct seal_case {
  int month, level;
  const char *question; /* as wrapped at 40 columns: first row, second row */
  const char *question_rest;
  const char *choices;
  char right;
  char wrong;
};

/*
** Hand-worked from j = (level + month) mod 8 and c = (month + j) mod 3, and October's table. The
** choice line goes through the prose layout, which takes a run of blanks as one and wraps at 40.
*/
constexpr seal_case kSeals[] = {
    {0, 0, "January: I turn in a lock but have no", "engine.", "[1] KEY [2] BELL [3] MIRROR", '1',
     '2'},
    {1, 7, "February: I turn in a lock but have no", "engine.", "[1] MAP [2] KEY [3] MIRROR", '2',
     '1'},
    {2, 0, "March: I have a voice but no mouth.", "", "[1] MIRROR [2] BELL [3] LANTERN", '2', '3'},
    {11, 5, "December: I turn in a lock but have no", "engine.", "[1] MAP [2] BELL [3] KEY", '3',
     'x'},
    {6, 3, "July: I show the way but never travel.", "", "[1] BELL [2] MAP [3] BOOK", '2', '1'},
    {9, 0, "A face carved by hand, a heart made of", "fire.", "[1] MASK [2] LANTERN [3] MIRROR",
     '2', '1'},
    {9, 3, "Which way does the corn lean when there", "is no wind?",
     "[1] TOWARD YOU [2] NORTH [3] AWAY", '3', '2'},
    {9, 7, "Hollox's throne burns with a flame that", "has no heat.",
     "[1] SUNLIGHT [2] MOONLIGHT [3]", '3', 'x'},
};

class Seal : public ::testing::TestWithParam<seal_case> {
protected:
  void SetUp() override {
    const seal_case &c = GetParam();
    od_clear_keybuffer();
    season_bind_time(TestDay2026(c.month, 1));
    run_state.level = c.level;
    for (int &solved : run_state.puzzle_solved) solved = 0;
    run_state.hp = 100;
    run_state.clues = run_state.keys = run_state.score = 0;
    run_state.in_adventure = 1;
    run_state.quit_requested = 0;
    sound_enabled = 0; /* the kit's screen model would show music sequences as text */
  }
};

/* A wrong key bites and may be retried; the right one pays once; a second visit pays nothing. */
TEST_P(Seal, WrongThenRightThenBroken) {
  const seal_case &c = GetParam();
  ASSERT_EQ(TestSocketSendText(TestKitPeer(), std::string(1, c.wrong) + "c"), 1);
  puzzle();
  EXPECT_EQ(Trimmed(8), std::string("  ") + c.question);
  if (*c.question_rest) {
    EXPECT_EQ(Trimmed(9), std::string("  ") + c.question_rest);
  }
  EXPECT_EQ(AttrAt(8, 3), 14);
  EXPECT_EQ(Trimmed(12), std::string("  ") + c.choices);
  EXPECT_EQ(Trimmed(16), "  CHOOSE 1 / 2 / 3");
  EXPECT_EQ(Trimmed(17), c.month == kOctober ? "  WRONG! THE GATE BITES. -12 SANITY."
                                             : "  WRONG! THE GATE BITES. -12 HEALTH.");
  EXPECT_EQ(AttrAt(17, 3), 12);
  EXPECT_EQ(run_state.hp, 88);
  EXPECT_EQ(run_state.puzzle_solved[c.level], 0);
  EXPECT_EQ(run_state.score + run_state.clues + run_state.keys, 0);

  ASSERT_EQ(TestSocketSendText(TestKitPeer(), std::string(1, c.right) + "c"), 1);
  puzzle();
  EXPECT_EQ(Trimmed(17), "  SEAL BROKEN! +125 SCORE, +1 KEY.");
  EXPECT_EQ(AttrAt(17, 3), 10);
  EXPECT_EQ(run_state.puzzle_solved[c.level], 1);
  EXPECT_EQ(run_state.hp, 88);
  EXPECT_EQ(run_state.clues, 1);
  EXPECT_EQ(run_state.keys, 1);
  EXPECT_EQ(run_state.score, 125);

  ASSERT_EQ(TestSocketSendText(TestKitPeer(), std::string(1, c.right) + "c"), 1);
  puzzle();
  EXPECT_EQ(Trimmed(5), "  THE SEAL HAS ALREADY BEEN BROKEN.");
  EXPECT_EQ(Trimmed(12), "  No second reward from this lock.");
  EXPECT_EQ(run_state.hp, 88);
  EXPECT_EQ(run_state.clues, 1);
  EXPECT_EQ(run_state.keys, 1);
  EXPECT_EQ(run_state.score, 125);
  EXPECT_EQ(run_state.quit_requested, 0);
}

INSTANTIATE_TEST_SUITE_P(Puzzle, Seal, ::testing::ValuesIn(kSeals));

/* Q and Escape at the prompt leave at once: no continue prompt, no bite, the seal intact. */
TEST(Puzzle, QuitKeysLeaveWithoutPrompt) {
  for (const char *key : {"\x1b", "q", "Q"}) {
    od_clear_keybuffer();
    season_bind_time(TestDay2026(0, 1));
    run_state.level = 0;
    run_state.puzzle_solved[0] = 0;
    run_state.hp = 100;
    run_state.score = 0;
    run_state.in_adventure = 1;
    run_state.quit_requested = 0;
    ASSERT_EQ(TestSocketSendText(TestKitPeer(), key), 1);
    puzzle();
    EXPECT_EQ(run_state.quit_requested, 1);
    EXPECT_EQ(run_state.hp, 100);
    EXPECT_EQ(run_state.puzzle_solved[0], 0);
    EXPECT_EQ(Trimmed(23), "");
  }
  run_state.quit_requested = 0;
}

/* October's fixed right keys, one per stage. */
TEST(Puzzle, OctoberAnswers) {
  EXPECT_EQ(std::string(answers, 8), "21231223");
  season_bind_time(TestDay2026(9, 1));
  char question[kPuzzleQuestionMax];
  for (run_state.level = 0; run_state.level < 8; ++run_state.level) {
    EXPECT_EQ(puzzle_question(question, (int)sizeof question), answers[run_state.level]);
    EXPECT_STREQ(question, riddle[run_state.level]);
    EXPECT_STREQ(choices, options[run_state.level]);
  }
}

} // namespace
