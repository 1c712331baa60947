/*
** art_data.cpp - the picture content: twelve month pictures and the harvest creature.
**
** Each picture is a file of its own in game/art/ (NAME.pix): 38 rows of 30 pixels, one letter per
** pixel, lines starting with "#" are comments. The build turns each into NAME.inc, a list of quoted
** rows, and the rows are folded at compile time into 19 rows of cells holding two pixels each. Legend (PC colour order):
**
**   .  0 black      b  1 blue         g  2 green        c  3 cyan
**   r  4 red        m  5 magenta      n  6 brown        w  7 grey
**   k  8 dark grey  B  9 light blue   G 10 light green  C 11 light cyan
**   R 12 light red  M 13 light magenta Y 14 yellow      W 15 white
*/
#include "art.h"

namespace hollox {

enum { kPixelRows = kArtRows * 2 };

static constexpr char kLegend[] = ".bgcrmnwkBGCRMYW";

/* The colour of a legend letter, -1 for any other letter. */
static constexpr int legend_colour(char ch) {
  for (int i = 0; i < 16; ++i)
    if (kLegend[i] == ch) return i;
  return -1;
}

/* True when every row is 30 legend letters; with allowed != 0 only colours in that bit set. */
static constexpr bool pixels_valid(const char *const (&rows)[kPixelRows], unsigned allowed) {
  for (int r = 0; r < kPixelRows; ++r) {
    int length = 0;
    while (rows[r][length] != '\0') {
      int colour = legend_colour(rows[r][length]);
      if (colour < 0 || (allowed != 0 && !(allowed & (1u << colour)))) return false;
      ++length;
    }
    if (length != kArtColumns) return false;
  }
  return true;
}

/* One month cell from its two pixels: equal pixels are a full block, others a half block. */
static constexpr art_cell cell_of(int upper, int lower) {
  if (upper == lower) return art_cell{0xDB, (uint8_t)upper, 0};
  return two_pixel_cell(upper, lower);
}

/* Folds a month's pixel rows into its cells. */
static constexpr art_picture make_picture(const char *const (&rows)[kPixelRows]) {
  art_picture picture{};
  for (int r = 0; r < kArtRows; ++r)
    for (int c = 0; c < kArtColumns; ++c)
      picture.cells[r][c] = cell_of(legend_colour(rows[2 * r][c]), legend_colour(rows[2 * r + 1][c]));
  return picture;
}

/* Folds the creature's pixel rows into (upper, lower) colour pairs. */
static constexpr pixel_picture make_pixels(const char *const (&rows)[kPixelRows]) {
  pixel_picture picture{};
  for (int r = 0; r < kArtRows; ++r)
    for (int c = 0; c < kArtColumns; ++c)
      picture.cells[r][c] = pixel_cell{(uint8_t)legend_colour(rows[2 * r][c]),
                                       (uint8_t)legend_colour(rows[2 * r + 1][c])};
  return picture;
}

/* January: the town clock frozen at midnight, snow and icy firs. */
static constexpr const char *kJanuary[kPixelRows] = {
#include "january.inc"
};

/* February: a cracked heart inside a brass gear, tied with a ribbon. */
static constexpr const char *kFebruary[kPixelRows] = {
#include "february.inc"
};

/* March: the rainbow over the hills and its pot of false gold. */
static constexpr const char *kMarch[kPixelRows] = {
#include "march.inc"
};

/* April: a storm cloud with lightning over a nest of painted eggs. */
static constexpr const char *kApril[kPixelRows] = {
#include "april.inc"
};

/* May: the thorn rose wearing a crown, flowers in the grass. */
static constexpr const char *kMay[kPixelRows] = {
#include "may.inc"
};

/* June: the sun that will not set over the sea and a striped lighthouse. */
static constexpr const char *kJune[kPixelRows] = {
#include "june.inc"
};

/* July: fireworks over the town skyline. */
static constexpr const char *kJuly[kPixelRows] = {
#include "july.inc"
};

/* August: an angler fish with its lure under the sea, kelp and sand. */
static constexpr const char *kAugust[kPixelRows] = {
#include "august.inc"
};

/* September: the school bell in its brick belfry, falling leaves, an apple. */
static constexpr const char *kSeptember[kPixelRows] = {
#include "september.inc"
};

/* October: a carved pumpkin under a grey moon, bats in the sky. */
static constexpr const char *kOctober[kPixelRows] = {
#include "october.inc"
};

/* November: the roast on its platter between two candles. */
static constexpr const char *kNovember[kPixelRows] = {
#include "november.inc"
};

/* December: the decorated tree with its star, presents and snow. */
static constexpr const char *kDecember[kPixelRows] = {
#include "december.inc"
};

/* The harvest creature: carved face with yellow eyes and a green stem, the grey moon at the
** upper left and two small creatures in the lower corners. */
static constexpr const char *kHollox[kPixelRows] = {
#include "hollox.inc"
};

static_assert(pixels_valid(kJanuary, 0) && pixels_valid(kFebruary, 0) && pixels_valid(kMarch, 0) &&
              pixels_valid(kApril, 0) && pixels_valid(kMay, 0) && pixels_valid(kJune, 0) &&
              pixels_valid(kJuly, 0) && pixels_valid(kAugust, 0) && pixels_valid(kSeptember, 0) &&
              pixels_valid(kOctober, 0) && pixels_valid(kNovember, 0) && pixels_valid(kDecember, 0),
              "a month picture row is not 30 legend letters");

/* The creature keeps to black, green, brown, grey, dark grey, yellow and white. */
static constexpr unsigned kCreatureColours =
    (1u << 0) | (1u << 2) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 14) | (1u << 15);
static_assert(pixels_valid(kHollox, kCreatureColours), "the creature uses a colour it must not");

constinit const art_picture seasonal_art[12] = {
    make_picture(kJanuary), make_picture(kFebruary), make_picture(kMarch),
    make_picture(kApril),   make_picture(kMay),      make_picture(kJune),
    make_picture(kJuly),    make_picture(kAugust),   make_picture(kSeptember),
    make_picture(kOctober), make_picture(kNovember), make_picture(kDecember)};

constinit const pixel_picture hollox_pixels = make_pixels(kHollox);

} // namespace hollox
