/*
** screen.h - the layout primitives every game screen is built from.
**
** The grid is 80 columns by 24 rows, counted from 1; row 25 is never written. The art panel sits at
** columns 47-80 of rows 4-17, so text in those rows must end by column 43. Colours are PC colour
** indexes, always on a black background.
*/
#ifndef SCREEN_H
#define SCREEN_H

namespace hollox {

enum {
  kScreenRows = 24,
  kTextColumn = 3,       /* where prose and the side text start */
  kBesideArtFirstRow = 4,
  kBesideArtLastRow = 17,
  kBesideArtLastColumn = 43,
  kBesideArtWidth = 41,   /* columns 3-43 */
  kStatusLastColumn = 45, /* rows 18-22 beside the picture's lower part end here */
  kLowerSideWidth = 43,   /* columns 3-45 */
  kProseLastRow = 20,
  kProseNarrow = 39,
  kProseWide = 40,
  kProseMaxWidth = 255   /* widths above this are taken as this */
};

/* Clears the screen and draws the two header rows; subtitle may be null. */
void header(const char *subtitle);
/* Draws text at (column, row) in colour, cut so it never runs into the art panel. */
void put(int column, int row, int colour, const char *text);
/* The same on a screen that draws no art: the text may run to column 78 in every row. */
void put_wide(int column, int row, int colour, const char *text);
/* Word-wraps text from column 3 down from row top, never below row 20. */
void prose(int top, int colour, const char *text, int width);
void prose_narrow(int top, int colour, const char *text);
void prose_wide(int top, int colour, const char *text);
void prose_story(int top, const char *text, int width);
/* A labelled 14-cell gauge for a value of 0-100. */
void bar(int row, const char *label, int value, int fill_colour);
/* The adventure screen: header, art panel, gauges and status line; text may be null. */
void scene(const char *text);
/* The continue prompt; sets quit_requested when the caller asks to leave. */
void waitc(void);

} // namespace hollox

#endif
