/*
** hall.h - the hall of fame: this BBS's story and daily top scores and the InterBBS leaderboards
** that the synchroniser downloads.
*/
#ifndef HALL_H
#define HALL_H

namespace hollox {

/* Runs the hall until the caller goes back to the lobby or the line drops. */
void hall(void);

/*
** Draws the leaderboard at path from column 3 of first_row down, at most max_rows entries, in the
** file's order; a missing file or one without a usable line gets a one-line note instead.
*/
void interbbs_rows(const char *path, int first_row, int max_rows);

} // namespace hollox

#endif
