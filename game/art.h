/*
** art.h - the month pictures, the harvest creature, their colour effects, the end-of-run explosion
** and ANSI music.
**
** Both pictures are 19 rows of 30 cells, two vertical pixels per cell. A variant (0-4) recolours
** them while they are drawn; the explosion animates through variants 2, 3 and 4.
*/
#ifndef ART_H
#define ART_H

#include <cstdint>

namespace hollox {

enum { kArtRows = 19, kArtColumns = 30, kTuneMaxLength = 220 };

/* One cell of a month picture: a block character (0xDB, 0xDF or 0xDC), foreground 0-15, background 0-7. */
struct art_cell {
  uint8_t ch;
  uint8_t fg;
  uint8_t bg;
};

/* One creature cell: the colours of its upper and lower pixel. */
struct pixel_cell {
  uint8_t upper;
  uint8_t lower;
};

struct art_picture {
  art_cell cells[kArtRows][kArtColumns];
};

struct pixel_picture {
  pixel_cell cells[kArtRows][kArtColumns];
};

/*
** The cell that shows two vertical pixels of different colours without a bright background (which
** blinks on many terminals): the upper half block over a dark lower pixel, else the lower half
** block over a dark upper one; two bright pixels make a full block when equal, else the lower one
** is shown in its dark shade.
*/
constexpr art_cell two_pixel_cell(int upper, int lower) {
  if (lower < 8) return art_cell{0xDF, (uint8_t)upper, (uint8_t)lower};
  if (upper < 8) return art_cell{0xDC, (uint8_t)lower, (uint8_t)upper};
  if (upper == lower) return art_cell{0xDB, (uint8_t)upper, 0};
  return art_cell{0xDF, (uint8_t)upper, (uint8_t)(lower & 7)};
}

/* Indexed by season_index, 0 January ... 11 December. */
extern const art_picture seasonal_art[12];
extern const pixel_picture hollox_pixels;

/* Draws the live month's picture from column left on rows 4-22. */
void seasonal_draw(int left, int variant);
/* Draws the harvest creature from column left on rows top to top + 18. */
void hollox_art(int left, int top, int variant);
/* The colour one creature pixel is drawn in, for picture row 0-18 and column 0-29. */
int harvest_color(int colour, int row, int column, int variant);
/* The end-of-run animation with its tune: kind 0 victory, 1 defeat. */
void explosion(int kind);
/* Sends an MML tune as ANSI music when the caller turned music on; longer than 220 is skipped. */
void play_tune(const char *mml);

} // namespace hollox

#endif
