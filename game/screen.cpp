/*
** screen.cpp - header, placed text, prose, gauges, the adventure scene and the continue prompt.
**
** Everything is drawn through put, so the one rule that keeps text out of the art panel lives in
** one place.
*/
#include "screen.h"

#include <cstdio>
#include <cstring>

#include "art.h"
#include "calendar.h"
#include "doorkit.h"
#include "keyinput.h"
#include "state.h"

namespace hollox {

/* Light, medium and dark shade, four full blocks, then the shades back down. */
static constexpr char kDecoration[] = "\xB0\xB1\xB2\xDB\xDB\xDB\xDB\xB2\xB1\xB0";

enum {
  kLastColumn = 79,   /* room is counted up to here */
  kPutBuffer = 80,    /* the longest cut text (78) and its terminator */
  kArtNearColumn = 46, /* beside the art, texts starting up to here must end by column 43 */
  kBarCells = 14,
  kBarLabelColumn = 3,
  kBarOpenColumn = 13,
  kBarFirstCell = 14,
  kBarCloseColumn = 28
};

/* Draws at most room characters of text at (column, row) in colour on black. */
static void put_cut(int column, int row, int colour, const char *text, int room) {
  char cut[kPutBuffer];
  int length = 0;
  while (length < room && length < kPutBuffer - 1 && text[length] != '\0') {
    cut[length] = text[length];
    ++length;
  }
  cut[length] = '\0';
  od_set_color(colour, 0);
  od_set_cursor(row, column);
  od_disp_str(cut);
}

/*
** Draws text at (column, row) in colour on black. The room runs to column 79; beside the art
** (rows 4-17) a text starting at column 46 or left of it must end by column 43.
*/
void put(int column, int row, int colour, const char *text) {
  if (text == nullptr || column < 1 || column > kLastColumn || row < 1 || row > kScreenRows) return;
  int room = kLastColumn - column;
  if (row >= kBesideArtFirstRow && row <= kBesideArtLastRow && column <= kArtNearColumn) {
    room = kBesideArtLastColumn + 1 - column;
    if (room < 1) return;
  }
  put_cut(column, row, colour, text, room);
}

/* The same for a screen without the art panel: in every row the text may run to column 78. */
void put_wide(int column, int row, int colour, const char *text) {
  if (text == nullptr || column < 1 || column > kLastColumn || row < 1 || row > kScreenRows) return;
  put_cut(column, row, colour, text, kLastColumn - column);
}

/*
** Clears the screen, then row 1: the title and the subtitle (cut to 37); row 2: the decoration,
** the BBS name (at most 20 characters) and the decoration again two columns after the name.
*/
void header(const char *subtitle) {
  od_clr_scr();
  put(2, 1, 11, season_index == kOctober ? "HARVESTWRATH" : "HOLLOX - CALENVALE");
  if (subtitle != nullptr) put(42, 1, 14, subtitle);
  put(2, 2, 8, kDecoration);
  char name[24];
  snprintf(name, sizeof name, "%.20s", bbs_name);
  put(15, 2, 8, name);
  put((int)strlen(name) + 17, 2, 8, kDecoration);
}

/* One paragraph being laid out: the line in progress and the row it will go to. */
struct prose_layout {
  int row;
  int colour;
  int width;
  int stopped; /* the next line would fall below row 20 */
  int length;
  char line[kProseMaxWidth + 1];
};

/* Prints the line in progress (put makes the cut) and moves to the next row. */
static void prose_end_line(prose_layout *layout) {
  if (layout->length > 0) {
    layout->line[layout->length] = '\0';
    put(kTextColumn, layout->row, layout->colour, layout->line);
  }
  layout->length = 0;
  layout->row++;
  if (layout->row > kProseLastRow) layout->stopped = 1;
}

/*
** Adds one word. A word that does not fit starts a new line; a word wider than a line is cut into
** full-width pieces on rows of their own, and its last piece starts the next line.
*/
static void prose_add_word(prose_layout *layout, const char *word, int size) {
  if (layout->length > 0 && layout->length + 1 + size > layout->width) prose_end_line(layout);
  while (!layout->stopped && size > layout->width) {
    memcpy(layout->line, word, (size_t)layout->width);
    layout->length = layout->width;
    prose_end_line(layout);
    word += layout->width;
    size -= layout->width;
  }
  if (layout->stopped) return;
  if (layout->length > 0) layout->line[layout->length++] = ' ';
  memcpy(layout->line + layout->length, word, (size_t)size);
  layout->length += size;
}

/*
** Lays out text from column 3, row top down, in lines of at most width characters. Blanks
** separate words, a line feed ends a line, and whatever would go below row 20 is dropped.
*/
void prose(int top, int colour, const char *text, int width) {
  if (text == nullptr || width < 1) return; /* a zero width would never finish a word */
  prose_layout layout;
  layout.row = top;
  layout.colour = colour;
  layout.width = width > kProseMaxWidth ? kProseMaxWidth : width;
  layout.stopped = top > kProseLastRow;
  layout.length = 0;
  const char *at = text;
  while (*at != '\0' && !layout.stopped) {
    if (*at == ' ') {
      ++at;
    } else if (*at == '\n') {
      prose_end_line(&layout);
      ++at;
    } else {
      const char *word = at;
      while (*at != '\0' && *at != ' ' && *at != '\n') ++at;
      prose_add_word(&layout, word, (int)(at - word));
    }
  }
  if (!layout.stopped && layout.length > 0) {
    layout.line[layout.length] = '\0';
    put(kTextColumn, layout.row, layout.colour, layout.line);
  }
}

/* The narrow side-text form, 39 columns. */
void prose_narrow(int top, int colour, const char *text) { prose(top, colour, text, kProseNarrow); }

/* The wide side-text form, 40 columns. */
void prose_wide(int top, int colour, const char *text) { prose(top, colour, text, kProseWide); }

/* Story text, always yellow. */
void prose_story(int top, const char *text, int width) { prose(top, 14, text, width); }

/*
** Label, brackets and 14 cells: value x 14 / 100 full blocks in the fill colour, light shade for
** the rest. Each cell is its own put; the kit drops the repeated colour changes.
*/
void bar(int row, const char *label, int value, int fill_colour) {
  long long filled = (long long)value * kBarCells / 100;
  if (filled < 0) filled = 0;
  if (filled > kBarCells) filled = kBarCells;
  char text[kPutBuffer];
  snprintf(text, sizeof text, "%-9s", label != nullptr ? label : "");
  put(kBarLabelColumn, row, 7, text);
  put(kBarOpenColumn, row, 8, "[");
  for (int cell = 0; cell < kBarCells; ++cell) {
    if (cell < filled)
      put(kBarFirstCell + cell, row, fill_colour, "\xDB");
    else
      put(kBarFirstCell + cell, row, 8, "\xB0");
  }
  put(kBarCloseColumn, row, 8, "]");
}

/* The status line's labels: in full, and short for when the full line would not fit. */
static constexpr const char *kStatusLabels[4] = {"STAGE", "SCORE", "KEYS", "CLUES"};
static constexpr const char *kStatusShortLabels[4] = {"STG", "PTS", "KEY", "CLU"};

/*
** Writes the status line with the last nShort labels shortened. Returns 1 when the whole line
** fits in room; otherwise line holds the fields that fitted, whole.
*/
static int status_fields(char *line, size_t size, size_t room, int nShort) {
  const char *labels[4];
  for (int i = 0; i < 4; ++i) labels[i] = i >= 4 - nShort ? kStatusShortLabels[i] : kStatusLabels[i];
  char fields[5][40];
  snprintf(fields[0], sizeof fields[0], "%s %d/8", labels[0], run_state.level + 1);
  snprintf(fields[1], sizeof fields[1], "%s %d", labels[1], run_state.score);
  snprintf(fields[2], sizeof fields[2], "%s %d", season_words()->money, run_state.coins);
  snprintf(fields[3], sizeof fields[3], "%s %d", labels[2], run_state.keys);
  snprintf(fields[4], sizeof fields[4], "%s %d", labels[3], run_state.clues);
  if (room >= size) room = size - 1;
  line[0] = '\0';
  size_t length = 0;
  for (const char *field : fields) {
    size_t need = strlen(field) + (length > 0 ? 1 : 0);
    if (length + need > room) return 0;
    snprintf(line + length, size - length, "%s%s", length > 0 ? " " : "", field);
    length += need;
  }
  return 1;
}

/*
** "STAGE s/8 SCORE n <money> c KEYS k CLUES l", ending by column 45 so it stays clear of the art
** panel's columns: when the numbers grow too long, labels are shortened from the end, and as a
** last resort the fields that still do not fit are left off.
*/
static void status_line(char *line, size_t size) {
  size_t room = kLowerSideWidth;
  for (int nShort = 0; nShort <= 4; ++nShort)
    if (status_fields(line, size, room, nShort)) return;
}

/*
** The adventure screen of the current stage: header with the place, the month's picture (the
** later stages in variant 2), the scene text wrapped beside the art from row 5, both gauges and
** the status line.
*/
void scene(const char *text) {
  header(places[run_state.level]);
  int variant = run_state.level > 4 ? 2 : 0;
  if (season_index == kOctober)
    hollox_art(47, 4, variant);
  else
    seasonal_draw(47, variant);
  if (text != nullptr) prose(5, 7, text, kBesideArtWidth);
  bar(18, season_words()->gauge, run_state.hp, 10);
  bar(20, "STAMINA", run_state.energy, 11);
  char status[kPutBuffer];
  status_line(status, sizeof status);
  put(kTextColumn, 22, 14, status);
}

/*
** Shows the prompt and waits for C, Q or Escape. Other keys are ignored unless the quit flag was
** set meanwhile. Without a carrier it returns at once and leaves the ending to the kit's kernel.
*/
void waitc(void) {
  put(4, 23, 7,
      run_state.in_adventure ? "[C] CONTINUE     [Q] BACK TO LOBBY"
                             : "[C] CONTINUE     [Q] RETURN TO BBS");
  for (;;) {
    if (!od_carrier()) return;
    int key = game_key_upper(kKeyWaitForever);
    if (key == 'C') return;
    if (key == 'Q' || key == kEscapeKey) {
      run_state.quit_requested = 1;
      return;
    }
    if (run_state.quit_requested) return;
  }
}

} // namespace hollox
