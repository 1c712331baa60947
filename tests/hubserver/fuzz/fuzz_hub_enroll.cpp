// POST /v1/enroll/auto bodies. A name is enrolled only when both members are checked texts, the
// reply then carries a 48-character secret, and the same body again is refused with 409.
#include "hubfuzz.h"
#include "hub_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static HubFuzz hub;
  hubfuzz_init(&hub);
  std::string body((const char *)data, size);
  HubReply reply = hubfuzz_request(&hub, "POST", "/v1/enroll/auto", body, nullptr);
  if (reply.status != 201) {
    if (!hub.stored.enrolled.empty()) hubfuzz_fail("a refused enrolment was stored");
    return 0;
  }
  if (hub.stored.enrolled.size() != 1) hubfuzz_fail("an enrolment not stored once");
  hubfuzz_check_text(hub.stored.enrolled[0], 1, 64, "enrolled name");
  cj_doc doc;
  HubReply ignored;
  std::string secret;
  if (!hub_body_object(reply.body, &doc, &ignored) || !hub_string(&doc, "secret", &secret) || secret.size() != 48)
    hubfuzz_fail("enrolment reply without its secret");
  if (hubfuzz_request(&hub, "POST", "/v1/enroll/auto", body, nullptr).status != 409)
    hubfuzz_fail("a name enrolled twice");
  return 0;
}
