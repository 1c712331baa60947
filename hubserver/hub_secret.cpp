// Making signing secrets.
#include "hub_secret.h"

#include "hx_os.h"

/* Bytes beyond the last whole multiple of the alphabet's size are drawn again, so that no character
   is likelier than another. */
int hub_make_secret(std::string *secret) {
  static const char alphabet[] = HUB_SECRET_ALPHABET;
  const unsigned size = sizeof alphabet - 1, limit = 256 - 256 % size;
  secret->clear();
  while (secret->size() < HUB_SECRET_LENGTH) {
    unsigned char bytes[64];
    if (!hx_os_random(bytes, sizeof bytes)) return 0;
    for (unsigned char b : bytes)
      if (b < limit && secret->size() < HUB_SECRET_LENGTH) *secret += alphabet[b % size];
  }
  return 1;
}
