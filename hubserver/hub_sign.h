// Signed requests: the body's HMAC-SHA-256 under the secret of the BBS the body names, in
// X-Q-Fen-Signature as 64 lower-case hex digits.
#pragma once

#include <string>

#include "hub.h"
#include "hx_strict.h"

// Whether signature is the body's signature under secret, compared in constant time.
bool hub_signature_matches(const std::string &body, const std::string &secret, const std::string &signature);

// The body as a JSON object signed by the BBS in its "bbs" member, which goes to bbs. Otherwise the
// reply says why: 401 for a missing, malformed or wrong signature or an unknown BBS, 400 for a body
// that is no object or has no "bbs" string, 429 for a BBS over its rate limit or in place of any of
// these refusals for a client address over its allowance, 500 when the store fails.
int hub_signed_object(const HubContext *context, const HubRequest *request, cj_doc *doc, std::string *bbs,
                      HubReply *reply);
