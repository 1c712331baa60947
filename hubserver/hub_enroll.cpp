// POST /v1/enroll/auto: a new BBS gets its signing secret, once per name.
#include <openssl/rand.h>

#include "hub.h"
#include "hub_json.h"
#include "hub_store.h"

// Secrets are printable and need no escaping anywhere a client stores them (JSON, chat.json), and
// hold nothing a shell or a format string would act on.
static const char kSecretAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~!*+=@#";
enum { SECRET_LENGTH = 48 };

/* SECRET_LENGTH characters drawn evenly from the alphabet (bytes beyond the last whole multiple of
   its size are drawn again, so no character is likelier than another). */
static int make_secret(std::string *secret) {
  const unsigned size = sizeof kSecretAlphabet - 1, limit = 256 - 256 % size;
  secret->clear();
  while (secret->size() < SECRET_LENGTH) {
    unsigned char bytes[64];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return 0;
    for (unsigned char b : bytes)
      if (b < limit && secret->size() < SECRET_LENGTH) *secret += kSecretAlphabet[b % size];
  }
  return 1;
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
  if (!make_secret(&secret)) return hub_refuse(reply, 500, "no random numbers");
  int stored = context->store->ops->enroll(context->store, bbs, secret, game);
  if (stored == HUB_STORE_EXISTS) return hub_refuse(reply, 409, "this BBS name was enrolled before");
  if (stored != HUB_STORE_DONE) return hub_refuse(reply, 500, "the store failed");
  hub_answer(reply, 201, "{\"secret\":\"" + secret + "\"}");
}
