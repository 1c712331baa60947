/*
** synccursor.cpp - the cursor file: the outbox offset of the first byte not yet acknowledged, as
** "%llu\n". HOLLOX-SYNC never creates it (the setup program does) and refuses to run beside the
** older tool's lock files or its SQLite state, which only the migration may convert.
*/
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hx_cursor.h"
#include "sync.h"
#include "syncplat.h"

enum { kHeaderSize = 16 };

static const char kSqliteHeader[kHeaderSize] = "SQLite format 3"; /* with its terminating zero */

/* 1 when something exists at path (any kind of file). */
static int path_exists(const char *path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? 1 : 0;
}

/* Refuses to run while the older tool or the migration holds one of its lock files. */
static int legacy_locks_absent(void) {
  char lock[kSyncPathSize];
  int length = snprintf(lock, sizeof lock, "%s.lock", sync_config.state);
  if (length < 0 || (size_t)length >= sizeof lock) {
    sync_log_error("Legacy lock path too long");
    return 0;
  }
  if (path_exists(lock)) {
    sync_log_error("Synchronization lock exists; refusing concurrent synchronization");
    return 0;
  }
  if (path_exists(kSyncLegacyDatabaseLock)) {
    sync_log_error("Legacy Python SQLite synchronization lock exists; refusing concurrent synchronization");
    return 0;
  }
  return 1;
}

/* The cursor must exist and must not be a legacy SQLite database; 1 when it looks like ours. */
static int cursor_is_native(void) {
  if (!path_exists(sync_config.state)) {
    if (path_exists(kSyncLegacyDatabase))
      sync_log_error("Legacy SQLite cursor exists; migrate offset before enabling native sync");
    else
      sync_log_error("Native cursor missing; initialize or migrate checkpoint before sync");
    return 0;
  }
  FILE *file = fopen(sync_config.state, "rb");
  if (file == nullptr) {
    sync_log_error("Cannot inspect configured cursor file");
    return 0;
  }
  char header[kHeaderSize];
  size_t got = fread(header, 1, sizeof header, file);
  int failed = ferror(file);
  fclose(file);
  if (failed) {
    sync_log_error("Cannot read configured cursor header");
    return 0;
  }
  if (got == sizeof header && memcmp(header, kSqliteHeader, sizeof header) == 0) {
    sync_log_error("Configured state is a legacy SQLite database; run HOLLOX-MIGRATE before enabling native sync");
    return 0;
  }
  return 1;
}

int sync_cursor_open(uint64_t *offset) {
  if (!legacy_locks_absent() || !cursor_is_native()) return 0;
  int parsed = hx_cursor_read(sync_config.state, offset);
  if (parsed == HX_CURSOR_OUT_OF_RANGE) sync_log_error("Native cursor offset out of range");
  return parsed == HX_CURSOR_OK ? 1 : 0;
}

int sync_cursor_save(uint64_t offset) { return hx_cursor_write(sync_config.state, offset); }
