// SHA-256 and HMAC-SHA-256 on OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "hx_internal.h"

/* One-shot digest; an empty message is hashed from a valid pointer so libcrypto never sees null. */
int hx_digest(const void *data, size_t length, const void *key, size_t key_length, unsigned char out[32]) {
  static const unsigned char empty = 0;
  const unsigned char *message = data ? (const unsigned char *)data : &empty;
  unsigned int n = 0;
  if (key) {
    if (!HMAC(EVP_sha256(), key, (int)key_length, message, length, out, &n)) return 0;
  } else if (!EVP_Digest(message, length, out, &n, EVP_sha256(), nullptr)) {
    return 0;
  }
  return n == 32;
}
