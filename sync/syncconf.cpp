/*
** syncconf.cpp - the hub configuration: base URL, game identifier, BBS name, signing secret and
** the optional outbox and cursor paths, read through the file's owner (hx_syncjson) from the file
** the setup program writes. The secret lives in sync_config and in the file text; both are wiped before exit.
*/
#include <cstring>

#include "hx_os.h"
#include "hx_syncjson.h"
#include "sync.h"
#include "syncplat.h"

sync_settings sync_config;

/* The whole file text; global so that the wipe reaches it whatever path the run ends on. */
static char config_text[kSyncConfigSize];

/* An optional path member: the value when present and not empty, else the default. */
static void config_path(int member, const char *fallback, char *out, size_t size) {
  if (!hx_syncjson_get(config_text, member, out, size) || out[0] == '\0') {
    strncpy(out, fallback, size - 1);
    out[size - 1] = '\0';
  }
}

int sync_config_load(void) {
  sync_settings *c = &sync_config;
  memset(c, 0, sizeof *c);
  if (!hx_syncjson_read(kSyncConfigPath, config_text, sizeof config_text)) return kSyncConfigUnreadable;
  if (!hx_syncjson_get(config_text, HX_SYNC_URL, c->url, sizeof c->url) ||
      !hx_syncjson_get(config_text, HX_SYNC_GAME, c->game, sizeof c->game) ||
      !hx_syncjson_get(config_text, HX_SYNC_BBS, c->bbs, sizeof c->bbs) ||
      !hx_syncjson_get(config_text, HX_SYNC_SECRET, c->secret, sizeof c->secret))
    return kSyncConfigIncomplete;
  if (strncmp(c->url, "https://", 8) != 0 || strlen(c->secret) < kSyncSecretMin ||
      strlen(c->game) > kSyncGameMax)
    return kSyncConfigRefused;
  config_path(HX_SYNC_OUTBOX, kSyncOutboxDefault, c->outbox, sizeof c->outbox);
  config_path(HX_SYNC_STATE, kSyncCursorDefault, c->state, sizeof c->state);
  return kSyncConfigOk;
}

void sync_config_wipe(void) {
  hx_os_wipe(sync_config.secret, sizeof sync_config.secret);
  hx_os_wipe(config_text, sizeof config_text);
}
