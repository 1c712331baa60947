/*
** chat_settings.h - "chat.json", the chat settings the lobby owns: the one read that a visit and
** the configuration mode both take the settings through, and the one write (a backup of the old
** file, then a temporary file renamed over it).
*/
#ifndef CHAT_SETTINGS_H
#define CHAT_SETTINGS_H

#include <cstddef>

#include "hx_strict.h"

enum {
  CHAT_SETTINGS_TEXT_SIZE = 16384, /* the old file, read whole */
  CHAT_SETTINGS_NEW_SIZE = 32768,  /* the new file's text */
  /* longest escaped values the file stores */
  CHAT_ESCAPED_NAME = 129,
  CHAT_ESCAPED_SECRET = 519,
  CHAT_ESCAPED_URL = 1023
};

/* What chat_settings_read found. */
enum { CHAT_SETTINGS_MISSING, CHAT_SETTINGS_UNREADABLE, CHAT_SETTINGS_EMPTY, CHAT_SETTINGS_INVALID, CHAT_SETTINGS_READ };

/* Bits of chat_settings.taken. */
enum { CHAT_TOOK_BBS = 1, CHAT_TOOK_SECRET = 2, CHAT_TOOK_URL = 4, CHAT_TOOK_ALL = 7 };

/* The fields a read fills: each of bbs, secret and url only when present and fitting its field. */
struct chat_settings {
  char *bbs;
  size_t bbs_size;
  char *secret;
  size_t secret_size;
  char *url;
  size_t url_size;
  int enabled; /* the "enabled" member says yes (cj_flag) */
  int taken;   /* CHAT_TOOK_* of the fields that were set */
};

/*
** Reads "chat.json" whole into pszText (CHAT_SETTINGS_TEXT_SIZE bytes) and, when it is one JSON
** object, takes its members into pSettings (pDoc keeps the parse). One of CHAT_SETTINGS_*.
*/
int chat_settings_read(char *pszText, cj_doc *pDoc, chat_settings *pSettings);

/*
** Writes "chat.json": "enabled", "bbs", "secret" and "url" first, then every other member of the
** old text (empty when there was none) verbatim and in its order; the old file is first copied to
** the first free "chat.json.previous.%d". pszNewText is the CHAT_SETTINGS_NEW_SIZE-byte field the
** text is built in; it is wiped afterwards. 1 when "chat.json" holds the new text.
*/
int chat_settings_write(const char *pszOldText, cj_doc *pDoc, int bEnabled, const char *pszBbs, const char *pszSecret,
                        const char *pszUrl, char *pszNewText);

#endif
