/*
** calendar.h - the season calendar, the twelve month campaigns and the game's random generator.
**
** Which campaign is live depends on the UTC date alone, so every BBS plays the same month on the
** same day.
*/
#ifndef CALENDAR_H
#define CALENDAR_H

#include <cstdint>
#include <ctime>

namespace hollox {

enum { kSeasonCount = 12, kStageCount = 8, kOctober = 9 };

/*
** One month's campaign; the texts are plain CP437 without colour codes. The stage clues and
** discoveries of the regular months follow two sentence rules, so they are made from the places
** and guardians (season_clue, season_discovery); October's are written out.
*/
struct season_record {
  const char *month_name;
  const char *title;
  const char *intro;
  const char *goal;
  const char *ending;
  const char *places[kStageCount];
  const char *bosses[kStageCount];
};

extern const season_record seasons[kSeasonCount];
extern const char *const october_clues[kStageCount];
extern const char *const october_discoveries[kStageCount];

/* The clue and discovery of a stage (0-7) of a month (0-11). */
const char *season_clue(int nMonth, int nStage);
const char *season_discovery(int nMonth, int nStage);

/*
** The words that follow the month: October's harvest wording, or the plain wording of the other
** months. Every text that names health, money or the survivor's attack takes its words from here.
*/
struct season_wording {
  const char *gauge;       /* the health gauge: "SANITY" / "HEALTH" */
  const char *gauge_lower; /* the same inside a sentence */
  const char *money;       /* "CANDY" / "TOKENS" */
  const char *money_lower;
  const char *attack;      /* what the CARVER's bonus adds to: "carving" / "strike" */
  const char *round_text;  /* the scene line of a guardian fight */
  const char *fight_actions;
  const char *fight_won;
  const char *trunk_offers[7]; /* keys 1-7 */
};

extern const season_wording october_wording;
extern const season_wording regular_wording;
/* The wording of the live month. */
const season_wording *season_words(void);

/* Calendar state, bound from the clock by season_bind. */
extern int season_index;
extern int season_day;
extern int season_year;
extern int season_stamp;

/* The live month's eight stages, index = level. */
extern const char *places[kStageCount];
extern const char *bosses[kStageCount];
extern const char *stage_clues[kStageCount];
extern const char *stage_discoveries[kStageCount];

/* Reads the clock and binds the month and its content. */
void season_bind(void);
/* The same for a given moment (seconds since 1970). */
void season_bind_time(time_t nNow);

/* 1 on 31 October (UTC). */
int season_is_halloween_night(void);

/* The game's random generator: state = state * 1664525 + 1013904223; a draw is the new state >> 1. */
extern uint32_t seasonal_rng_state;
uint32_t seasonal_rng_next(void);

} // namespace hollox

#endif
