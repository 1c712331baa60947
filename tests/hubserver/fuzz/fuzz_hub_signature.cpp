// The X-Q-Fen-Signature check. The input's first byte says whether the header is there and how it
// is made (from the input, or the body's true signature with one change), the rest is split into
// header and body. A request gets past the check exactly when its header is the body's signature.
#include "hubfuzz.h"
#include "hub_sign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static HubFuzz hub;
  hubfuzz_init(&hub);
  if (size < 2) return 0;
  uint8_t mode = data[0];
  size_t header_length = data[1] % 80;
  std::string rest((const char *)data + 2, size - 2);
  std::string header = rest.substr(0, header_length);
  std::string body = rest.size() > header_length ? rest.substr(header_length) : std::string();
  std::string truth = hubfuzz_sign(body);
  if (mode & 1) header = truth;
  if ((mode & 3) == 3 && !header.empty()) header[(mode >> 2) % header.size()] ^= (char)(1 + (mode >> 5));
  bool present = !(mode & 4) || (mode & 1);
  if (hub_signature_matches(body, hubfuzz_secret, header) != (header == truth)) hubfuzz_fail("signature compare");
  if (hub_signature_matches(body, "", truth)) hubfuzz_fail("an empty secret accepted");
  HubReply reply = hubfuzz_request(&hub, "POST", "/v1/score", body, present ? &header : nullptr);
  // 400 may come before the check (no object, no "bbs"), so only the other answers say it passed.
  bool passed = reply.status != 401 && reply.status != 400;
  if (passed && !(present && header == truth)) hubfuzz_fail("a request with a wrong signature got through");
  if (reply.status == 401 && present && header == truth) hubfuzz_fail("the true signature refused");
  return 0;
}
