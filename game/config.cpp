/*
** config.cpp - the game directory, "hollox.json", the caller's profile key and the background
** launch of the score synchronisation.
*/
#include "config.h"

#include <cstdio>
#include <cstring>

#include "gamedir.h"
#include "gameplat.h"
#include "hubclient.h"
#include "hx_os.h"
#include "hx_strict.h"
#include "hx_syncjson.h"
#include "state.h"

/* Changes into the program's own directory and makes sure "data" is there. */
void init_storage(void) {
  char szPath[2048];
  if (hx_os_program_path(szPath, sizeof szPath)) {
    char *pszLast = strrchr(szPath, game_path_separator());
    if (pszLast != nullptr) {
      *pszLast = '\0';
      if (!game_dir_change(szPath[0] ? szPath : "/")) return;
    }
  }
  if (game_dir_make("data") >= kGameDirThere) storage_ok = 1;
}

/*
** "hollox.json" is read whole by the strict reader, so a cut or broken file is refused as one:
** it changes nothing and the settings keep their values (the defaults at start-up), never half of
** a file. Its writer keeps it under 16,384 bytes; a longer file is refused the same way.
*/
enum { kConfigLongest = 16383 };

/* score_sharing.enabled: true turns sharing on, any other value off; no such member keeps it. */
static void take_score_sharing(const cj_doc *pDoc) {
  int nEnabled = cj_member(pDoc, cj_find(pDoc, "score_sharing"), "enabled");
  if (nEnabled >= 0) interbbs_enabled = cj_true(pDoc, nEnabled);
}

static int has_control_byte(const char *pszText) {
  for (const unsigned char *p = (const unsigned char *)pszText; *p; ++p)
    if (*p < 0x20 || *p == 0x7f) return 1;
  return 0;
}

/*
** bbs_name: a string, decoded, not empty and shorter than 64 bytes; the name reaches the caller's
** screen, so one that decodes to a control byte is ignored as well.
*/
static void take_bbs_name(const cj_doc *pDoc) {
  int nName = cj_find(pDoc, "bbs_name");
  char szName[sizeof bbs_name];
  if (nName < 0 || pDoc->tokens[nName].kind != '"' || !cj_decode(pDoc, nName, szName, sizeof szName)) return;
  if (szName[0] == '\0' || has_control_byte(szName)) return;
  memcpy(bbs_name, szName, strlen(szName) + 1);
}

/* A byte-order mark, as some Windows editors write in front of UTF-8, is no part of the text. */
static const char *skip_byte_order_mark(const char *pszText) {
  return strncmp(pszText, "\xEF\xBB\xBF", 3) == 0 ? pszText + 3 : pszText;
}

void load_config_text(const char *pszText) {
  static cj_doc doc;
  if (!cj_object(&doc, skip_byte_order_mark(pszText))) return;
  take_score_sharing(&doc);
  take_bbs_name(&doc);
}

void load_config(void) {
  static char szText[kConfigLongest + 2]; /* room to see the end after the longest text */
  if (!hx_read("hollox.json", szText, sizeof szText)) return;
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
