// POST /v1/score: one signed score event, stored once by its event_id. A repeat is acknowledged
// again (the client may have missed the first answer) and never counted twice.
#include "hub.h"
#include "hub_json.h"
#include "hub_metrics.h"
#include "hub_sign.h"
#include "hub_store.h"

enum { PLAYER_BYTES = 32 };
constexpr int64_t kHighestScore = 100000000;
constexpr int64_t kLatest = INT64_MAX;

int hub_score_event(const HubContext *context, const HubRequest *request, HubScoreEvent *event, HubReply *reply) {
  cj_doc doc;
  HubScoreEvent &e = *event;
  if (!hub_signed_object(context, request, &doc, &e.bbs, reply)) return 0;
  if (!hub_text_member(&doc, "game", 1, 48, &e.game, reply) || !hub_text_member(&doc, "player", 1, 32, &e.player, reply) ||
      !hub_choice_member(&doc, "mode", hub_modes, &e.mode, reply) ||
      !hub_int_member(&doc, "score", 0, kHighestScore, &e.score, reply) ||
      !hub_int_member(&doc, "timestamp", 0, kLatest, &e.timestamp, reply) ||
      !hub_hex_member(&doc, "event_id", 64, &e.event_id, reply))
    return 0;
  // The game's score files hold a player name in 32 bytes.
  if (e.player.size() > PLAYER_BYTES) {
    hub_refuse(reply, 400, "player must be at most 32 bytes");
    return 0;
  }
  return 1;
}

void hub_score_stored(int stored, HubReply *reply) {
  if (stored != HUB_STORE_DONE && stored != HUB_STORE_EXISTS) return hub_refuse_store(reply, stored);
  hub_metrics_score_event(stored == HUB_STORE_DONE);
  hub_answer(reply, 200, stored == HUB_STORE_DONE ? "{\"ok\":true}" : "{\"ok\":true,\"duplicate\":true}");
}

void hub_score(const HubContext *context, const HubRequest *request, HubReply *reply) {
  HubScoreEvent e;
  if (!hub_score_event(context, request, &e, reply)) return;
  hub_score_stored(context->store->ops->add_event(context->store, e, request->body), reply);
}
