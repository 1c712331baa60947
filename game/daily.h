/*
** daily.h - the daily challenge: one dated guardian fight, the same on every BBS on a UTC date,
** once per survivor per day.
**
** Everything that differs from day to day follows from the date: the seed, the start values, the
** guardian, the mission and the outcomes of its choices.
*/
#ifndef DAILY_H
#define DAILY_H

#include "state.h"

namespace hollox {

enum { kDailyDays = 31, kOmenCount = 8 };

/* How a daily ended: not started, left by a quit (nothing recorded), or saved. */
enum { kDailyUnavailable = 0, kDailyQuit = 1, kDailyDefeat = 2, kDailyVictory = 3 };

/* The regular months' omens, and October's mission tables (row d - 1 is used on day d). */
extern const char *const omens[kOmenCount];
extern const char *const daily_chapters[kDailyDays];
extern const char *const daily_decisions[kDailyDays];
extern const char *const daily_events[kDailyDays];
extern const char *const daily_results[kDailyDays];
extern const char *const daily_safe_results[kDailyDays];

/*
** Replaces the story start values with the day's: guardian, coins, health, upgrades, clues and
** stamina from season_day; on 31 October the final-guardian night. Expects the run state already
** at its class start values and Halloween_mode set.
*/
void daily_start_values(void);

/* The dated mission for day (1-31). The caller reads quit_requested afterwards. */
void daily_story(int day);

/* The shadows' offer on days 1, 4, 7, ...: one key, search (-7 health, +8 coins) or rest. */
void daily_shadow_choice(void);

/* The day's events as rules, without a screen. The safer route's rest, the same in every month. */
void daily_safer_rest(run_state_record *pRun);
/* The dangerous shortcut's outcome (0-4): coins, health, stamina, keys, blade, clues and score. */
void daily_shortcut(run_state_record *pRun, int outcome);
/* The shadows' offer answered with key (upper-case): "1" search, "2" rest, Q or Escape quit. */
void daily_shadow(run_state_record *pRun, int key);

/*
** The whole daily for the day already bound (season_bind or season_bind_time): the seed, the
** reservation, the start values, the introduction, the mission, the shadow choice or the seal,
** the fight, the Halloween finale on 31 October and the daily save. A quit before the mission's
** first choice gives the reservation back and records nothing; a later one records the day without
** a score. Returns one of the outcomes above, with in_adventure 0; quit_requested
** is 0 except after the unavailable screen, where the continue prompt left it.
*/
int daily_run(void);

} // namespace hollox

#endif
