// POST /v1/chat bodies, correctly signed. A turn reaches the store only with every member in
// place, and a message line is "PLAYER (BBS): TEXT" of checked texts, so it holds no control byte.
#include "hubfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static HubFuzz hub;
  hubfuzz_init(&hub);
  HubReply reply = hubfuzz_signed_post(&hub, "/v1/chat", std::string((const char *)data, size));
  if (reply.status != 200) {
    if (!hub.stored.chats.empty()) hubfuzz_fail("a refused chat turn reached the store");
    return 0;
  }
  if (hub.stored.chats.size() != 1) hubfuzz_fail("an accepted chat turn not stored once");
  const HubChatRequest &r = hub.stored.chats[0];
  hubfuzz_check_text(r.bbs, 1, 64, "chat bbs");
  hubfuzz_check_text(r.game, 1, 48, "chat game");
  hubfuzz_check_text(r.player, 1, 32, "chat player");
  hubfuzz_check_hex(r.session, 32, "chat session");
  hubfuzz_check_hex(r.caller, 64, "chat caller");
  if (r.op != "poll" && r.op != "message" && r.op != "leave") hubfuzz_fail("chat op");
  if (r.location != "chat" && r.location != "playing") hubfuzz_fail("chat location");
  if (r.seq < 1 || r.timestamp < 0 || r.cursor < 0) hubfuzz_fail("chat number out of range");
  if (r.op == "message") {
    hubfuzz_check_hex(r.event, 32, "chat event");
    hubfuzz_check_text(r.text, 1, 160, "chat text");
    if (hub.stored.lines.size() != 1 || hub.stored.lines[0] != r.player + " (" + r.bbs + "): " + r.text)
      hubfuzz_fail("chat line");
  } else if (!hub.stored.lines.empty()) {
    hubfuzz_fail("a line from a turn that is no message");
  }
  return 0;
}
