// Request signing: the digest of the platform's crypto library as 64 lower-case hex digits.
#include "hx_internal.h"

/* HMAC-SHA-256 under key, or SHA-256 without one, in hex. Keys over 128 bytes are refused, and so is
   an empty key, for which the CryptoAPI path gives a value no other HMAC agrees with. */
int hx_hash(const void *data, size_t length, const void *key, size_t key_length, char out[65]) {
  if (key && (key_length == 0 || key_length > HX_KEY_LIMIT)) return 0;
  if (!data && length) return 0;
  unsigned char digest[32];
  if (!hx_digest(data, length, key, key_length, digest)) return 0;
  hx_hex(digest, sizeof digest, out);
  return 1;
}
