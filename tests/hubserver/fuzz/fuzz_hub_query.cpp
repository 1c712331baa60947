// Request targets: the path picks the endpoint and, for the leaderboard, the query string gives
// game and mode. A board is asked for only with both present, decoded, naming one of the two
// boards of a game name an enrolment could give, and only on GET.
#include "hubfuzz.h"
#include "hub_json.h"
#include "hub_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static HubFuzz hub;
  hubfuzz_init(&hub);
  std::string query((const char *)data, size);
  std::string game = hub_query_value(query, "game"), mode = hub_query_value(query, "mode");
  // Decoding only ever shortens: "%XX" is one byte, "+" one space.
  if (game.size() > query.size() || mode.size() > query.size()) hubfuzz_fail("a decoded value longer than its query");
  HubReply reply = hubfuzz_request(&hub, "GET", "/v1/leaderboard?" + query, "", nullptr);
  bool named = !game.empty() && hub_utf8_length(game) <= 48 && !hub_has_control(game);
  bool asked = named && (mode == "daily" || mode == "story");
  if (reply.status != (asked ? 200 : 400)) hubfuzz_fail("leaderboard status");
  if (asked != (hub.stored.boards.size() == 1)) hubfuzz_fail("leaderboard asked of the store or not");
  if (asked && hub.stored.boards[0] != game + "/" + mode) hubfuzz_fail("the store was asked another board");
  if (asked && reply.body != "{\"scores\":[]}") hubfuzz_fail("empty board reply");
  // The same text as a whole target: whatever path it names, only a leaderboard asks for a board.
  size_t before = hub.stored.boards.size();
  HubReply routed = hubfuzz_request(&hub, "POST", query, "", nullptr);
  if (hub.stored.boards.size() != before) hubfuzz_fail("a POST reached the leaderboard");
  if (routed.status < 400) hubfuzz_fail("a POST without body or signature accepted");
  return 0;
}
