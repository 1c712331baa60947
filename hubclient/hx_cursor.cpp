// The upload cursor file: its one parse and its one text.
#include "hx_cursor.h"

#include <cctype>
#include <cstdio>

#include "hubclient.h"

// Converts the upload offset between a 64-bit number and its one-line text. Reading loads the file
// and hands it to the parser; writing formats the number and replaces the file atomically. The
// caller's offset is set only on HX_CURSOR_OK, so a failed read leaves the old value in place.
int hx_cursor_parse(const char *text, uint64_t *offset) {
  const char *p = text;
  while (*p != '\0' && isspace((unsigned char)*p)) ++p;
  if (!isdigit((unsigned char)*p)) return HX_CURSOR_MALFORMED;
  uint64_t value = 0;
  int overflow = 0;
  for (; isdigit((unsigned char)*p); ++p) {
    unsigned digit = (unsigned)(*p - '0');
    // Tests before multiplying: after 1844674407370955161 a 5 still fits and a 6 does not. The
    // loop runs on, so bad trailing text is reported as malformed even when the number is too
    // large.
    if (value > (UINT64_MAX - digit) / 10) overflow = 1;
    value = value * 10 + digit;
  }
  // Whatever follows the first line end is ignored, but a space after the digits is malformed.
  if (*p != '\0' && *p != '\n' && *p != '\r') return HX_CURSOR_MALFORMED;
  if (overflow) return HX_CURSOR_OUT_OF_RANGE;
  *offset = value;
  return HX_CURSOR_OK;
}

int hx_cursor_read(const char *path, uint64_t *offset) {
  char text[HX_CURSOR_FILE_SIZE];
  // An empty file is readable, so it comes back as malformed instead.
  if (!hx_read(path, text, sizeof text)) return HX_CURSOR_UNREADABLE;
  return hx_cursor_parse(text, offset);
}

void hx_cursor_text(uint64_t offset, char out[HX_CURSOR_TEXT_SIZE]) {
  // The largest offset has 20 digits, so line feed and terminator make 22 of the 24 bytes.
  snprintf(out, HX_CURSOR_TEXT_SIZE, "%llu\n", (unsigned long long)offset);
}

int hx_cursor_write(const char *path, uint64_t offset) {
  char text[HX_CURSOR_TEXT_SIZE];
  hx_cursor_text(offset, text);
  return hx_atomic(path, text);
}
