/*
** puzzle.h - the seal of each stage: an October riddle or, in the other months, an everyday object
** that describes itself. A right answer pays once per stage; a wrong one bites.
*/
#ifndef PUZZLE_H
#define PUZZLE_H

#include "state.h"

namespace hollox {

enum { kPuzzleQuestionMax = 160, kPuzzleChoicesMax = 100 };

/* The objects of the regular months and what each says of itself, by object index. */
extern const char *const items[8];
extern const char *const hints[8];
/* October's riddles by stage: question, choice line and the right key ("21231223", unterminated). */
extern const char *const riddle[8];
extern const char *const options[8];
extern const char answers[8];

/* The choice line of the last question asked. */
extern char choices[kPuzzleChoicesMax];

/*
** Builds the current stage's question and choice line (into choices) for the live month; returns
** the right key, '1' to '3'.
*/
char puzzle_question(char *pszQuestion, int nSize);

/* How an answer went: no answer (a quit or a hang-up), the seal broken, or a wrong answer. */
enum { kSealUnanswered = 0, kSealBroken = 1, kSealWrong = 2 };

/*
** Settles key (upper-case; kNoKey when the caller went) against the right one: a right answer
** breaks the run's current seal (+1 clue, +1 key, +125), a wrong one costs 12 health, Q or Escape
** asks to quit.
*/
int puzzle_answer(run_state_record *pRun, int key, char right);

/* The seal puzzle of the current level; callers read hp and quit_requested afterwards. */
void puzzle(void);

} // namespace hollox

#endif
