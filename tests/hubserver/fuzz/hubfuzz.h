// What the hub's fuzz targets share: a hub context over a store kept in memory, one request through
// the router, and the checks every reply must pass whatever the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hub.h"
#include "hub_store.h"

// The secret the memory store gives every BBS name, so any body can be signed correctly.
extern const std::string hubfuzz_secret;

// Everything the memory store was asked to keep.
struct HubFuzzStored {
  std::vector<HubScoreEvent> events;
  std::vector<std::string> enrolled;  // BBS names
  std::vector<HubChatRequest> chats;
  std::vector<std::string> lines;     // chat lines
  std::vector<std::string> boards;    // "game/mode" of each leaderboard asked for
};

struct HubFuzz {
  HubStore base;
  HubConfig config;
  HubContext context;
  HubFuzzStored stored;
};

// A fresh hub with an empty memory store, automatic enrolment and no rate limit.
void hubfuzz_init(HubFuzz *hub);

// The body's correct signature under hubfuzz_secret.
std::string hubfuzz_sign(const std::string &body);

// Routes one request and checks what every reply must be: a known status, and a body that is one
// JSON object holding "error" exactly when the status is a refusal. Aborts when it is not.
HubReply hubfuzz_request(HubFuzz *hub, const char *method, const std::string &target, const std::string &body,
                         const std::string *signature);

// A POST of body to path with the body's correct signature, through hubfuzz_request.
HubReply hubfuzz_signed_post(HubFuzz *hub, const char *path, const std::string &body);

// Aborts with what was wrong.
[[noreturn]] void hubfuzz_fail(const char *what);

// A stored text must be strict UTF-8 of shortest to longest characters without a control character.
void hubfuzz_check_text(const std::string &text, size_t shortest, size_t longest, const char *what);
// Exactly digits lower-case hexadecimal digits.
void hubfuzz_check_hex(const std::string &text, size_t digits, const char *what);
