// The game's chat build of the hub request routine.
#include "chat_request.h"

/* A POST with the chat profile, which records nothing, so the worker thread shares no state. */
int hx_request(const char *url, const char *body, const char *signature, char *reply, size_t size,
               uint32_t *status) {
  return hx_request_with(&hx_chat_profile, url, "POST", body, signature, reply, size, status);
}
