// POST /v1/chat: one signed turn of the shared chat lobby. The request renews (or, for "leave",
// ends) the caller's presence, may add one message, and gets the counters and the lines after its
// cursor. Every member is checked before anything is stored, and no text holding a control byte
// (C0, DEL or C1) is taken, so no line a BBS receives can carry a terminal command.
#include <chrono>

#include "hub.h"
#include "hub_json.h"
#include "hub_sign.h"
#include "hub_store.h"

static const char *const kOps[] = {"poll", "message", "leave", nullptr};
static const char *const kLocations[] = {"chat", "playing", nullptr};
constexpr int64_t kLargest = INT64_MAX;

static int read_request(const cj_doc *doc, HubChatRequest *r, HubReply *reply) {
  if (!hub_text_member(doc, "bbs", 1, 64, &r->bbs, reply) || !hub_text_member(doc, "game", 1, 48, &r->game, reply) ||
      !hub_hex_member(doc, "session", 32, &r->session, reply) || !hub_choice_member(doc, "op", kOps, &r->op, reply) ||
      !hub_int_member(doc, "seq", 1, kLargest, &r->seq, reply) ||
      !hub_int_member(doc, "timestamp", 0, kLargest, &r->timestamp, reply) ||
      !hub_text_member(doc, "player", 1, 32, &r->player, reply) ||
      !hub_hex_member(doc, "caller", 64, &r->caller, reply) ||
      !hub_choice_member(doc, "location", kLocations, &r->location, reply) ||
      !hub_int_member(doc, "cursor", 0, kLargest, &r->cursor, reply))
    return 0;
  if (r->op != "message") return 1;
  return hub_hex_member(doc, "event", 32, &r->event, reply) && hub_text_member(doc, "text", 1, 160, &r->text, reply);
}

static std::string counters(const HubChatAnswer &a) {
  return "\"players\":" + std::to_string(a.players) + ",\"bbses\":" + std::to_string(a.bbses) +
         ",\"chatting\":" + std::to_string(a.chatting);
}

/* Lines go out with every non-ASCII character as a \u escape, as plain ASCII JSON. */
static int reply_body(const HubChatAnswer &a, std::string *body) {
  *body = "{" + counters(a) + ",\"cursor\":" + std::to_string(a.cursor) + ",\"lines\":[";
  for (size_t i = 0; i < a.lines.size(); i++) {
    if (i) *body += ',';
    if (!hub_json_quote(a.lines[i], true, body)) return 0;
  }
  *body += "]}";
  return 1;
}

static double seconds_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void hub_chat(const HubContext *context, const HubRequest *request, HubReply *reply) {
  cj_doc doc;
  HubChatRequest r;
  std::string signer;
  if (!hub_signed_object(context, request, &doc, &signer, reply) || !read_request(&doc, &r, reply)) return;
  std::string line = r.op == "message" ? r.player + " (" + r.bbs + "): " + r.text : std::string();
  HubChatAnswer answer;
  int stored = context->store->ops->chat_exchange(context->store, r, line, seconds_now(), &answer);
  if (stored != HUB_STORE_DONE) return hub_refuse_store(reply, stored);
  if (r.op == "leave") return hub_answer(reply, 200, "{\"ok\":true," + counters(answer) + "}");
  std::string body;
  if (!reply_body(answer, &body)) return hub_refuse(reply, 500, "a stored line holds a control byte");
  hub_answer(reply, 200, body);
}
