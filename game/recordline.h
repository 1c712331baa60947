/*
** recordline.h - one line of the game's record files (score files, the daily lock, the
** leaderboards), read so that a bad line is skipped whole and never takes the next one with it.
*/
#ifndef RECORDLINE_H
#define RECORDLINE_H

#include <cstddef>
#include <cstdio>

namespace hollox {

/*
** Reads the next line into line (size bytes) without its line end (trailing carriage returns and
** line feeds). 1 for a line of at most longest characters; 0 for a line that is skipped: longer
** than that or than line holds, or holding a zero byte (read to its end either way); -1 at the end
** of the file.
*/
int read_record_line(FILE *file, char *line, size_t size, size_t longest);

} // namespace hollox

#endif
