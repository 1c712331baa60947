/*
** setupflow.cpp - the setup path: name the BBS, switch score sharing on or off, enrol or reuse the
** credentials, then write "hub\sync.json", the fresh cursor and "hollox.json". Every refusal comes
** before the first write.
*/
#include <cctype>
#include <cstring>

#include "../hubclient/hubclient.h"
#include "../hubclient/hx_syncjson.h"
#include "setup.h"
#include "setupplat.h"

namespace hollox_setup {

/* Case-insensitive equality of two paths. */
static int same_path_text(const char *pszA, const char *pszB) {
  for (; *pszA && *pszB; ++pszA, ++pszB)
    if (tolower(static_cast<unsigned char>(*pszA)) != tolower(static_cast<unsigned char>(*pszB))) return 0;
  return *pszA == *pszB;
}

/* The BBS name, the answer's default and any existing secret. */
static void take_defaults(const SetupOptions *pOptions) {
  char szFound[SETUP_NAME_SIZE];
  setup_copy(setup.szBbsName, sizeof setup.szBbsName, pOptions->bHaveBbs ? pOptions->szBbs : SETUP_DEFAULT_NAME);
  setup_copy(setup.szAnswer, sizeof setup.szAnswer, pOptions->bHaveAnswer ? pOptions->szAnswer : SETUP_DEFAULT_ANSWER);
  if (!pOptions->bGuiSetup) {
    if (hx_syncjson_get(setup.szSyncText, HX_SYNC_BBS, szFound, sizeof szFound) && szFound[0])
      setup_copy(setup.szBbsName, sizeof setup.szBbsName, szFound);
    else if (hx_json_get(setup.szGameText, "bbs_name", szFound, sizeof szFound) && szFound[0])
      setup_copy(setup.szBbsName, sizeof setup.szBbsName, szFound);
  }
  if (!hx_syncjson_get(setup.szSyncText, HX_SYNC_SECRET, setup.szSecret, sizeof setup.szSecret)) setup.szSecret[0] = '\0';
  if (!pOptions->bGuiSetup && strlen(setup.szSecret) >= SETUP_MIN_SECRET)
    setup_copy(setup.szAnswer, sizeof setup.szAnswer, "Y");
}

/* A BBS name: non-empty, at most 20 bytes, and escapable for the enrolment body. */
static int bbs_name_valid(const char *pszName) {
  char szEscaped[512];
  size_t nLength = strlen(pszName);
  return nLength > 0 && nLength <= 20 && hx_escape(pszName, szEscaped, sizeof szEscaped);
}

/* With sharing on, the existing credentials must use the native paths. Returns the
** exit code (0 fine). */
static int check_sync_paths(void) {
  char szState[SETUP_PATH_SIZE];
  char szOutbox[SETUP_PATH_SIZE];
  if (!hx_syncjson_get(setup.szSyncText, HX_SYNC_STATE, szState, sizeof szState) ||
      !hx_syncjson_get(setup.szSyncText, HX_SYNC_OUTBOX, szOutbox, sizeof szOutbox))
    return say_fail("Existing sync configuration has missing or unreadable paths; refusing rewrite.");
  if (!same_path_text(szState, setup_paths.pszCursor) || !same_path_text(szOutbox, setup_paths.pszOutbox)) {
    say("Existing sync configuration uses legacy or custom paths.");
    return say_fail("Preserve hub\\sync.json and migrate its checkpoint before changing settings.");
  }
  return 0;
}

/* The credentials file must be writable once a secret arrives: an enrolment whose secret cannot be
** stored burns the name at the hub. */
static int sync_file_storable(int bSyncRead) {
  if (!bSyncRead && path_exists(setup_paths.pszSyncJson)) return 0;
  return is_directory_path(setup_paths.pszHubDir);
}

/* Reuses the existing credentials or enrols. Returns the exit code (0 go on). */
static int get_credentials(int bSyncRead) {
  if (!path_exists(setup_paths.pszCursor)) {
    if (path_has_records(setup_paths.pszOutbox))
      return say_fail("Existing score outbox has records but no native checkpoint; initialize or migrate before enrollment.");
    if (path_exists(setup_paths.pszLegacyState))
      return say_fail("Legacy SQLite checkpoint detected; run HOLLOX-MIGRATE before enrollment.");
  }
  if (!setup_copy(setup.szHubUrl, sizeof setup.szHubUrl, hx_hub_origin()) || !hub_url_supported(setup.szHubUrl))
    return say_fail("Only HTTPS hub URLs without paths are supported");
  if (strlen(setup.szSecret) >= SETUP_MIN_SECRET) {
    char szEnrolled[SETUP_NAME_SIZE];
    if (hx_syncjson_get(setup.szSyncText, HX_SYNC_BBS, szEnrolled, sizeof szEnrolled) && strcmp(szEnrolled, setup.szBbsName) != 0)
      return say_fail("BBS name differs from enrolled credentials. Restore original name or contact hub operator.");
    say("Reusing existing InterBBS credentials (no new enrollment).");
    return 0;
  }
  if (!sync_file_storable(bSyncRead)) return say_fail("Cannot safely save sync credentials");
  return enroll();
}

/* The BBS domain. Returns the exit code (0 go on). */
static int take_domain(const SetupOptions *pOptions) {
  char szFound[SETUP_DOMAIN_SIZE];
  setup_copy(setup.szDomain, sizeof setup.szDomain, SETUP_DEFAULT_DOMAIN);
  if (setup.szGameText[0] && json_extract(setup.szGameText, "$.score_sharing.domain", szFound, sizeof szFound))
    setup_copy(setup.szDomain, sizeof setup.szDomain, szFound);
  if (!pOptions->bGuiSetup)
    ask("BBS domain (for score sharing)", setup.szDomain, sizeof setup.szDomain);
  else if (pOptions->bHaveDomain && pOptions->szDomain[0])
    setup_copy(setup.szDomain, sizeof setup.szDomain, pOptions->szDomain);
  if (!setup.szDomain[0]) return say_fail("Invalid BBS domain");
  return 0;
}

/* Builds both texts, then writes credentials, cursor and game configuration. */
static int write_files(int bSharing) {
  static char szNewGame[SETUP_TEXT_SIZE];
  if (!build_game_text(bSharing, szNewGame)) return say_fail("Cannot update configuration safely");
  if (bSharing) {
    if (!build_sync_text(setup.szNewText)) return say_fail("Cannot update sync configuration safely");
    if (!save_if_changed(setup_paths.pszSyncJson, setup.szNewText, 1)) return say_fail("Cannot safely save sync credentials");
    int nExit = create_fresh_cursor();
    if (nExit != 0) return nExit;
  }
  if (!save_if_changed(setup_paths.pszGameJson, szNewGame, 0)) return say_fail("Cannot safely save game configuration");
  return 0;
}

/* The whole setup path; returns the exit code. */
int setup_path(const SetupOptions *pOptions) {
  say(setup_texts.pszBanner);
  say(setup_texts.pszPlatform);
  read_text_or_empty(setup_paths.pszGameJson, setup.szGameText, sizeof setup.szGameText);
  int bSyncRead = hx_syncjson_read(setup_paths.pszSyncJson, setup.szSyncText, sizeof setup.szSyncText);
  if (!bSyncRead) setup.szSyncText[0] = '\0';
  take_defaults(pOptions);
  if (!pOptions->bGuiSetup) ask("BBS name (must not change after enrollment)", setup.szBbsName, sizeof setup.szBbsName);
  if (!bbs_name_valid(setup.szBbsName)) return say_fail("Invalid BBS name");
  if (!pOptions->bGuiSetup) ask("Enable InterBBS scoring? Y/N", setup.szAnswer, sizeof setup.szAnswer);
  int bSharing = answer_is_yes(setup.szAnswer);
  if (setup.szGameText[0] && !json_valid_object(setup.szGameText)) return say_fail("Invalid existing JSON; no changes made");
  if (setup.szSyncText[0] && !json_valid_object(setup.szSyncText))
    return say_fail("Invalid existing sync JSON; no changes made");
  if (bSharing && setup.szSyncText[0]) {
    int nExit = check_sync_paths();
    if (nExit != 0) return nExit;
  }
  if (bSharing) {
    int nExit = get_credentials(bSyncRead);
    if (nExit != 0) return nExit;
  }
  int nExit = take_domain(pOptions);
  if (nExit == 0) nExit = write_files(bSharing);
  if (nExit != 0) return nExit;
  say(setup_texts.pszDone);
  return 0;
}

} // namespace hollox_setup
