/*
** scores.h - the score store: score records, the InterBBS outbox, the bulletins and the daily lock,
** every write serialised between nodes by the write-lock directory.
*/
#ifndef SCORES_H
#define SCORES_H

#include <cstdint>
#include <cstdio>

namespace hollox {

enum { kScoreListMax = 512, kBulletinEntries = 20 };

/* Save statuses. */
enum { kScoreSaveFailed = 0, kScoreSaved = 1, kScoreSavedWithWarning = 2 };

/* One line of a score file. */
struct score_record {
  char date[32];
  char name[64];
  int32_t score;
  int32_t stage;
  int32_t mode;
};

/* Loads "data/daily.tsv" (daily set) or "data/story.tsv", best first; the number loaded. */
int read_scores(score_record *records, int daily);
/* Rewrites the four bulletins; 1 when all were written and closed. */
int export_scores(void);

/*
** Saves the finished run (mode 0 story, 1 daily): score record, outbox line, bulletins and, for the
** daily, the day's lock line. Returns a save status.
*/
int score_save(int mode);
/* The end-of-run screen with the save status. */
void score_result_screen(int status);

/* Reserves today's daily challenge for this caller; 1 reserved, 0 unavailable. */
int daily_reserve(void);
/* Shows the daily-unavailable screen (and clears in_adventure). */
void daily_unavailable_screen(void);
/* Gives the reservation back after a daily left with quit at its introduction. */
void daily_release(void);
/*
** Uses up the day for a daily left with quit after its first choice: the day's lock line, no score;
** the marker goes once the line is on file. 1 when recorded.
*/
int daily_forfeit(void);

/*
** 1 when the daily lock file holds the line of who for day stamp. Blank, garbled, short or
** over-long lines are skipped: one bad line must not open the day for everyone after it.
*/
int daily_lock_holds(FILE *file, const char *who, int stamp);

extern char daily_reservation[160];
extern int daily_reserved;

} // namespace hollox

#endif
