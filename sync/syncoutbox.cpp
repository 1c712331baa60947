/*
** syncoutbox.cpp - the outbox walk: from the saved cursor on, one complete line at a time, each
** checked and uploaded, the cursor advanced after each acknowledgement. The game appends whole
** lines without a lock, so a last line without its line feed is a record still being written:
** it stays for the next run. A record that is not acceptable stops the walk in front of it, so
** every later run stops at the same place until the outbox is repaired.
*/
#include <cstdio>
#include <cstring>

#include "hx_outbox.h"
#include "sync.h"
#include "syncplat.h"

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
    if (!hx_outbox_parse(line, length, sync_config.game, &record)) {
      sync_log_detail("Outbox", "Score event not acknowledged; cursor unchanged");
      return 0;
    }
    if (sync_out_of_time()) return 0;
    if (!sync_upload(&record, offset, line, length)) {
      sync_log_detail("Outbox", "Score event not acknowledged; cursor unchanged");
      return 0;
    }
    if (!sync_cursor_save(next)) {
      sync_log_detail("Cursor", "Could not persist acknowledged offset");
      return 0;
    }
    offset = next;
  }
}

int sync_outbox_upload(uint64_t offset) {
  FILE *outbox = fopen(sync_config.outbox, "rb");
  if (outbox == nullptr) {
    if (offset == 0) return 1;
    sync_log_error("Outbox missing while saved cursor is nonzero; refusing synchronization");
    return 0;
  }
  uint64_t size = 0;
  int ok = sync_file_size(outbox, &size) && size >= offset && sync_file_seek(outbox, offset);
  if (ok) ok = walk(outbox, offset);
  fclose(outbox);
  return ok;
}
