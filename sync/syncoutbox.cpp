/*
** syncoutbox.cpp - the outbox walk: from the saved cursor on, one complete line at a time, each
** checked and uploaded, the cursor advanced after each acknowledgement. The game appends whole
** lines without a lock, so a last line without its line feed is a record still being written:
** it stays for the next run. A record that is not acceptable stops the walk in front of it, so
** every later run stops at the same place until the outbox is repaired.
*/
#include <cstdio>
#include <cstring>

#include "hubclient.h"
#include "sync.h"
#include "syncplat.h"

enum { kFieldsMin = 5, kFieldsMax = 6, kScoreDigitsMax = 9, kPlayerEscapedSize = 256 };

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

/* The score field: 0-9 decimal digits (empty reads as 0), at most 100000000. */
static int score_field(field_span span, int *score) {
  if (span.length > kScoreDigitsMax) return 0;
  long value = 0;
  for (size_t i = 0; i < span.length; ++i) {
    if (span.text[i] < '0' || span.text[i] > '9') return 0;
    value = value * 10 + (span.text[i] - '0');
  }
  if (value > kSyncScoreMax) return 0;
  *score = (int)value;
  return 1;
}

/*
** The player field: not empty, at most 32 bytes, and escapable for JSON (no control bytes). A zero
** byte inside the line would hide the rest of the field from the escape, so it is refused too.
*/
static int player_field(field_span span, char *player) {
  if (span.length == 0 || span.length > kSyncPlayerMax) return 0;
  if (memchr(span.text, '\0', span.length) != nullptr) return 0;
  memcpy(player, span.text, span.length);
  player[span.length] = '\0';
  char escaped[kPlayerEscapedSize];
  return hx_escape(player, escaped, sizeof escaped);
}

int sync_record_check(const char *line, size_t length, const char *game, sync_record *record) {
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

enum { kLineRead = 1, kLineEnd = 0, kLineError = -1 };

/*
** Reads up to size - 1 bytes of one line (through its line feed) into line; *length is the byte
** count, zero bytes included. kLineEnd when no byte was left, kLineError on a stream error.
*/
static int read_line(FILE *file, char *line, size_t size, size_t *length) {
  size_t got = 0;
  int ch = 0;
  while (got + 1 < size && (ch = getc(file)) != EOF) {
    line[got++] = (char)ch;
    if (ch == '\n') break;
  }
  line[got] = '\0';
  *length = got;
  if (ferror(file)) return kLineError;
  return got == 0 ? kLineEnd : kLineRead;
}

/* Walks the open outbox from offset; 1 when every complete record was acknowledged. */
static int walk(FILE *outbox, uint64_t offset) {
  static char line[kSyncLineSize];
  for (;;) {
    size_t length = 0;
    int got = read_line(outbox, line, sizeof line, &length);
    if (got == kLineError) return 0;
    if (got == kLineEnd) return 1;
    uint64_t next = offset + length;
    if (line[length - 1] != '\n') return feof(outbox) ? 1 : 0;
    sync_record record;
    if (!sync_record_check(line, length, sync_config.game, &record)) {
      log_detail("Outbox", "Score event not acknowledged; cursor unchanged");
      return 0;
    }
    if (sync_out_of_time()) return 0;
    if (!sync_upload(&record, offset, line, length)) {
      log_detail("Outbox", "Score event not acknowledged; cursor unchanged");
      return 0;
    }
    if (!sync_cursor_save(next)) {
      log_detail("Cursor", "Could not persist acknowledged offset");
      return 0;
    }
    offset = next;
  }
}

int sync_outbox_upload(uint64_t offset) {
  FILE *outbox = fopen(sync_config.outbox, "rb");
  if (outbox == nullptr) {
    if (offset == 0) return 1;
    log_error("Outbox missing while saved cursor is nonzero; refusing synchronization");
    return 0;
  }
  uint64_t size = 0;
  int ok = sync_file_size(outbox, &size) && size >= offset && sync_file_seek(outbox, offset);
  if (ok) ok = walk(outbox, offset);
  fclose(outbox);
  return ok;
}
