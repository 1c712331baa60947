/*
** puzzle.h - the seal of each stage: an October riddle or, in the other months, an everyday object
** that describes itself. A right answer pays once per stage; a wrong one bites.
*/
#ifndef PUZZLE_H
#define PUZZLE_H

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

/* The seal puzzle of the current level; callers read hp and quit_requested afterwards. */
void puzzle(void);

} // namespace hollox

#endif
