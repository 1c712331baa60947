/*
** run.h - one adventure: the story campaign of the month or the daily challenge.
*/
#ifndef RUN_H
#define RUN_H

namespace hollox {

enum { kRunStory = 0, kRunDaily = 1 };

/*
** Plays one adventure and returns to the lobby with in_adventure and quit_requested cleared.
** Mode 0 binds the month and plays the story; mode 1 binds the day and plays its daily challenge.
*/
void run(int mode);

/* The start values both kinds of run share: upgrades, flags and counters cleared, class bonuses. */
void run_start_state(void);

/*
** The story run of the month already bound (season_bind or season_bind_time): the seed, the start
** values, the introduction, eight stages and the ending with its score.
*/
void run_story(void);

/* The field actions of a stage on screen: a search (up to three with effect) and the supplies trunk. */
void explore(void);
void trunk(void);

/*
** The three steps of Halloween night after the last guardian. Returns 1 when the victory path goes
** on, 0 when the run is to be scored at once (a quit, or health gone).
*/
int halloween_finale(void);

} // namespace hollox

#endif
