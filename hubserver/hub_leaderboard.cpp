// GET /v1/leaderboard?game=G&mode=M: each player's best score, highest first, at most
// HUB_LEADERBOARD_LIMIT entries. Unsigned: the boards are public.

#include "hub.h"
#include "hub_json.h"
#include "hub_query.h"
#include "hub_store.h"

/* Only the two boards score events go to, of a game name an enrolment could have given, so that a
   mistyped or hostile query is told so rather than shown an empty board. */
static const char *refusal(const std::string &game, const std::string &mode) {
  if (game.empty() || mode.empty()) return "give game and mode";
  size_t length = hub_utf8_length(game);
  if (length > 48 || hub_has_control(game)) return "game must be 1 to 48 characters without control characters";
  for (const char *const *known = hub_modes; *known; known++)
    if (mode == *known) return nullptr;
  return "mode must be daily or story";
}

void hub_leaderboard(const HubContext *context, const HubRequest *, const std::string &query, HubReply *reply) {
  std::string game = hub_query_value(query, "game"), mode = hub_query_value(query, "mode");
  if (const char *reason = refusal(game, mode)) return hub_refuse(reply, 400, reason);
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
