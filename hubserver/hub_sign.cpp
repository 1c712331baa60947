// Checking a request's signature.
#include "hub_sign.h"

#include <openssl/crypto.h>

#include "hub_json.h"
#include "hub_rate.h"
#include "hub_store.h"
#include "hx_os.h"
#include "hx_internal.h"

static bool lower_hex64(const std::string &text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

/* The signing step of the clients (hubclient), with no key-length limit here: the game's own HMAC
   signs with secrets longer than HOLLOX-SYNC's 128 bytes, and the hub must check those too. */
bool hub_signature_matches(const std::string &body, const std::string &secret, const std::string &signature) {
  unsigned char digest[32];
  char expected[65];
  if (secret.empty() || !hx_digest(body.data(), body.size(), secret.data(), secret.size(), digest)) return false;
  hx_hex(digest, sizeof digest, expected);
  // Every request compares all 64 digits, so the time taken says nothing about how many matched.
  return signature.size() == 64 && CRYPTO_memcmp(expected, signature.data(), 64) == 0;
}

/* Ends a request whose signature is not good, its refusal in reply: it counts against its client
   address, and once the address has used up its allowance the answer is 429 instead. */
static int not_signed(const HubContext *context, const HubRequest *request, HubReply *reply) {
  hub_address_allows(context, request, reply);
  return 0;
}

int hub_signed_object(const HubContext *context, const HubRequest *request, cj_doc *doc, std::string *bbs,
                      HubReply *reply) {
  if (!request->has_signature) {
    hub_refuse(reply, 401, "missing signature");
    return not_signed(context, request, reply);
  }
  if (!lower_hex64(request->signature)) {
    hub_refuse(reply, 401, "malformed signature");
    return not_signed(context, request, reply);
  }
  if (!hub_body_object(request->body, doc, reply)) return not_signed(context, request, reply);
  if (!hub_string(doc, "bbs", bbs)) {
    hub_refuse(reply, 400, "bbs must be a string");
    return not_signed(context, request, reply);
  }
  reply->bbs = *bbs;
  std::string secret;
  int found = context->store->ops->secret(context->store, *bbs, &secret);
  if (found != HUB_STORE_DONE && found != HUB_STORE_MISSING) {
    hub_refuse_store(reply, found);
    return 0;
  }
  bool good = found == HUB_STORE_DONE && hub_signature_matches(request->body, secret, request->signature);
  hx_os_wipe(secret.data(), secret.size());
  if (!good) {
    hub_refuse(reply, 401, found == HUB_STORE_MISSING ? "unknown BBS" : "bad signature");
    return not_signed(context, request, reply);
  }
  int allowed = hub_rate_take(context->store, *bbs, context->config->rate_limit);
  if (allowed == HUB_STORE_REFUSED) {
    hub_refuse(reply, 429, "too many requests from this BBS; try again later");
    return 0;
  }
  if (allowed != HUB_STORE_DONE) {
    hub_refuse_store(reply, allowed);
    return 0;
  }
  return 1;
}
