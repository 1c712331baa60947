/*
** upgrade.cpp - the upgrade path: keep an installation's identity and credentials, and move a
** legacy SQLite checkpoint over to the native cursor (through HOLLOX-MIGRATE when no cursor exists
** yet). It never prompts and never enrols.
*/
#include <cstdio>
#include <cstring>

#include "../hubclient/hubclient.h"
#include "../hubclient/hx_cursor.h"
#include "../hubclient/hx_os.h"
#include "../hubclient/hx_syncjson.h"
#include "setup.h"
#include "setupplat.h"

namespace hollox_setup {

static const char szRetained[] = "Existing configuration, identity and credentials retained.";

/* A readable game configuration with sharing on, and complete credentials. A 0 ends
** the run with exit code *pExit. */
static int check_configuration(int *pExit) {
  char szValue[SETUP_SECRET_SIZE];
  if (!hx_read(setup_paths.pszGameJson, setup.szGameText, sizeof setup.szGameText) ||
      !json_valid_object(setup.szGameText)) {
    *pExit = say_fail("Invalid existing game configuration; preserved unchanged.");
    return 0;
  }
  if (!json_extract(setup.szGameText, "$.score_sharing.enabled", szValue, sizeof szValue) || strcmp(szValue, "1") != 0) {
    say("Existing local-only configuration retained.");
    *pExit = 0;
    return 0;
  }
  if (!hx_syncjson_read(setup_paths.pszSyncJson, setup.szSyncText, sizeof setup.szSyncText) ||
      !json_valid_object(setup.szSyncText)) {
    *pExit = say_fail("Invalid existing sync configuration; preserved unchanged.");
    return 0;
  }
  int bSecret = hx_syncjson_get(setup.szSyncText, HX_SYNC_SECRET, setup.szSecret, sizeof setup.szSecret) &&
                strlen(setup.szSecret) >= SETUP_MIN_SECRET;
  int bBbs = hx_syncjson_get(setup.szSyncText, HX_SYNC_BBS, szValue, sizeof szValue) && szValue[0];
  if (!bSecret || !bBbs) {
    *pExit = say_fail("Existing credentials incomplete; no changes made.");
    return 0;
  }
  return 1;
}

/* One configured path: 1 taken, 0 absent or empty (the default applies), -1 too long to use. */
static int configured_path(int nMember, char *pszOut) {
  static char szValue[HX_SYNCJSON_TEXT_SIZE];
  if (!hx_syncjson_get(setup.szSyncText, nMember, szValue, sizeof szValue) || szValue[0] == '\0') return 0;
  return setup_copy(pszOut, SETUP_PATH_SIZE, szValue) ? 1 : -1;
}

/* The configured state and outbox paths, or their defaults. */
static int take_paths(char *pszState, char *pszOutbox) {
  int nState = configured_path(HX_SYNC_STATE, pszState);
  int nOutbox = configured_path(HX_SYNC_OUTBOX, pszOutbox);
  if (nState < 0 || nOutbox < 0) return 0;
  if (nState == 0) {
    const char *pszDefault = path_exists(setup_paths.pszLegacyState) ? setup_paths.pszLegacyState : setup_paths.pszCursor;
    setup_copy(pszState, SETUP_PATH_SIZE, pszDefault);
  }
  if (nOutbox == 0) setup_copy(pszOutbox, SETUP_PATH_SIZE, setup_paths.pszOutbox);
  return 1;
}

/* A state that is not an SQLite database; a missing one is created as a fresh cursor when no
** score history would be lost. */
static int keep_native_state(const char *pszState, const char *pszOutbox) {
  if (path_exists(pszState)) {
    say(szRetained);
    return 0;
  }
  if (path_exists(setup_paths.pszLegacyState) || path_has_records(pszOutbox))
    return say_fail("Missing checkpoint with previous score history; restore or migrate it before upgrading.");
  if (!ensure_data_dir() || !hx_cursor_write(pszState, 0)) return 1;
  say(szRetained);
  return 0;
}

/* An existing native cursor must hold the legacy offset. Returns the exit code (0 agree). */
static int compare_checkpoints(const char *pszState) {
  unsigned long long nLegacy = 0;
  uint64_t nNative = 0;
  int nRead = legacy_offset(pszState, &nLegacy) ? hx_cursor_read(setup_paths.pszCursor, &nNative) : HX_CURSOR_UNREADABLE;
  if (nRead == HX_CURSOR_UNREADABLE) return say_fail("Cannot compare existing checkpoints; no settings changed.");
  if (nRead != HX_CURSOR_OK || nNative != nLegacy)
    return say_fail("Existing native and SQLite checkpoints differ; no settings changed.");
  return 0;
}

/* A path the migration's quoted command line carries unchanged: no double quote, and no trailing
** backslash that would escape the closing quote. */
static int quotable_path(const char *pszPath) {
  size_t nLength = strlen(pszPath);
  return strchr(pszPath, '"') == nullptr && (nLength == 0 || pszPath[nLength - 1] != '\\');
}

/* A legacy SQLite state: no foreign lock, agreeing checkpoints or a migration, then the switch to
** the native cursor. */
static int migrate_legacy_state(const char *pszState, const char *pszOutbox) {
  char szLock[SETUP_PATH_SIZE];
  int nLength = snprintf(szLock, sizeof szLock, "%s.lock", pszState);
  if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof szLock || path_exists(szLock) ||
      path_exists(setup_paths.pszLegacyLock))
    return say_fail("Old synchronization lock exists. Stop workers and resolve the lock before migration.");
  int bCursor = path_exists(setup_paths.pszCursor);
  if (bCursor) {
    int nExit = compare_checkpoints(pszState);
    if (nExit != 0) return nExit;
  }
  if (!quotable_path(pszState) || !quotable_path(pszOutbox)) return say_fail("Unsupported quoted path; preserved.");
  if (!bCursor) {
    int nCode = 1;
    const char *const apszArgs[] = {pszState, pszOutbox, setup_paths.pszCursor};
    if (!hx_os_run_wait(setup_paths.pszMigrate, apszArgs, 3, &nCode))
      return say_fail("Cannot launch checkpoint migration.");
    if (nCode != 0) return say_fail("Checkpoint migration failed; original files retained.");
  }
  if (!build_migrated_sync_text(setup.szNewText) || !save_if_changed(setup_paths.pszSyncJson, setup.szNewText, 1))
    return say_fail("Cannot save migrated checkpoint path.");
  say(szRetained);
  return 0;
}

/* The whole upgrade path; returns the exit code. */
int upgrade_path(void) {
  int nExit = 0;
  if (!check_configuration(&nExit)) return nExit;
  char szState[SETUP_PATH_SIZE];
  char szOutbox[SETUP_PATH_SIZE];
  if (!take_paths(szState, szOutbox)) return say_fail("Invalid existing sync configuration; preserved unchanged.");
  if (is_sqlite_file(szState)) return migrate_legacy_state(szState, szOutbox);
  return keep_native_state(szState, szOutbox);
}

} // namespace hollox_setup
