/*
** puzzle.cpp - seal puzzles. October asks hand-written riddles; the other months compute the
** object, the three offers and the right position from month and stage alone, so a stage asks the
** same question all month on every BBS.
*/
#include "puzzle.h"

#include <cstdio>

#include "art.h"
#include "calendar.h"
#include "doorkit.h"
#include "keyinput.h"
#include "screen.h"
#include "state.h"

namespace hollox {

const char *const items[8] = {"KEY", "MAP", "BELL", "MIRROR", "BOOK", "LANTERN", "COIN", "CLOCK"};

const char *const hints[8] = {
    "I turn in a lock but have no engine.", "I show the way but never travel.",
    "I have a voice but no mouth.",         "I show your face but have no eyes.",
    "I carry stories between two covers.",  "I carry a flame through the dark.",
    "I buy supplies but cannot eat.",       "I count the hours but never sleep.",
};

const char *const riddle[8] = {
    "A face carved by hand, a heart made of fire.",
    "Two lights approach, yet no driver is there.",
    "The garage door demands the tool that turns bolts.",
    "Which way does the corn lean when there is no wind?",
    "The crypt inscription: what remains after flesh?",
    "The judge has no eyes, but watches from a post.",
    "The Rot King fears one thing that helps plants grow.",
    "Hollox's throne burns with a flame that has no heat.",
};

const char *const options[8] = {
    "[1] MASK  [2] LANTERN  [3] MIRROR",
    "[1] GHOST CAR  [2] TRACTOR  [3] BICYCLE",
    "[1] HAMMER  [2] WRENCH  [3] SAW",
    "[1] TOWARD YOU  [2] NORTH  [3] AWAY",
    "[1] BONE  [2] CANDY  [3] ASH",
    "[1] CROW  [2] SCARECROW  [3] OWL",
    "[1] WATER  [2] SALT  [3] SOIL",
    "[1] SUNLIGHT  [2] MOONLIGHT  [3] GHOSTLIGHT",
};

const char answers[8] = {'2', '1', '2', '3', '1', '2', '2', '3'};

char choices[kPuzzleChoicesMax];

enum { kWrongCost = 12, kSealScore = 125 };

/* Offsets from the right object j of the three offers, by the right position c. */
static constexpr int kOfferOffsets[3][3] = {{0, 2, 3}, {1, 0, 3}, {1, 2, 0}};

char puzzle_question(char *pszQuestion, int nSize) {
  if (season_index == kOctober) {
    snprintf(pszQuestion, (size_t)nSize, "%s", riddle[run_state.level]);
    snprintf(choices, sizeof choices, "%s", options[run_state.level]);
    return answers[run_state.level];
  }
  int j = (run_state.level + season_index) % 8;
  int c = (season_index + j) % 3;
  snprintf(pszQuestion, (size_t)nSize, "%s: %s", seasons[season_index].month_name, hints[j]);
  snprintf(choices, sizeof choices, "[1] %s [2] %s [3] %s", items[(j + kOfferOffsets[c][0]) % 8],
           items[(j + kOfferOffsets[c][1]) % 8], items[(j + kOfferOffsets[c][2]) % 8]);
  return (char)('1' + c);
}

int puzzle_answer(run_state_record *pRun, int key, char right) {
  /* A hang-up is not an answer: it must not cost health the caller never risked. A NUL byte
  ** with the caller still there is an answer like any other key. */
  if (key == kNoKey) return kSealUnanswered;
  if (key == 'Q' || key == kEscapeKey) {
    pRun->quit_requested = 1;
    return kSealUnanswered;
  }
  if (pRun->quit_requested) return kSealUnanswered;
  if (key != right) {
    pRun->hp -= kWrongCost;
    return kSealWrong;
  }
  pRun->puzzle_solved[pRun->level] = 1;
  pRun->clues += 1;
  pRun->keys += 1;
  pRun->score += kSealScore;
  return kSealBroken;
}

/* The answer key folded to upper case; kNoKey when the caller is gone before answering. */
static int read_answer(void) {
  if (!od_carrier()) return kNoKey;
  return game_key_upper(kKeyWaitForever);
}

void puzzle(void) {
  if (run_state.puzzle_solved[run_state.level]) {
    scene("THE SEAL HAS ALREADY BEEN BROKEN.");
    put(3, 12, 11, "No second reward from this lock.");
    waitc();
    return;
  }
  scene("A RUSTED SEAL BARS YOUR PATH.");
  char question[kPuzzleQuestionMax];
  char right = puzzle_question(question, (int)sizeof question);
  prose(8, 14, question, kProseWide);
  prose(12, 7, choices, kProseWide);
  put(3, 16, 11, "CHOOSE 1 / 2 / 3");
  int outcome = puzzle_answer(&run_state, read_answer(), right);
  if (outcome == kSealBroken) {
    play_tune("MFT155O4L16G>C<E");
    put(3, 17, 10, "SEAL BROKEN! +125 SCORE, +1 KEY.");
    play_tune("MFT190O4L16CEG>C");
  } else if (outcome == kSealWrong) {
    char bite[48];
    snprintf(bite, sizeof bite, "WRONG! THE GATE BITES. -%d %s.", kWrongCost, season_words()->gauge);
    put(3, 17, 12, bite);
    play_tune("MFT85O2L8C.P8C");
  } else {
    return;
  }
  waitc();
}

} // namespace hollox
