/*
** syncboard.cpp - the InterBBS leaderboards: one GET per mode, the first twenty entries of the
** hub's "scores" array written as "bbs\tplayer\tscore\n" lines and the file replaced whole, so the
** game's hall of fame sees the old or the new list. The reply is read by the strict reader: one JSON
** object whose "scores" member is an array of flat objects (at most 1,023 bytes each); anything else
** keeps the file the game has. Names and scores are hub text: escapes are decoded (characters beyond
** ASCII show as "?"), and control characters (tabs and line ends would break the format, ESC or a
** one-byte CSI would steer a caller's terminal) become spaces.
*/
#include <cstdio>
#include <cstring>

#include "hubclient.h"
#include "hx_strict.h"
#include "sync.h"
#include "syncplat.h"

enum {
  kReplySize = 65536,
  kEntrySize = 1024,  /* one entry from "{" to "}" inclusive, terminator included */
  kFieldSize = 256,
  kScoreSize = 32,
  kNameCut = 32,
  kBoardSize = 8192
};

/* The length of the UTF-8 sequence text begins, 0 when it begins none of two bytes or more. */
static size_t utf8_sequence(const unsigned char *text) {
  size_t length = *text >= 0xf0 && *text <= 0xf4 ? 4 : *text >= 0xe0 ? 3 : *text >= 0xc2 ? 2 : 0;
  if (*text > 0xf4) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((text[i] & 0xc0) != 0x80) return 0;
  return length;
}

/*
** Control characters become spaces: C0, DEL and C1, the last both as single bytes 0x80-0x9F (0x9B
** alone is a CSI to many terminals) and UTF-8 encoded (U+0080-U+009F). Other UTF-8 sequences stay
** whole, so their continuation bytes are not taken for C1 controls.
*/
static void clean_text(char *text) {
  const unsigned char *in = (const unsigned char *)text;
  char *out = text;
  while (*in != '\0') {
    size_t length = utf8_sequence(in);
    if (length == 2 && in[0] == 0xc2 && in[1] <= 0x9f) {
      *out++ = ' ';
    } else if (length > 0) {
      memmove(out, in, length);
      out += length;
    } else {
      *out++ = *in < 0x20 || (*in >= 0x7f && *in <= 0x9f) ? ' ' : (char)*in;
      length = 1;
    }
    in += length;
  }
  *out = '\0';
}

/* A name cut to 32 bytes, then made safe: a cut inside a UTF-8 sequence leaves its first bytes
** alone, and a lone one of 0x80-0x9F is a C1 control. */
static void clean_name(char *name) {
  if (strlen(name) > kNameCut) name[kNameCut] = '\0';
  clean_text(name);
}

/* An entry is an object of at most 1,023 bytes whose members hold no object or array. */
static int flat_entry(const cj_long_doc *doc, int entry) {
  const cj_token *token = &doc->tokens[entry];
  if (token->kind != '{' || token->end - token->start > kEntrySize - 1) return 0;
  for (int inner = entry + 1; inner < token->next; ++inner)
    if (doc->tokens[inner].kind == '{' || doc->tokens[inner].kind == '[') return 0;
  return 1;
}

static int entry_text(const cj_long_doc *doc, int entry, const char *name, char *out, size_t size) {
  return cj_decode_text(doc, cj_member(doc, entry, name), out, size);
}

/* Appends one entry as a line; 1 on success. */
static int board_line(const cj_long_doc *doc, int entry, char *text, size_t size, size_t *used) {
  char bbs[kFieldSize], player[kFieldSize], score[kScoreSize];
  if (!flat_entry(doc, entry) || !entry_text(doc, entry, "bbs", bbs, sizeof bbs) ||
      !entry_text(doc, entry, "player", player, sizeof player) ||
      !entry_text(doc, entry, "score", score, sizeof score))
    return 0;
  clean_name(bbs);
  clean_name(player);
  clean_text(score); /* a quoted score could carry a line feed: one entry must stay one line */
  int length = snprintf(text + *used, size - *used, "%s\t%s\t%s\n", bbs, player, score);
  if (length < 0 || (size_t)length >= size - *used) return 0;
  *used += (size_t)length;
  return 1;
}

int sync_board_text(const char *reply, char *text, size_t size) {
  static cj_long_doc doc;
  if (size < 2 || !cj_object(&doc, reply)) return 0;
  int list = cj_find(&doc, "scores");
  if (list < 0 || doc.tokens[list].kind != '[') return 0;
  size_t used = 0;
  text[0] = '\0';
  int entry = list + 1;
  for (int taken = 0; taken < kSyncBoardEntries && entry < doc.tokens[list].next; ++taken) {
    if (!board_line(&doc, entry, text, size, &used)) return 0;
    entry = doc.tokens[entry].next;
  }
  if (used == 0) strcpy(text, "\n");
  return 1;
}

int sync_leaderboard(const char *url, const char *game, const char *mode) {
  char request[kSyncUrlSize];
  int length = snprintf(request, sizeof request, "%s/v1/leaderboard?game=%s&mode=%s", url, game, mode);
  if (length < 0 || (size_t)length >= sizeof request) return 0;
  static char reply[kReplySize];
  uint32_t status = 0;
  if (!hx_request(request, "GET", nullptr, nullptr, reply, sizeof reply, &status) || status != 200)
    return 0;
  static char text[kBoardSize];
  if (!sync_board_text(reply, text, sizeof text)) return 0;
  char path[kSyncPathSize];
  length = snprintf(path, sizeof path, kSyncBoardFormat, mode);
  if (length < 0 || (size_t)length >= sizeof path) return 0;
  return hx_atomic(path, text);
}
