// SHA-256 as FIPS 180-4 defines it, and HMAC (RFC 2104) on it with a 64-byte block.
#include "chat_sha.h"

#include <cstring>

#include "hubclient.h"

// Computes SHA-256 digests and the HMACs built on them. A digest is one sha_start, then sha_add
// calls, then one sha_end, with the chat_sha carrying the hash words, the bytes still short of a
// full block and the total length between calls. sha_end wipes that state, so it needs a new
// sha_start before reuse. The two hex functions run this sequence on a local chat_sha and pass the
// digest to hx_hex.
static constexpr uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

static constexpr uint32_t initial_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must stay within 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

/* Overwrites memory holding key material in a way the compiler keeps. */
static void wipe(void *p, size_t n) {
  // Stores through a volatile pointer must be carried out, whereas a plain memset of a variable
  // about to go out of scope may be dropped.
  volatile unsigned char *v = (volatile unsigned char *)p;
  while (n--) *v++ = 0;
}

/* The initial hash value, nothing buffered. */
void sha_start(chat_sha *sha) {
  memcpy(sha->state, initial_state, sizeof initial_state);
  sha->used = 0;
  sha->length = 0;
}

/* One round of the compression function over a 64-byte block. */
void sha_block(uint32_t state[8], const unsigned char block[64]) {
  uint32_t w[64];
  for (int t = 0; t < 16; t++)
    w[t] = (uint32_t)block[4 * t] << 24 | (uint32_t)block[4 * t + 1] << 16 | (uint32_t)block[4 * t + 2] << 8 |
           (uint32_t)block[4 * t + 3];
  // The 16 message words are stretched to 64, each from four earlier ones, so t must rise in
  // order. The additions rely on unsigned wraparound modulo 2^32.
  for (int t = 16; t < 64; t++) {
    uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int t = 0; t < 64; t++) {
    uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + round_constants[t] + w[t];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g; g = f; f = e; e = d + t1;
    d = c; c = b; b = a; a = t1 + t2;
  }
  // The old state is added back in, chaining this block to those before it.
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
  state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

/* Buffers message bytes and compresses each block as it fills. */
void sha_add(chat_sha *sha, const void *data, size_t length) {
  const unsigned char *p = (const unsigned char *)data;
  sha->length += length;
  while (length > 0) {
    // Takes what the block still has room for. With 60 bytes buffered and 10 arriving, the first
    // pass takes 4 and compresses, the second leaves 6 buffered.
    size_t take = 64 - sha->used < length ? 64 - sha->used : length;
    memcpy(sha->block + sha->used, p, take);
    sha->used += take;
    p += take;
    length -= take;
    // A full block is compressed at once, so used is at most 63 on return and sha_end has room for
    // its 0x80.
    if (sha->used == 64) {
      sha_block(sha->state, sha->block);
      sha->used = 0;
    }
  }
}

/* The final padding: 0x80, zeros to 56 bytes of the last block, the bit length big-endian. */
void sha_end(chat_sha *sha, unsigned char digest[32]) {
  uint64_t bits = sha->length * 8;
  sha->block[sha->used++] = 0x80;
  // The length needs the last 8 bytes. With 55 bytes buffered, used becomes 56 and one block is
  // enough; with 56 it becomes 57, so this block is zero-filled and the length goes into another.
  if (sha->used > 56) {
    memset(sha->block + sha->used, 0, 64 - sha->used);
    sha_block(sha->state, sha->block);
    sha->used = 0;
  }
  memset(sha->block + sha->used, 0, 56 - sha->used);
  for (int i = 0; i < 8; i++) sha->block[56 + i] = (unsigned char)(bits >> (56 - 8 * i));
  sha_block(sha->state, sha->block);
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 4; k++) digest[4 * i + k] = (unsigned char)(sha->state[i] >> (24 - 8 * k));
  wipe(sha, sizeof *sha);
}

/* One-shot SHA-256 in hex. */
void chat_sha_hex(const void *data, size_t length, char out[65]) {
  chat_sha sha;
  unsigned char digest[32];
  sha_start(&sha);
  sha_add(&sha, data, length);
  sha_end(&sha, digest);
  hx_hex(digest, sizeof digest, out);
}

/* HMAC: a key longer than the block is first hashed; inner pad 0x36, outer pad 0x5c. */
void chat_hmac_hex(const void *key, size_t key_length, const void *data, size_t length, char out[65]) {
  unsigned char block_key[64] = {0};
  chat_sha sha;
  // A hashed key fills the first 32 bytes and the rest stay zero from the initializer. A key of
  // exactly 64 bytes is used as it is.
  if (key_length > 64) {
    sha_start(&sha);
    sha_add(&sha, key, key_length);
    sha_end(&sha, block_key);
  } else if (key_length > 0) {
    memcpy(block_key, key, key_length);
  }
  unsigned char pad[64];
  unsigned char inner[32];
  for (int i = 0; i < 64; i++) pad[i] = block_key[i] ^ 0x36;
  sha_start(&sha);
  sha_add(&sha, pad, 64);
  sha_add(&sha, data, length);
  sha_end(&sha, inner);
  // The outer pad starts again from block_key, since pad now holds the key mixed with 0x36.
  for (int i = 0; i < 64; i++) pad[i] = block_key[i] ^ 0x5c;
  unsigned char digest[32];
  sha_start(&sha);
  sha_add(&sha, pad, 64);
  sha_add(&sha, inner, 32);
  sha_end(&sha, digest);
  // Either buffer would give the key back by a simple XOR; sha was already wiped by sha_end.
  wipe(block_key, sizeof block_key);
  wipe(pad, sizeof pad);
  hx_hex(digest, sizeof digest, out);
}
