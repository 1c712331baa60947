// The outbox record: one score event per line, tab-separated, ended by a line feed. The game
// appends it (hx_outbox_line) and HOLLOX-SYNC checks each one before upload (hx_outbox_parse).
#pragma once

#include <cstddef>

enum {
  HX_OUTBOX_PLAYER_MAX = 32,         // longest player field, in bytes
  HX_OUTBOX_SCORE_MAX = 100000000,   // highest score the hub may receive
};

// The fields of an acceptable record that the upload sends.
struct hx_outbox_record {
  char player[HX_OUTBOX_PLAYER_MAX + 1];
  char mode[8];
  int score;
};

// The record line "game\tdate\tplayer\tscore\tmode\tevent\n" into line; the player's bytes outside
// 32-126 become "_" and it is cut to HX_OUTBOX_PLAYER_MAX characters. 0 when it does not fit size.
int hx_outbox_line(char *line, size_t size, const char *game, const char *date, const char *player, int score,
                   const char *mode, const char *event);

// Checks one record line (length bytes, line feed included) against the configured game: 5 or 6
// fields; the game exactly; a player not empty, at most 32 bytes and escapable; a score of 0-9
// digits (empty reads as 0) up to HX_OUTBOX_SCORE_MAX; the mode "daily" or "story". 1 with record set.
int hx_outbox_parse(const char *line, size_t length, const char *game, hx_outbox_record *record);
