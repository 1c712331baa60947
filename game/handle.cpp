/*
** handle.cpp - survivor handles: the "|nn" colour codes, the plain form kept in player and the
** coloured drawing of a handle.
*/
#include <cstring>

#include "doorkit.h"
#include "profile.h"
#include "state.h"

namespace hollox {

enum {
  kHandleStartColour = 15, /* white until a code says otherwise */
  kHandleGapFirst = 44,    /* columns 44-46 stay empty before the art panel */
  kHandleGapLast = 46,
  kHandleStopColumn = 75
};

static int is_digit(char ch) { return ch >= '0' && ch <= '9'; }

/*
** A code is "|" and two digits worth 1 to 15. Reading stops at the first byte that does not fit,
** so a handle that ends right after the "|" or after one digit is never read past its end.
*/
int handle_colour_code(const char *handle) {
  if (handle == nullptr || handle[0] != '|' || !is_digit(handle[1]) || !is_digit(handle[2]))
    return 0;
  int value = (handle[1] - '0') * 10 + (handle[2] - '0');
  return value >= 1 && value <= 15 ? value : 0;
}

/*
** Codes are skipped whole; any other "|", every "\" and every byte outside 32-126 is dropped, so
** the plain form is safe for tab-separated score records. At most 24 characters are kept.
*/
void make_plain_handle(const char *handle) {
  size_t length = 0;
  const char *p = handle != nullptr ? handle : "";
  while (*p != '\0' && length < kPlainHandleMax) {
    if (handle_colour_code(p)) {
      p += 3;
      continue;
    }
    unsigned char ch = (unsigned char)*p++;
    if (ch == '|' || ch == '\\' || ch < 32 || ch > 126) continue;
    run_state.player[length++] = (char)ch;
  }
  run_state.player[length] = '\0';
  if (length == 0) strcpy(run_state.player, "TRAVELER");
}

/* Whether a handle character may land in this column. */
static int handle_column_drawable(int column) {
  if (column < 1 || column > 79) return 0;
  return column < kHandleGapFirst || column > kHandleGapLast;
}

/*
** Each character gets its own cursor move, so the columns of the gap before the art panel can be
** skipped without drawing over what is there. A "|" that starts no code is drawn like any byte.
*/
void render_handle(int column, int row, const char *handle) {
  int colour = kHandleStartColour;
  const char *p = handle != nullptr ? handle : "";
  while (*p != '\0' && column < kHandleStopColumn) {
    int code = handle_colour_code(p);
    if (code) {
      colour = code;
      p += 3;
      continue;
    }
    if (handle_column_drawable(column)) {
      char cell[2] = {*p, '\0'};
      od_set_color(colour, D_BLACK);
      od_set_cursor(row, column);
      od_disp_str(cell);
    }
    ++p;
    ++column;
  }
}

} // namespace hollox
