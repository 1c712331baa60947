/*
** syncrun.cpp - one HOLLOX-SYNC run: configuration, the one-uploader lock, the checks in front of
** the cursor, the upload walk, then both leaderboards. A run that finds another one uploading only
** refreshes the leaderboards; "--test-connection" does only that too and touches neither the
** outbox nor the cursor. Every failure ends with the generic log line and exit code 1, and every
** way out wipes the secret first. The run has a time budget; once it is spent no request starts.
*/
#include <chrono>
#include <cstring>

#include "sync.h"
#include "synclock.h"
#include "syncplat.h"

using SyncClock = std::chrono::steady_clock;

static SyncClock::time_point run_started;
static int run_out_of_time = 0;

int sync_out_of_time(void) {
  if (run_out_of_time) return 1;
  if (SyncClock::now() - run_started < std::chrono::milliseconds(kSyncRunBudgetMs)) return 0;
  run_out_of_time = 1;
  sync_log_detail("Sync", "Run time limit reached; the rest waits for the next launch");
  return 1;
}

/* Wipes the secret and gives the exit code; a run stopped by its budget has said so already. */
static int finish(int ok) {
  if (!ok && !run_out_of_time) sync_log_error("InterBBS sync failed; will retry next launch");
  sync_config_wipe();
  return ok ? 0 : 1;
}

/* Both leaderboards, daily first; both are tried so one bad reply does not keep the other stale. */
static int refresh_boards(void) {
  int daily = !sync_out_of_time() && sync_leaderboard(sync_config.url, sync_config.game, "daily");
  int story = !sync_out_of_time() && sync_leaderboard(sync_config.url, sync_config.game, "story");
  return daily && story;
}

/* The upload part under the lock; 1 when every complete record went up. */
static int upload_locked(void) {
  uint64_t offset = 0;
  if (!sync_cursor_open(&offset)) return 0;
  return sync_outbox_upload(offset);
}

int sync_run(int argc, char **argv) {
  run_started = SyncClock::now();
  int test_only = argc > 1 && strcmp(argv[1], "--test-connection") == 0;
  int loaded = sync_config_load();
  if (loaded == kSyncConfigUnreadable) sync_log_error(kSyncConfigMissingText);
  if (loaded == kSyncConfigIncomplete) sync_log_error(kSyncConfigIncompleteText);
  if (loaded != kSyncConfigOk) {
    sync_config_wipe();
    return 1;
  }
  if (!test_only) {
    int lock = sync_lock_take();
    if (lock == kSyncLockFailed) return finish(0);
    if (lock == kSyncLockOwned) {
      int uploaded = upload_locked();
      sync_lock_release();
      if (!uploaded) return finish(0);
    }
  }
  return finish(refresh_boards());
}
