// SHA-256 and HMAC-SHA-256 on OpenSSL's libcrypto.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "hx_internal.h"

/* HMAC-SHA-256 set up once, keyless; each signing works on a copy of it. HMAC() would look the
   algorithm and the digest up again at every call, which cost more than the signing itself on the
   hub, where every request is checked. Copies are made from several threads; nothing changes it. */
static EVP_MAC_CTX *hmac_sha256_template(void) {
  static EVP_MAC_CTX *const made = [] {
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    EVP_MAC_CTX *ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    EVP_MAC_free(mac);  // the context keeps its own reference
    char digest[] = OSSL_DIGEST_NAME_SHA2_256;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    if (ctx && !EVP_MAC_CTX_set_params(ctx, params)) {
      EVP_MAC_CTX_free(ctx);
      ctx = nullptr;
    }
    return ctx;
  }();
  return made;
}

static int hmac_sha256(const unsigned char *message, size_t length, const void *key, size_t key_length,
                       unsigned char out[32]) {
  EVP_MAC_CTX *tmpl = hmac_sha256_template();
  EVP_MAC_CTX *ctx = tmpl ? EVP_MAC_CTX_dup(tmpl) : nullptr;
  size_t n = 0;
  int ok = ctx && EVP_MAC_init(ctx, (const unsigned char *)key, key_length, nullptr) &&
           EVP_MAC_update(ctx, message, length) && EVP_MAC_final(ctx, out, &n, 32);
  EVP_MAC_CTX_free(ctx);
  return ok && n == 32;
}

/* One-shot digest; an empty message is hashed from a valid pointer so libcrypto never sees null. */
int hx_digest(const void *data, size_t length, const void *key, size_t key_length, unsigned char out[32]) {
  static const unsigned char empty = 0;
  const unsigned char *message = data ? (const unsigned char *)data : &empty;
  if (key) return hmac_sha256(message, length, key, key_length, out);
  unsigned int n = 0;
  return EVP_Digest(message, length, out, &n, EVP_sha256(), nullptr) && n == 32;
}
