/*
** syncplat_win32.cpp - HOLLOX-SYNC's file names, file positions and OS error on Windows,
** where the files are spelt with backslashes.
*/
#include "syncplat.h"

#include <windows.h>

const char kSyncConfigPath[] = "hub\\sync.json";
const char kSyncLogPath[] = "hub\\sync-windows-error.log";
const char kSyncOutboxDefault[] = "data\\interbbs-outbox.tsv";
const char kSyncCursorDefault[] = "data\\interbbs-windows.cursor";
const char kSyncLegacyDatabase[] = "data\\interbbs-sync.sqlite";
const char kSyncLegacyDatabaseLock[] = "data\\interbbs-sync.sqlite.lock";
const char kSyncBoardFormat[] = "data\\interbbs-%s.tsv";

const char kSyncLogLineEnd[] = "\r\n";
const char kSyncOsErrorName[] = "Win32";
const char kSyncConfigMissingText[] = "Missing or unreadable hub\\sync.json; run HOLLOX-CONFIG.exe";
const char kSyncConfigIncompleteText[] = "Incomplete hub\\sync.json; run HOLLOX-CONFIG.exe";

/* The 32-bit runtime's fseek/ftell stop at 2 GB; the outbox may grow past that. */
int sync_file_size(FILE *file, uint64_t *size) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
  __int64 end = _ftelli64(file);
  if (end < 0) return 0;
  *size = (uint64_t)end;
  return 1;
}

int sync_file_seek(FILE *file, uint64_t offset) {
  if (offset > (uint64_t)INT64_MAX) return 0;
  return _fseeki64(file, (__int64)offset, SEEK_SET) == 0 ? 1 : 0;
}

unsigned long sync_last_os_error(void) { return (unsigned long)GetLastError(); }
