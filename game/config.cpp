/*
** config.cpp - the game directory, "hollox.json", the caller's profile key and the background
** launch of the score synchronisation.
*/
#include "config.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "gameplat.h"
#include "hx_os.h"
#include "hx_syncjson.h"
#include "state.h"

/* Changes into the program's own directory and makes sure "data" is there. */
void init_storage(void) {
  char szPath[2048];
  if (hx_os_program_path(szPath, sizeof szPath)) {
    char *pszLast = strrchr(szPath, game_path_separator());
    if (pszLast != nullptr) {
      *pszLast = '\0';
      std::error_code error;
      std::filesystem::current_path(szPath[0] ? szPath : "/", error);
      if (error) return;
    }
  }
  std::error_code error;
  std::filesystem::create_directory("data", error);
  if (!error) storage_ok = 1;
}

static const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return p;
}

/*
** "hollox.json" is scanned as text, not given to the strict reader (hx_strict.h): the scan looks at
** the first 4,095 bytes only, takes "enabled" wherever it follows "score_sharing" and keeps a name's
** escapes as they stand, so it still finds its two settings in a cut or hand-edited file that a
** parser would refuse whole.
**
** "score_sharing" ... "enabled" ... ':' then true; any search that fails keeps the setting.
*/
static void scan_score_sharing(const char *pszText) {
  const char *p = strstr(pszText, "\"score_sharing\"");
  if (p != nullptr) p = strstr(p, "\"enabled\"");
  if (p != nullptr) p = strchr(p, ':');
  if (p == nullptr) return;
  interbbs_enabled = strncmp(skip_blanks(p + 1), "true", 4) == 0;
}

/* The value between the quotes after "bbs_name" and its colon, taken as it stands. */
static void scan_bbs_name(const char *pszText) {
  const char *p = strstr(pszText, "\"bbs_name\"");
  if (p != nullptr) p = strchr(p, ':');
  if (p != nullptr) p = strchr(p, '"');
  if (p == nullptr) return;
  const char *pszStart = p + 1;
  const char *pszEnd = strchr(pszStart, '"');
  if (pszEnd == nullptr) return;
  size_t nLength = (size_t)(pszEnd - pszStart);
  if (nLength == 0 || nLength >= sizeof bbs_name) return;
  memcpy(bbs_name, pszStart, nLength);
  bbs_name[nLength] = '\0';
}

void load_config_text(const char *pszText) {
  char szText[4096];
  size_t nLength = strnlen(pszText, sizeof szText - 1);
  memcpy(szText, pszText, nLength);
  szText[nLength] = '\0';
  scan_score_sharing(szText);
  scan_bbs_name(szText);
}

void load_config(void) {
  FILE *pFile = fopen("hollox.json", "rb");
  if (pFile == nullptr) return;
  char szText[4096];
  size_t nRead = fread(szText, 1, sizeof szText - 1, pFile);
  fclose(pFile);
  szText[nRead] = '\0';
  load_config_text(szText);
}

void interbbs_sync_background(void) {
  if (interbbs_enabled != 1) return;
  if (!hx_syncjson_present("hub/sync.json")) return;
  hx_os_start_detached(game_sync_command());
}

uint64_t caller_hash(const char *pszIdentity) {
  uint64_t nHash = 0xcbf29ce484222325ULL;
  for (const unsigned char *p = (const unsigned char *)pszIdentity; *p; ++p) {
    nHash ^= *p;
    nHash *= 0x100000001b3ULL;
  }
  return nHash;
}

void make_profile_path(const char *pszIdentity) {
  snprintf(profile_path, sizeof profile_path, "data/profile-%016llx.tsv",
           (unsigned long long)caller_hash(pszIdentity));
}
