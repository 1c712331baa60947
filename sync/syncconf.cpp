/*
** syncconf.cpp - the hub configuration: base URL, game identifier, BBS name, signing secret and
** the optional outbox and cursor paths, taken by text matching from the file the setup program
** writes. The secret lives in sync_config and in the file text; both are wiped before exit.
*/
#include <cstring>

#include "hubclient.h"
#include "sync.h"
#include "syncplat.h"

sync_settings sync_config;

/* The whole file text; global so that the wipe reaches it whatever path the run ends on. */
static char config_text[kSyncConfigSize];

/* An optional path member: the value when present and not empty, else the default. */
static void config_path(const char *name, const char *fallback, char *out, size_t size) {
  if (!hx_json_get(config_text, name, out, size) || out[0] == '\0') {
    strncpy(out, fallback, size - 1);
    out[size - 1] = '\0';
  }
}

int sync_config_load(void) {
  sync_settings *c = &sync_config;
  memset(c, 0, sizeof *c);
  if (!hx_read(kSyncConfigPath, config_text, sizeof config_text)) return kConfigUnreadable;
  if (!hx_json_get(config_text, "url", c->url, sizeof c->url) ||
      !hx_json_get(config_text, "game", c->game, sizeof c->game) ||
      !hx_json_get(config_text, "bbs", c->bbs, sizeof c->bbs) ||
      !hx_json_get(config_text, "secret", c->secret, sizeof c->secret))
    return kConfigIncomplete;
  if (strncmp(c->url, "https://", 8) != 0 || strlen(c->secret) < kSyncSecretMin ||
      strlen(c->game) > kSyncGameMax)
    return kConfigRefused;
  config_path("outbox", kSyncOutboxDefault, c->outbox, sizeof c->outbox);
  config_path("state", kSyncCursorDefault, c->state, sizeof c->state);
  return kConfigOk;
}

void sync_config_wipe(void) {
  sync_wipe(sync_config.secret, sizeof sync_config.secret);
  sync_wipe(config_text, sizeof config_text);
}
