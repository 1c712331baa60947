// The game's build of the hub request routine: always POST, the chat profile, no failure record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hubclient.h"

// One chat-build HTTPS POST of body (signed when signature is given) with short time-outs and no
// redirects; 1 when a complete reply is in reply (zero-terminated), whatever the status.
int hx_request(const char *url, const char *body, const char *signature, char *reply, size_t size,
               uint32_t *status);
