// Hex text of digests. Apart from the signing step, so that the game, which hashes with its own
// SHA-256, does not pull the platform's crypto library in with it.
#include "hubclient.h"

/* Lower-case hex with the alphabet "0123456789abcdef". */
void hx_hex(const unsigned char *bytes, size_t count, char *out) {
  static constexpr char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; i++) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  out[2 * count] = 0;
}
