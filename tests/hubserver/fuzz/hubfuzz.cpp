// The fuzz targets' memory store and reply checks.
#include "hubfuzz.h"

#include <cstdio>
#include <cstdlib>

#include "hub_json.h"
#include "hubclient.h"

// Runs hub requests in process against a store held in vectors, and aborts when a reply or a
// stored value breaks a rule. hubfuzz_init must come first for each input: it ties the context to
// the hub's own store and settings and clears the record. hubfuzz_signed_post signs a body and
// hands it to hubfuzz_request, which calls hub_route; store calls made through the ops table land
// in the memory functions, which note them in HubFuzzStored. A target then compares that record
// with the reply.
const std::string hubfuzz_secret = "Fuzz-Secret-0123456789-abcdefghijklmnopqrstuvwx";

// The cast relies on base being the first member of HubFuzz, so both share one address; it holds
// only for a store embedded in a HubFuzz.
static HubFuzzStored *stored_of(HubStore *store) { return &((HubFuzz *)store)->stored; }

static int memory_enroll(HubStore *store, const std::string &bbs, const std::string &, const std::string &, bool) {
  for (const std::string &name : stored_of(store)->enrolled)
    if (name == bbs) return HUB_STORE_EXISTS;
  stored_of(store)->enrolled.push_back(bbs);
  return HUB_STORE_DONE;
}

static int memory_secret(HubStore *, const std::string &, std::string *secret) {
  *secret = hubfuzz_secret;
  return HUB_STORE_DONE;
}

// Only event_id decides what a repeat is: a second event with the same id returns HUB_STORE_EXISTS
// and leaves the vector as it was, even if its score differs.
static int memory_add_event(HubStore *store, const HubScoreEvent &event, const std::string &) {
  for (const HubScoreEvent &e : stored_of(store)->events)
    if (e.event_id == event.event_id) return HUB_STORE_EXISTS;
  stored_of(store)->events.push_back(event);
  return HUB_STORE_DONE;
}

// Notes the board as "game/mode" and leaves the ranks untouched, so a successful lookup adds no
// scores.
static int memory_leaderboard(HubStore *store, const std::string &game, const std::string &mode, std::vector<HubRank> *) {
  stored_of(store)->boards.push_back(game + "/" + mode);
  return HUB_STORE_DONE;
}

static int memory_chat(HubStore *store, const HubChatRequest &request, const std::string &line, double, HubChatAnswer *) {
  stored_of(store)->chats.push_back(request);
  if (!line.empty()) stored_of(store)->lines.push_back(line);
  return HUB_STORE_DONE;
}

static int memory_healthy(HubStore *) { return 1; }

/* Only the calls a request makes; the operator's are never reached through the router. */
static HubStoreOps memory_ops() {
  HubStoreOps ops{};
  ops.scheme = "memory";
  ops.enroll = memory_enroll;
  ops.secret = memory_secret;
  ops.add_event = memory_add_event;
  ops.leaderboard = memory_leaderboard;
  ops.chat_exchange = memory_chat;
  ops.healthy = memory_healthy;
  return ops;
}

static const HubStoreOps memory_store = memory_ops();

// The targets keep one static HubFuzz across inputs, so state left from the last input would
// change the next result. The context points into the same object, which must therefore not be
// copied or moved afterwards.
void hubfuzz_init(HubFuzz *hub) {
  hub->base.ops = &memory_store;
  hub->config = HubConfig{};
  hub->config.rate_limit = 0;
  hub->config.address_rate_limit = 0;  // every request comes from one address
  hub->context = HubContext{&hub->base, &hub->config};
  hub->stored = HubFuzzStored{};
}

std::string hubfuzz_sign(const std::string &body) {
  char out[65];
  if (!hx_hash(body.data(), body.size(), hubfuzz_secret.data(), hubfuzz_secret.size(), out))
    hubfuzz_fail("signing failed");
  return out;
}

void hubfuzz_fail(const char *what) {
  std::fprintf(stderr, "hub fuzz: %s\n", what);
  std::abort();
}

static bool known_status(int status) {
  static const int known[] = {200, 201, 400, 401, 403, 404, 405, 409, 413, 429, 500, 503};
  for (int s : known)
    if (status == s) return true;
  return false;
}

HubReply hubfuzz_request(HubFuzz *hub, const char *method, const std::string &target, const std::string &body,
                         const std::string *signature) {
  HubRequest request;
  request.method = method;
  request.target = target;
  request.body = body;
  // Kept apart from the text so that an empty signature header differs from an absent one.
  request.has_signature = signature != nullptr;
  if (signature) request.signature = *signature;
  request.peer = "192.0.2.1";
  HubReply reply;
  hub_route(&hub->context, &request, &reply);
  if (!known_status(reply.status)) hubfuzz_fail("a status the hub never sends");
  if (std::string(reply.content_type) != "application/json") hubfuzz_fail("reply not JSON");
  cj_doc doc;
  HubReply ignored;
  if (!hub_body_object(reply.body, &doc, &ignored)) hubfuzz_fail("reply body is not one JSON object");
  std::string reason;
  bool refused = reply.status >= 400;
  // Both directions are checked: a 409 without "error" fails, and so does a 200 that has it.
  if (refused != (hub_string(&doc, "error", &reason) != 0)) hubfuzz_fail("error member and status disagree");
  if (refused && reply.note.empty()) hubfuzz_fail("a refusal without its reason for the log");
  return reply;
}

HubReply hubfuzz_signed_post(HubFuzz *hub, const char *path, const std::string &body) {
  std::string signature = hubfuzz_sign(body);
  return hubfuzz_request(hub, "POST", path, body, &signature);
}

void hubfuzz_check_text(const std::string &text, size_t shortest, size_t longest, const char *what) {
  size_t length = hub_utf8_length(text);
  if (hub_has_control(text) || length < shortest || length > longest) hubfuzz_fail(what);
}

void hubfuzz_check_hex(const std::string &text, size_t digits, const char *what) {
  if (text.size() != digits) hubfuzz_fail(what);
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) hubfuzz_fail(what);
}
