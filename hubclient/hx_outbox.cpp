// The outbox record: the game's line and the synchroniser's check of it.
#include "hx_outbox.h"

#include <cstdio>
#include <cstring>

#include "hubclient.h"

enum { kFieldsMin = 5, kFieldsMax = 6, kScoreDigitsMax = 9, kPlayerEscapedSize = 256 };

/* player as the record carries it: bytes outside 32-126 become "_", at most 32 characters. */
static void record_player(const char *player, char *out, size_t size) {
  size_t length = 0;
  for (const char *p = player; *p != '\0' && length < HX_OUTBOX_PLAYER_MAX && length + 1 < size; ++p) {
    unsigned char ch = (unsigned char)*p;
    out[length++] = ch < 32 || ch > 126 ? '_' : (char)ch;
  }
  out[length] = '\0';
}

int hx_outbox_line(char *line, size_t size, const char *game, const char *date, const char *player, int score,
                   const char *mode, const char *event) {
  char name[HX_OUTBOX_PLAYER_MAX + 1];
  record_player(player, name, sizeof name);
  int length = snprintf(line, size, "%s\t%s\t%s\t%d\t%s\t%s\n", game, date, name, score, mode, event);
  return length > 0 && (size_t)length < size ? 1 : 0;
}

/* One tab-separated field of a record: where it starts and how long it is. */
struct field_span {
  const char *text;
  size_t length;
};

/* Splits text on tabs into at most kFieldsMax + 1 spans; the number of fields seen (capped). */
static int split_fields(const char *text, size_t length, field_span *fields) {
  int count = 0;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != '\t') continue;
    if (count <= kFieldsMax) fields[count] = {text + start, i - start};
    ++count;
    start = i + 1;
    if (count > kFieldsMax) break;
  }
  return count;
}

/* 1 when span equals the zero-terminated word exactly. */
static int span_is(field_span span, const char *word) {
  return span.length == strlen(word) && memcmp(span.text, word, span.length) == 0 ? 1 : 0;
}

/* The score field: 0-9 decimal digits (empty reads as 0), at most HX_OUTBOX_SCORE_MAX. */
static int score_field(field_span span, int *score) {
  if (span.length > kScoreDigitsMax) return 0;
  long value = 0;
  for (size_t i = 0; i < span.length; ++i) {
    if (span.text[i] < '0' || span.text[i] > '9') return 0;
    value = value * 10 + (span.text[i] - '0');
  }
  if (value > HX_OUTBOX_SCORE_MAX) return 0;
  *score = (int)value;
  return 1;
}

/*
** The player field: not empty, at most 32 bytes, and escapable for JSON (no control bytes). A zero
** byte inside the line would hide the rest of the field from the escape, so it is refused too.
*/
static int player_field(field_span span, char *player) {
  if (span.length == 0 || span.length > HX_OUTBOX_PLAYER_MAX) return 0;
  if (memchr(span.text, '\0', span.length) != nullptr) return 0;
  memcpy(player, span.text, span.length);
  player[span.length] = '\0';
  char escaped[kPlayerEscapedSize];
  return hx_escape(player, escaped, sizeof escaped);
}

int hx_outbox_parse(const char *line, size_t length, const char *game, hx_outbox_record *record) {
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  field_span fields[kFieldsMax + 1];
  int count = split_fields(line, length, fields);
  if (count < kFieldsMin || count > kFieldsMax) return 0;
  if (!span_is(fields[0], game)) return 0;
  if (!player_field(fields[2], record->player)) return 0;
  if (!score_field(fields[3], &record->score)) return 0;
  if (!span_is(fields[4], "daily") && !span_is(fields[4], "story")) return 0;
  memcpy(record->mode, fields[4].text, fields[4].length);
  record->mode[fields[4].length] = '\0';
  return 1;
}
