/*
** sync.h - HOLLOX-SYNC, the score synchroniser: the run's configuration, its files and the steps
** the run is made of. One run is one pass; the cursor file is the only progress it keeps.
*/
#ifndef SYNC_H
#define SYNC_H

#include <cstddef>
#include <cstdint>

#include "hx_outbox.h"

enum {
  kSyncPathSize = 260,       /* every file path, terminator included */
  kSyncUrlSize = 1024,
  kSyncGameSize = 128,
  kSyncGameMax = 48,         /* longest game identifier accepted */
  kSyncNameSize = 256,       /* bbs, secret */
  kSyncSecretMin = 32,
  kSyncConfigSize = 16384,   /* the whole of the configuration file */
  kSyncLineSize = 8192,      /* one outbox line, terminator included */
  kSyncBoardEntries = 20
};

/* The configuration read from the hub configuration file. */
struct sync_settings {
  char url[kSyncUrlSize];
  char game[kSyncGameSize];
  char bbs[kSyncNameSize];
  char secret[kSyncNameSize];
  char outbox[kSyncPathSize];
  char state[kSyncPathSize];
};

extern sync_settings sync_config;

/* One acceptable outbox record: the fields the upload sends. */
typedef hx_outbox_record sync_record;

/* ---- configuration (syncconf.cpp) ---- */

enum { kSyncConfigOk = 1, kSyncConfigUnreadable = 2, kSyncConfigIncomplete = 3, kSyncConfigRefused = 4 };

/* Reads the configuration into sync_config: kSyncConfigOk or the reason it cannot be used. */
int sync_config_load(void);
/* Overwrites the secret (and every copy of the configuration text) with zeros. */
void sync_config_wipe(void);

/* ---- cursor (synccursor.cpp) ---- */

/* The checks in front of the upload (legacy locks and state, the cursor itself); 1 with *offset set. */
int sync_cursor_open(uint64_t *offset);
/* Stores offset as the acknowledged position; 1 when the file was replaced. */
int sync_cursor_save(uint64_t offset);

/* ---- outbox (syncoutbox.cpp) ---- */

/* Uploads every complete record from offset on, advancing the cursor; 1 when the outbox is done. */
int sync_outbox_upload(uint64_t offset);

/* ---- upload (syncupload.cpp) ---- */

/* The event identifier of a record at offset: SHA-256 of bbs, NUL, offset, NUL and the line. */
int sync_event_id(const char *bbs, uint64_t offset, const char *line, size_t length, char out[65]);
/* The hub's answer to a score event says it is stored: status 200 and one JSON object whose member
** "ok" is true. */
int sync_acknowledged(uint32_t status, const char *reply);
/* Sends one checked record as a signed score event; 1 when the hub acknowledged it. */
int sync_upload(const sync_record *record, uint64_t offset, const char *line, size_t length);

/* ---- leaderboards (syncboard.cpp) ---- */

/* Turns a leaderboard reply into the file text (at most 20 lines); 1 on success. */
int sync_board_text(const char *reply, char *text, size_t size);
/* Downloads one leaderboard (mode "daily" or "story") and replaces its file; 1 on success. */
int sync_leaderboard(const char *url, const char *game, const char *mode);

/* ---- error log (synclog.cpp) ---- */

/* "time: message (Win32 error)" (on Linux "(errno error)") with the last OS error seen after the log
** was opened. */
void sync_log_error(const char *message);
/* "time: context: detail". */
void sync_log_detail(const char *context, const char *detail);

/* ---- the run (syncrun.cpp) ---- */

/*
** How long one run may go on starting requests. A run is started twice per visit and must not pile
** up behind a slow hub: past this it starts no more, so with the last request's own budget a run
** ends within about 90 seconds.
*/
enum { kSyncRunBudgetMs = 60000 };

/* One whole run with the program's arguments; the exit code. */
int sync_run(int argc, char **argv);
/*
** Whether the run's budget is spent; the first time it is, the one log line saying so is written.
** Asked before each request: the cursor then stands after the last acknowledged record.
*/
int sync_out_of_time(void);

#endif
