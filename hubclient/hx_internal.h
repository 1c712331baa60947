// Pieces shared by the two builds of the request routine and the signing step; not for callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hubclient.h"

// Limits of one request, in UTF-16 units including any terminator named.
enum {
  HX_URL_UNITS = 2048,     // the whole URL with its terminator
  HX_HOST_UNITS = 256,     // host name buffer: at most 255
  HX_PATH_UNITS = 1024,    // URL path buffer: at most 1023
  HX_QUERY_UNITS = 512,    // query (from "?" on) buffer: at most 511
  HX_OBJECT_UNITS = 1535,  // path plus query plus terminator
  HX_HEADER_UNITS = 255,   // the additional-headers block with its final "\r\n"
  HX_SIGNATURE_UNITS = 100,
  HX_SIGNATURE_LENGTH = 64,
};

// The parts of an HTTPS URL, each zero-terminated; object is path followed by query.
struct HxUrl {
  char host[HX_HOST_UNITS * 4];
  unsigned port;
  char object[HX_OBJECT_UNITS * 4];
};

// Counts the UTF-16 units of strict UTF-8 text (no overlong forms, no surrogates, nothing above
// U+10FFFF); 0 when the text is not valid UTF-8.
int hx_utf16_units(const char *text, size_t length, size_t *units);

// Splits an absolute "https://" URL with the limits above; 0 for any other scheme or a part too long.
int hx_split_url(const char *url, HxUrl *out);

// The additional-headers block: the JSON content type, and the signature header when one is given.
// 0 when the signature is not 64 printable characters or the block would outgrow its limit.
int hx_header_block(const char *signature, char *out, size_t out_size);

// Whether a chunk of the reply still leaves room for the terminating zero.
int hx_reply_fits(size_t received, size_t chunk, size_t reply_size);

// The most one request may take from start to end: the profile's four time-outs added up. A hub that
// sends a byte now and then keeps each single time-out from running out, never this one.
int hx_request_budget_ms(const HxProfile *profile);

// A JSON string's value from just after its opening quote to the closing one, decoded by
// hx_json_get_text's rule; the strict reader's cj_decode_text shares it.
int hx_json_copy_text(const char *after_quote, char *out, size_t out_size);

// Start and failure bookkeeping of a recording build; no-ops for the others.
void hx_request_begin(const HxProfile *profile);
void hx_request_failed(const HxProfile *profile, const char *stage, uint32_t error);

// The longest signing key the CryptoAPI key blob takes; both builds keep the same limit.
enum { HX_KEY_LIMIT = 128 };

// The platform's SHA-256 (key null) or HMAC-SHA-256 into 32 bytes; the key length is already checked.
int hx_digest(const void *data, size_t length, const void *key, size_t key_length, unsigned char out[32]);

// Linux build: loads the HTTPS library of that name and resolves the calls the request routine
// makes; 1 when all are there (the routine then uses it). The routine itself loads "libcurl.so.4".
int hx_https_library_bind(const char *library_name);
