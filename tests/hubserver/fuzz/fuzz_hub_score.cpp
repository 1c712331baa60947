// POST /v1/score bodies, correctly signed so that every member check is reached. A stored event
// must have passed all of them; a refused one stores nothing; a repeat of an event is answered as
// a duplicate and not stored twice.
#include "hubfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static HubFuzz hub;
  hubfuzz_init(&hub);
  std::string body((const char *)data, size);
  HubReply first = hubfuzz_signed_post(&hub, "/v1/score", body);
  if (first.status != 200) {
    if (!hub.stored.events.empty()) hubfuzz_fail("a refused score was stored");
    return 0;
  }
  if (hub.stored.events.size() != 1 || first.body != "{\"ok\":true}") hubfuzz_fail("an accepted score not stored once");
  const HubScoreEvent &e = hub.stored.events[0];
  hubfuzz_check_text(e.bbs, 1, 64, "stored bbs");
  hubfuzz_check_text(e.game, 1, 48, "stored game");
  hubfuzz_check_text(e.player, 1, 32, "stored player");
  if (e.player.size() > 32) hubfuzz_fail("stored player over 32 bytes");
  if (e.mode != "daily" && e.mode != "story") hubfuzz_fail("stored mode");
  if (e.score < 0 || e.score > 100000000 || e.timestamp < 0) hubfuzz_fail("stored number out of range");
  hubfuzz_check_hex(e.event_id, 64, "stored event_id");
  HubReply again = hubfuzz_signed_post(&hub, "/v1/score", body);
  if (again.status != 200 || again.body != "{\"ok\":true,\"duplicate\":true}" || hub.stored.events.size() != 1)
    hubfuzz_fail("a repeated event not answered as a duplicate");
  return 0;
}
