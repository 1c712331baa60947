/*
** combat.h - one guardian fight of the current stage, turn by turn, against the run state.
*/
#ifndef COMBAT_H
#define COMBAT_H

#include "fight.h"

namespace hollox {

/* A tune per stage, played when the fight opens and again on victory. */
extern const char *const boss_themes[8];
/* October's guardians speak under the action menu, one line per stage. */
extern const char *const boss_taunts[8];

/*
** Fights the guardian of the current level. Ends on victory (rewards and a key), when hp drops to
** 0 or below, on quit, on carrier loss or after round 70. All effects go through the run state.
*/
void combat(void);

} // namespace hollox

#endif
