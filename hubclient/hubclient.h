// The hub client library: the HTTPS request routine, request signing and the small JSON and file
// helpers, built into HOLLOX-SYNC, HOLLOX-CONFIG and (its chat build) the game.
//
// Every helper returns 1 for success and 0 for failure, keeps no state of its own and never prints or
// logs; callers turn a 0 into their own messages.
#pragma once

#include <cstddef>
#include <cstdint>

// What differs between the programs' builds of the request routine.
struct HxProfile {
  const char *user_agent;
  int resolve_ms, connect_ms, send_ms, receive_ms;
  int disable_redirects;  // the chat build never follows a redirect
  int record_failure;     // HOLLOX-SYNC keeps hx_last_stage / hx_last_error
};

extern const HxProfile hx_sync_profile;   // HOLLOX-SYNC
extern const HxProfile hx_setup_profile;  // HOLLOX-CONFIG's one enrolment request
extern const HxProfile hx_chat_profile;   // the game's chat worker and chat configuration

// Where the last failed request of a recording build stopped: "none" and 0 at the start of each request.
extern const char *hx_last_stage;
extern uint32_t hx_last_error;

// One HTTPS request with its own session, connection and request handles. Returns 1 when a complete
// reply was received (whatever its status), the body zero-terminated in reply; status is 0 until the
// reply's status is known and is written before the body is read. body and signature may be null; a
// signature must be 64 printable characters. A body that does not fit reply_size - 1 bytes fails.
// method is the verb as plain upper-case text, "POST" or "GET".
int hx_request_with(const HxProfile *profile, const char *url, const char *method, const char *body,
                    const char *signature, char *reply, size_t reply_size, uint32_t *status);

// HOLLOX-SYNC's build: hx_request_with(&hx_sync_profile, ...).
int hx_request(const char *url, const char *method, const char *body, const char *signature,
               char *reply, size_t reply_size, uint32_t *status);

// HMAC-SHA-256 of data under key (plain SHA-256 when key is null), as 64 lower-case hex digits and a
// zero in out. Keys longer than 128 bytes are refused, and so is an empty key.
int hx_hash(const void *data, size_t length, const void *key, size_t key_length, char out[65]);

// Writes count bytes as lower-case hex digits and a zero into out (2 * count + 1 bytes).
void hx_hex(const unsigned char *bytes, size_t count, char *out);

// Text made safe between double quotes in JSON; control bytes are refused, never escaped.
int hx_escape(const char *source, char *dest, size_t dest_size);

// A whole small file; refused unless its end is seen within size - 1 bytes.
int hx_read(const char *path, char *buffer, size_t size);

// One member's value found by text matching (not a parser; its quirks are deliberate). It stays
// beside the strict reader (hx_strict.h) rather than on top of it: the matcher takes the first
// occurrence of the quoted name anywhere in the text, string values and broken documents included,
// and keeps the byte after a backslash, which no tokenizer of well-formed JSON can reproduce.
int hx_json_get(const char *json, const char *name, char *out, size_t out_size);
// The same, except that a string value holding any escape fails (for a value that must arrive as
// it is stored, such as an enrolment reply's secret).
int hx_json_get_plain(const char *json, const char *name, char *out, size_t out_size);
// The same with a string value's escapes decoded for an ASCII screen: \uXXXX of an ASCII character
// gives that character, of any other (a surrogate pair counting as one) "?", \u0000 a space; the
// short escapes give their bytes. A malformed escape fails.
int hx_json_get_text(const char *json, const char *name, char *out, size_t out_size);

// Replaces path through "%s.tmp" and a rename: readers see the old or the new text, never a mix.
int hx_atomic(const char *path, const char *text);
// The same for a file that holds the secret: the new file is readable and writable by its owner
// only, where the system has such modes.
int hx_atomic_private(const char *path, const char *text);

// An enrolment reply's secret that may be stored: HX_SECRET_MIN to HX_SECRET_MAX characters of
// printable ASCII, no double quote, backslash or grave accent (so no escapes, line breaks or control
// bytes reach a configuration file). HX_SECRET_MAX is what every program's secret field can hold.
#define HX_SECRET_MIN 32
#define HX_SECRET_MAX 255
int hx_secret_acceptable(const char *secret);
// What both programs print when the hub's secret fails that check; nothing has been saved then.
#define HX_SECRET_REFUSED \
  "The Score Hub sent a secret with control bytes, escapes or a wrong length; refused, no settings changed."

// The hub origin for enrolment: HOLLOX_HUB_URL when set, else the built-in default hub origin. The
// value is not checked here; callers refuse anything but an HTTPS origin without a path.
const char *hx_hub_origin(void);

// The built-in default hub origin.
#define HX_DEFAULT_HUB_ORIGIN "https://hub.hollox.net"
