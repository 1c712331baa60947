/*
** hall.h - the hall of fame: this BBS's story and daily top scores and the InterBBS leaderboards
** that the synchroniser downloads.
*/
#ifndef HALL_H
#define HALL_H

#include <cstdio>

namespace hollox {

enum { kBoardFieldMax = 47 }; /* characters read of the BBS and player names */

/* One usable leaderboard line; its names hold printable ASCII only. */
struct board_entry {
  char bbs[kBoardFieldMax + 1];
  char player[kBoardFieldMax + 1];
  int score;
};

/*
** Reads the next line of a leaderboard file: 1 a usable line (entry set), 0 a line that is
** skipped (too long, or not the three fields), -1 at the end of the file.
*/
int interbbs_next_entry(FILE *file, board_entry *entry);

/* Runs the hall until the caller goes back to the lobby or the line drops. */
void hall(void);

/*
** Draws the leaderboard at path from column 3 of first_row down, at most max_rows entries, in the
** file's order; a missing file or one without a usable line gets a one-line note instead.
*/
void interbbs_rows(const char *path, int first_row, int max_rows);

} // namespace hollox

#endif
