/*
** fight.h - the rules of a guardian fight, without a screen: what an action costs and deals, the
** guardian's pattern, its answer, the round limit and the victory's rewards. The fight screen
** (combat) and the script searches of the tests play by these.
*/
#ifndef FIGHT_H
#define FIGHT_H

#include "state.h"

namespace hollox {

enum { kCombatRoundLimit = 70 };

/* The fight-local state; the guardian's start health stays the reference for bar and half test. */
struct fight_state {
  int health;
  int start;
  int round; /* i: rounds resolved so far */
  int pattern;
};

/* What one key did in a round. */
struct fight_round_result {
  int used;   /* 0: the key was not an action now; nothing changed and the round is drawn again */
  int tired;  /* the refusal was a strike without the stamina for it */
  int damage; /* dealt to the guardian */
  int struck; /* the guardian answered ... */
  int strike; /* ... and took this much health */
};

/* What a guardian's fall pays. */
struct fight_reward {
  int score;
  int coins;
  int keys;
};

/* The guardian's health at the start of a fight on stage index nLevel (0-7). */
int combat_guardian_health(int nLevel);
/* The guardian's pattern 0-7 for the live month and stage index nLevel. */
int combat_pattern(int nLevel);

/* The fight of the run's current level as it opens. */
fight_state fight_open(const run_state_record *pRun);

/*
** One round with key ('1' strike, '2' throw, '3' dodge, '4' special, '5' taunt, as read upper-case):
** the survivor's action, the pattern, the hit, the guardian's answer and the round count. Past the
** round limit the survivor is worn out (hp 0). Draws from the month's generator.
*/
fight_round_result fight_round(run_state_record *pRun, fight_state *pFight, int key);

/* The rewards of a victory on the run's current level. */
fight_reward fight_victory_reward(const run_state_record *pRun);

} // namespace hollox

#endif
