/*
** syncplat.h - what HOLLOX-SYNC needs from the operating system: its file names in the platform's
** spelling, 64-bit file positions and the last OS error.
*/
#ifndef SYNCPLAT_H
#define SYNCPLAT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/* File names relative to the game directory, with the platform's separator. */
extern const char kSyncConfigPath[];        /* hub configuration */
extern const char kSyncLogPath[];           /* error log */
extern const char kSyncOutboxDefault[];     /* default outbox */
extern const char kSyncCursorDefault[];     /* default cursor */
extern const char kSyncLegacyDatabase[];    /* the older tool's SQLite cursor */
extern const char kSyncLegacyDatabaseLock[];
extern const char kSyncBoardFormat[];       /* leaderboard file, "%s" is the mode */

/* The log's platform texts: the line end ("\r\n" on Windows, "\n" on Linux), the name of the OS
** error code in a sync_log_error line ("Win32", "errno"), and the two messages that send the SysOp to
** HOLLOX-CONFIG under the names it has there. */
extern const char kSyncLogLineEnd[];
extern const char kSyncOsErrorName[];
extern const char kSyncConfigMissingText[];
extern const char kSyncConfigIncompleteText[];

/* The file's size; 1 on success. */
int sync_file_size(FILE *file, uint64_t *size);
/* Moves to an absolute offset; 1 on success. */
int sync_file_seek(FILE *file, uint64_t offset);

/* The last error code the system reports for this thread (GetLastError / errno). */
unsigned long sync_last_os_error(void);

#endif
