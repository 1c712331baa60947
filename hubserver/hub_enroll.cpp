// POST /v1/enroll/auto: a new BBS gets its signing secret, once per name.
#include <fstream>

#include "hub.h"
#include "hub_json.h"
#include "hub_secret.h"
#include "hub_store.h"

enum Listing { NOT_LISTED, LISTED, LIST_UNREADABLE };

/* Whether name is a line of the allow file (blanks around it and "#" comments ignored). It is read
   at every enrolment, so the operator can add a name without restarting the hub. */
static Listing listing(const std::string &path, const std::string &name) {
  std::ifstream in(path);
  if (!in) return LIST_UNREADABLE;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
    if (first != std::string::npos && line.substr(first, last - first + 1) == name) return LISTED;
  }
  return NOT_LISTED;
}

void hub_enroll(const HubContext *context, const HubRequest *request, HubReply *reply) {
  if (context->config->enroll == HUB_ENROLL_CLOSED)
    return hub_refuse(reply, 403, "automatic enrolment is not allowed on this hub");
  cj_doc doc;
  std::string game, bbs, secret;
  if (!hub_body_object(request->body, &doc, reply) || !hub_text_member(&doc, "game", 1, 48, &game, reply) ||
      !hub_text_member(&doc, "bbs", 1, 64, &bbs, reply))
    return;
  reply->bbs = bbs;
  // A list the hub cannot read is the operator's fault, not a refusal of this BBS.
  Listing listed = context->config->enroll == HUB_ENROLL_LIST ? listing(context->config->allow_file, bbs) : LISTED;
  if (listed == LIST_UNREADABLE) return hub_refuse(reply, 500, "the hub cannot read its list for automatic enrolment");
  if (listed == NOT_LISTED) return hub_refuse(reply, 403, "this BBS name is not on the hub's list for automatic enrolment");
  if (!hub_make_secret(&secret)) return hub_refuse(reply, 500, "no random numbers");
  int stored = context->store->ops->enroll(context->store, bbs, secret, game, true);
  if (stored == HUB_STORE_EXISTS) return hub_refuse(reply, 409, "this BBS name was enrolled before");
  if (stored != HUB_STORE_DONE) return hub_refuse_store(reply, stored);
  hub_answer(reply, 201, "{\"secret\":\"" + secret + "\"}");
}
