// GET /v1/leaderboard?game=G&mode=M: each player's best score, highest first, at most
// HUB_LEADERBOARD_LIMIT entries. Unsigned: the boards are public.
#include "hub.h"
#include "hub_json.h"
#include "hub_query.h"
#include "hub_store.h"

void hub_leaderboard(const HubContext *context, const HubRequest *, const std::string &query, HubReply *reply) {
  std::string game = hub_query_value(query, "game"), mode = hub_query_value(query, "mode");
  if (game.empty() || mode.empty()) return hub_refuse(reply, 400, "give game and mode");
  std::vector<HubRank> ranks;
  int found = context->store->ops->leaderboard(context->store, game, mode, &ranks);
  if (found != HUB_STORE_DONE) return hub_refuse_store(reply, found);
  std::string body = "{\"scores\":[";
  for (const HubRank &rank : ranks) {
    if (&rank != &ranks.front()) body += ',';
    body += "{\"bbs\":";
    // Stored names passed the member checks, so quoting fails only on a database changed by hand.
    if (!hub_json_quote(rank.bbs, false, &body)) return hub_refuse(reply, 500, "a stored name holds a control byte");
    body += ",\"player\":";
    if (!hub_json_quote(rank.player, false, &body)) return hub_refuse(reply, 500, "a stored name holds a control byte");
    body += ",\"score\":" + std::to_string(rank.score) + "}";
  }
  hub_answer(reply, 200, body + "]}");
}
