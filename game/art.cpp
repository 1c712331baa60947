/*
** art.cpp - drawing the month pictures and the harvest creature with their colour effects, the
** end-of-run explosion and ANSI music.
**
** A picture is sent row by row as runs of equal colour: one colour change, one cursor move and
** one string per run, which keeps a full picture to a few hundred sequences.
*/
#include "art.h"

#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "doorkit.h"
#include "screen.h"
#include "state.h"

namespace hollox {

enum {
  kLastArtColumn = 79, /* a run never goes past it */
  kSeasonalTop = 4,
  kExplosionTop = 3,
  kExplosionFrames = 12,
  kTuneBuffer = 256
};

/* Left column and variant of each explosion frame: the picture shakes and breaks up. */
static constexpr struct {
  uint8_t left;
  uint8_t variant;
} kExplosionFrame[kExplosionFrames] = {{28, 2}, {27, 2}, {27, 2}, {28, 3}, {27, 3}, {27, 3},
                                       {28, 3}, {27, 3}, {27, 4}, {28, 4}, {27, 4}, {27, 4}};

/*
** Sends one picture row at screen_row from column left, grouping cells of equal (foreground,
** background) into runs. Cells past column 79 (or left of column 1) are not sent.
*/
static void draw_row(int screen_row, int left, const art_cell row[kArtColumns]) {
  if (screen_row < 1 || screen_row > kScreenRows) return;
  int c = 0;
  while (c < kArtColumns && left + c < 1) ++c;
  while (c < kArtColumns && left + c <= kLastArtColumn) {
    char run[kArtColumns + 1];
    int length = 0;
    int end = c;
    while (end < kArtColumns && left + end <= kLastArtColumn && row[end].fg == row[c].fg &&
           row[end].bg == row[c].bg)
      run[length++] = (char)row[end++].ch;
    run[length] = '\0';
    od_set_color(row[c].fg, row[c].bg);
    od_set_cursor(screen_row, left + c);
    od_disp_str(run);
    c = end;
  }
}

/*
** A month cell after the variant: variant 3 whitens the coloured foreground on every ninth
** diagonal, variant 4 blanks every third diagonal. Variants 0-2 leave the picture as stored.
*/
static art_cell seasonal_cell(art_cell cell, int row, int column, int variant) {
  if (variant == 3 && cell.fg != 0 && (row + column) % 9 == 0) cell.fg = 15;
  if (variant == 4 && (row + column) % 3 == 0) cell = art_cell{' ', 0, 0};
  return cell;
}

/* The live month's picture with its top row at screen row top. */
static void seasonal_draw_at(int left, int top, int variant) {
  const art_picture *picture = &seasonal_art[season_index];
  for (int r = 0; r < kArtRows; ++r) {
    art_cell row[kArtColumns];
    for (int c = 0; c < kArtColumns; ++c)
      row[c] = seasonal_cell(picture->cells[r][c], r, c, variant);
    draw_row(top + r, left, row);
  }
  od_set_color(7, 0);
}

/* Draws the live month's picture from column left on rows 4-22. */
void seasonal_draw(int left, int variant) { seasonal_draw_at(left, kSeasonalTop, variant); }

/*
** The colour of one creature pixel. Brown is the body: red flecks at the outer columns, yellow
** glints in the middle, black carving lines in rows 11-15, then the flashes of variants 2 and 3.
** Yellow turns white in variant 1 (rows 7-12), green gets light flecks, and variant 4 blacks out
** a fifth of whatever is not already final.
*/
int harvest_color(int colour, int row, int column, int variant) {
  int result = colour;
  if (colour == 6) {
    int distance = column > 15 ? column - 15 : 15 - column;
    if (distance > 9)
      result = (row + column) % 4 == 0 ? 4 : 6;
    else if (distance < 5)
      result = (row + column) % 9 == 0 ? 14 : 6;
    if (row >= 11 && row <= 15 && column % 7 == 0) result = 0;
    if (variant == 2) return (row + column) % 13 == 0 ? 12 : result;
    if (variant == 3) return (row + column) % 5 == 0 ? 15 : result;
  } else if (colour == 14) {
    if (variant == 1 && row >= 7 && row <= 12) result = 15;
  } else if (colour == 2) {
    if ((row + column) % 7 == 0) result = 10;
  }
  if (variant == 4 && (column + 3 * row) % 5 == 0) result = 0;
  return result;
}

/*
** Draws the creature from column left on rows top to top + 18: each cell the upper pixel over the
** lower one, as an upper half block unless a bright lower pixel would need a blinking background
** (two_pixel_cell then turns the cell round). Variant 3 adds yellow sparks over red on every
** eleventh diagonal.
*/
void hollox_art(int left, int top, int variant) {
  for (int r = 0; r < kArtRows; ++r) {
    art_cell row[kArtColumns];
    for (int c = 0; c < kArtColumns; ++c) {
      const pixel_cell &pixels = hollox_pixels.cells[r][c];
      int upper = harvest_color(pixels.upper, r, c, variant);
      int lower = harvest_color(pixels.lower, r, c, variant);
      if (variant == 3 && (r + c) % 11 == 0) {
        upper = 14;
        lower = 12;
      }
      row[c] = two_pixel_cell(upper, lower);
    }
    draw_row(top + r, left, row);
  }
  od_set_color(7, 0);
}

/*
** Twelve frames of the month's picture shaking and breaking up under the title, with the closing
** line flashing red and yellow; each frame stays a little longer. Stops when the caller is gone.
*/
void explosion(int kind) {
  int victory = kind == 0;
  int october = season_index == kOctober;
  play_tune(victory ? "MFT145O4L8CDEFGAB>C" : "MFT85O3L4C.P8<G.C");
  const char *title = victory ? "THE FINAL SEAL BREAKS!" : "THE ADVENTURE ENDS";
  const char *line = victory  ? "SOMEONE GET THE MARSHMALLOWS!"
                     : october ? "THE PUMPKINS HAVE YOUR KEYS NOW."
                               : "THE GUARDIAN CLAIMS YOUR SEALS.";
  for (int i = 0; i < kExplosionFrames; ++i) {
    if (!od_carrier()) return;
    header(title);
    if (october)
      hollox_art(kExplosionFrame[i].left, kExplosionTop, kExplosionFrame[i].variant);
    else
      seasonal_draw_at(kExplosionFrame[i].left, kExplosionTop, kExplosionFrame[i].variant);
    put(5, 22, i % 2 == 1 ? 14 : 12, line);
    od_sleep((uint32_t)(115 + 15 * i));
  }
}

/*
** ANSI music: ESC [ | the tune, then 0x0E to end the music and 0x0F (shift-in) so a terminal
** without music support keeps its normal character set. Silent callers get nothing at all.
*/
void play_tune(const char *mml) {
  if (!sound_enabled || mml == nullptr || strlen(mml) > kTuneMaxLength) return;
  char sequence[kTuneBuffer];
  snprintf(sequence, sizeof sequence, "\x1b[|%s\x0e\x0f", mml);
  od_disp_str(sequence);
}

} // namespace hollox
