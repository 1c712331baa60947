/*
** syncupload.cpp - one score event to the hub: the body built from the configuration and the
** checked record, signed with the secret, sent to "/v1/score" and counted as delivered only when
** the hub answers 200 with a JSON object whose member "ok" is true. The event identifier is derived
** from the BBS, the record's offset and its exact bytes, so a record sent twice is recognised by the
** hub.
*/
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "hubclient.h"
#include "hx_strict.h"
#include "sync.h"

enum {
  kBbsEscapedSize = 512,
  kPlayerEscapedSize = 256,
  kReplySize = 2048,
  kDetailSize = 300,
  kStageDetailSize = 256,
  kReplyShown = 220,
  kIdInputSize = kSyncNameSize + 1 + 21 + 1 + kSyncLineSize
};

int sync_event_id(const char *bbs, uint64_t offset, const char *line, size_t length, char out[65]) {
  static char input[kIdInputSize];
  char number[24];
  int digits = snprintf(number, sizeof number, "%" PRIu64, offset);
  size_t name = strlen(bbs);
  if (digits <= 0 || name + 1 + (size_t)digits + 1 + length > sizeof input) return 0;
  size_t used = 0;
  memcpy(input + used, bbs, name + 1); /* the name and its zero byte */
  used += name + 1;
  memcpy(input + used, number, (size_t)digits + 1);
  used += (size_t)digits + 1;
  memcpy(input + used, line, length);
  used += length;
  return hx_hash(input, used, nullptr, 0, out);
}

int sync_acknowledged(uint32_t status, const char *reply) {
  static cj_doc doc;
  return status == 200 && cj_object(&doc, reply) && cj_true(&doc, cj_find(&doc, "ok"));
}

/* The hub's reply made safe for one log line: control bytes become spaces. */
static void reply_for_log(char *reply) {
  for (; *reply != '\0'; ++reply)
    if ((unsigned char)*reply < 0x20 || (unsigned char)*reply == 0x7f) *reply = ' ';
}

/* Sends the body signed; 1 when the hub acknowledged it, else the reason is logged. */
static int send_event(const char *body) {
  char signature[65];
  char url[kSyncUrlSize];
  int length = snprintf(url, sizeof url, "%s/v1/score", sync_config.url);
  if (length < 0 || (size_t)length >= sizeof url) return 0;
  int signed_ok = hx_hash(body, strlen(body), sync_config.secret, strlen(sync_config.secret), signature);
  if (!signed_ok) return 0;
  static char reply[kReplySize];
  uint32_t status = 0;
  if (!hx_request(url, "POST", body, signature, reply, sizeof reply, &status)) {
    char detail[kStageDetailSize];
    snprintf(detail, sizeof detail, "HTTPS failed at %s (WinHTTP error %lu)", hx_last_stage,
             (unsigned long)hx_last_error);
    sync_log_detail("Score upload", detail);
    return 0;
  }
  if (!sync_acknowledged(status, reply)) {
    reply_for_log(reply);
    char detail[kDetailSize];
    snprintf(detail, sizeof detail, "HTTP %lu: %.*s", (unsigned long)status, (int)kReplyShown, reply);
    sync_log_detail("Score upload rejected", detail);
    return 0;
  }
  return 1;
}

int sync_upload(const sync_record *record, uint64_t offset, const char *line, size_t length) {
  char bbs[kBbsEscapedSize];
  char player[kPlayerEscapedSize];
  char event_id[65];
  if (!hx_escape(sync_config.bbs, bbs, sizeof bbs) || !hx_escape(record->player, player, sizeof player))
    return 0;
  if (!sync_event_id(sync_config.bbs, offset, line, length, event_id)) return 0;
  static char body[kSyncLineSize];
  int size = snprintf(body, sizeof body,
                      "{\"game\":\"%s\",\"bbs\":\"%s\",\"player\":\"%s\",\"mode\":\"%s\",\"score\":%d,"
                      "\"timestamp\":%lu,\"event_id\":\"%s\"}",
                      sync_config.game, bbs, player, record->mode, record->score,
                      (unsigned long)time(nullptr), event_id);
  if (size < 0 || (size_t)size >= sizeof body) return 0;
  return send_event(body);
}
