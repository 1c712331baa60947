// The three builds of the request routine, the failure record and the hub origin.
#include <cstdlib>

#include "hollox_version.h"
#include "hx_internal.h"

const HxProfile hx_sync_profile = {HOLLOX_HUB_USER_AGENT, 5000, 5000, 10000, 10000, 0, 1};
const HxProfile hx_setup_profile = {HOLLOX_HUB_USER_AGENT, 5000, 5000, 10000, 10000, 0, 0};
const HxProfile hx_chat_profile = {"Q-Fen Shared Lobby/1.0", 2000, 2000, 2000, 2000, 1, 0};

const char *hx_last_stage = "none";
uint32_t hx_last_error = 0;

int hx_request_budget_ms(const HxProfile *profile) {
  return profile->resolve_ms + profile->connect_ms + profile->send_ms + profile->receive_ms;
}

/* Resets the failure record of a recording build at the start of a request. */
void hx_request_begin(const HxProfile *profile) {
  if (!profile->record_failure) return;
  hx_last_stage = "none";
  hx_last_error = 0;
}

/* Keeps the step and error of a failure when the build records them. */
void hx_request_failed(const HxProfile *profile, const char *stage, uint32_t error) {
  if (!profile->record_failure) return;
  hx_last_stage = stage;
  hx_last_error = error;
}

/* HOLLOX-SYNC's request routine. */
int hx_request(const char *url, const char *method, const char *body, const char *signature,
               char *reply, size_t reply_size, uint32_t *status) {
  return hx_request_with(&hx_sync_profile, url, method, body, signature, reply, reply_size, status);
}

/* HOLLOX_HUB_URL when set and not empty (a private or test hub), else the built-in origin. */
const char *hx_hub_origin(void) {
  const char *value = getenv("HOLLOX_HUB_URL");
  return value && *value ? value : HX_DEFAULT_HUB_ORIGIN;
}
