/*
** syncplat_posix.cpp - HOLLOX-SYNC's file names, file positions and OS error on Linux, where
** the files are spelt with forward slashes.
*/
#include "syncplat.h"

#include <sys/types.h>

#include <cerrno>

// Supplies the Linux file names and log texts and wraps fseeko, ftello and errno; asking for the
// size leaves the position at the end of the file, so a caller has to seek before it reads.
const char kSyncConfigPath[] = "hub/sync.json";
const char kSyncLogPath[] = "hub/sync-windows-error.log";
const char kSyncOutboxDefault[] = "data/interbbs-outbox.tsv";
const char kSyncCursorDefault[] = "data/interbbs-windows.cursor";
const char kSyncLegacyDatabase[] = "data/interbbs-sync.sqlite";
const char kSyncLegacyDatabaseLock[] = "data/interbbs-sync.sqlite.lock";
const char kSyncBoardFormat[] = "data/interbbs-%s.tsv";

const char kSyncLogLineEnd[] = "\n";
const char kSyncOsErrorName[] = "errno";
const char kSyncConfigMissingText[] = "Missing or unreadable hub/sync.json; run HOLLOX-CONFIG";
const char kSyncConfigIncompleteText[] = "Incomplete hub/sync.json; run HOLLOX-CONFIG";

// A 4-byte off_t would cut offsets from 2 GB up, so such a build stops here.
static_assert(sizeof(off_t) == 8, "outbox offsets need 64-bit file positions");

int sync_file_size(FILE *file, uint64_t *size) {
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  off_t end = ftello(file);
  if (end < 0) return 0;
  *size = (uint64_t)end;
  return 1;
}

int sync_file_seek(FILE *file, uint64_t offset) {
  // An offset above INT64_MAX, such as 2^63, would turn negative in the cast, so it is refused
  // before the position moves.
  if (offset > (uint64_t)INT64_MAX) return 0;
  return fseeko(file, (off_t)offset, SEEK_SET) == 0 ? 1 : 0;
}

unsigned long sync_last_os_error(void) { return (unsigned long)errno; }
