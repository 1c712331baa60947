/*
** hall.cpp - the hall of fame.
**
** It only reads: the local score files through read_scores, without the write lock, and the two
** leaderboard files the synchroniser replaces atomically. Those come from the hub, so every byte
** of their names that is not printable ASCII is replaced before it reaches the caller's terminal.
** The hall draws no art, so its score lines may run past column 43.
*/
#include "hall.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doorkit.h"
#include "keyinput.h"
#include "recordline.h"
#include "scores.h"
#include "screen.h"

namespace hollox {

enum {
  kHallEntries = 13,      /* local entries shown, rows 5-17 */
  kHallFirstRow = 5,
  kHallPromptRow = 21,
  kBoardCut = 76,
  kBoardLineMax = 191,    /* longer leaderboard lines are skipped */
  kBoardPromptRow = 22,
  kLineBuffer = 96        /* the widest formatted entry is 64 characters */
};

static const char kDailyBoard[] = "data/interbbs-daily.tsv";
static const char kStoryBoard[] = "data/interbbs-story.tsv";

/* Draws text at column 3 of row in colour on black, cut to cut characters (at most 76). */
static void hall_line(int row, int colour, const char *text, int cut) {
  char shown[kBoardCut + 1];
  if (cut > kBoardCut) cut = kBoardCut;
  snprintf(shown, sizeof shown, "%.*s", cut, text);
  od_set_color(colour, 0);
  od_set_cursor(row, kTextColumn);
  od_disp_str(shown);
}

/*
** Waits for one of the upper-case keys in choices, letters folded; Escape answers as "Q". Other
** keys are ignored. 0 once the carrier is gone.
*/
static int hall_choice(const char *choices) {
  for (;;) {
    if (!od_carrier()) return 0;
    int key = game_key_upper(kKeyWaitForever);
    if (key == kEscapeKey) return 'Q';
    if (key > 0 && strchr(choices, key) != nullptr) return key;
  }
}

/* ---- local lists ---- */

/* The chosen local list: header, at most 13 ranked lines or the empty-list note, and the keys. */
static void hall_draw_list(int daily) {
  static score_record list[kScoreListMax]; /* too big for the stack */
  int count = read_scores(list, daily);
  header(daily ? "DAILY CHALLENGE - TOP SCORES" : "STORY MODE - TOP SCORES");
  if (count == 0)
    put(4, 7, 7, daily ? "No Daily Challenge scores recorded yet." : "No Story Mode scores recorded yet.");
  for (int k = 0; k < count && k < kHallEntries; ++k) {
    char line[kLineBuffer];
    snprintf(line, sizeof line, "%2d. %-20.20s %7d  STAGE %d", k + 1, list[k].name,
             (int)list[k].score, (int)list[k].stage);
    hall_line(kHallFirstRow + k, k == 0 ? 14 : 7, line, kBoardCut);
  }
  put(kTextColumn, kHallPromptRow, 11, "[S] STORY  [D] DAILY  [I] INTERBBS  [C] LOBBY");
}

/* ---- leaderboards ---- */

/* Replaces every byte outside 32-126 with "?": hub text must not steer the caller's terminal. */
static void board_filter(char *text) {
  for (; *text != '\0'; ++text)
    if ((unsigned char)*text < 32 || (unsigned char)*text > 126) *text = '?';
}

/*
** Splits a line into BBS name, player name and score as "%47[^\t]\t%47[^\t]\t%d" does, except
** that a score outside the range of int makes the line unusable rather than undefined. 1 usable.
*/
static int board_parse(const char *line, board_entry *entry) {
  int used = -1;
  if (sscanf(line, "%47[^\t]\t%47[^\t]\t%n", entry->bbs, entry->player, &used) != 2 || used < 0)
    return 0;
  const char *digits = line + used;
  char *end = nullptr;
  errno = 0;
  long long value = strtoll(digits, &end, 10);
  if (end == digits || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  entry->score = (int)value;
  board_filter(entry->bbs);
  board_filter(entry->player);
  return 1;
}

int interbbs_next_entry(FILE *file, board_entry *entry) {
  char line[kBoardLineMax + 3]; /* the line, "\r\n" and the terminator */
  int got = read_record_line(file, line, sizeof line, kBoardLineMax);
  if (got <= 0) return got;
  return board_parse(line, entry);
}

/* Draws the leaderboard's usable lines as ranked entries, the first in yellow, the rest cyan. */
void interbbs_rows(const char *path, int first_row, int max_rows) {
  FILE *file = fopen(path, "r");
  if (file == nullptr) {
    put(kTextColumn, first_row, 12, "Leaderboard not synchronized yet.");
    return;
  }
  int shown = 0;
  int got;
  board_entry entry;
  while (shown < max_rows && (got = interbbs_next_entry(file, &entry)) >= 0) {
    if (got == 0) continue;
    ++shown;
    char text[kLineBuffer];
    snprintf(text, sizeof text, "%2d. %-20.20s %-15.15s %8d", shown, entry.bbs, entry.player,
             entry.score);
    hall_line(first_row + shown - 1, shown == 1 ? 14 : 11, text, kBoardCut);
  }
  fclose(file);
  if (shown == 0) put(kTextColumn, first_row, 12, "No scores in this category yet.");
}

/* Both leaderboards on one screen: six daily entries from row 6, five story entries from row 15. */
static void board_draw_all(void) {
  header("INTERBBS - TOP SCORES");
  put(kTextColumn, 4, 14, "DAILY NIGHTMARE");
  interbbs_rows(kDailyBoard, 6, 6);
  put(kTextColumn, 13, 14, "STORY MODE");
  interbbs_rows(kStoryBoard, 15, 5);
}

/* One leaderboard alone: up to 14 entries from row 5. */
static void board_draw_single(int daily) {
  header(daily ? "INTERBBS DAILY - TOP SCORES" : "INTERBBS STORY - TOP SCORES");
  interbbs_rows(daily ? kDailyBoard : kStoryBoard, 5, 14);
}

/* The InterBBS view; returns when the caller goes back to the local list or the line drops. */
static void hall_interbbs(void) {
  board_draw_all();
  for (;;) {
    put(kTextColumn, kBoardPromptRow, 11, "[A] ALL  [S] STORY  [D] DAILY  [C] RETURN");
    int key = hall_choice("ASDCQ");
    if (key == 'S' || key == 'D')
      board_draw_single(key == 'D');
    else if (key == 'A')
      board_draw_all();
    else
      return;
  }
}

/* ---- the hall ---- */

/* Starts on the story list; the last local choice survives a visit to the InterBBS view. */
void hall(void) {
  int daily = 0;
  for (;;) {
    hall_draw_list(daily);
    int key = hall_choice("SDICQ");
    if (key == 'S')
      daily = 0;
    else if (key == 'D')
      daily = 1;
    else if (key == 'I')
      hall_interbbs();
    else
      return;
  }
}

} // namespace hollox
