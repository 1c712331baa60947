// The game's own SHA-256 and HMAC-SHA-256, for signing chat requests and hashing caller names.
#pragma once

#include <cstddef>
#include <cstdint>

// A SHA-256 computation in progress.
struct chat_sha {
  uint32_t state[8];
  unsigned char block[64];  // bytes waiting for a full block
  size_t used;              // how many of them
  uint64_t length;          // message bytes so far
};

// Starts a digest with the initial hash value.
void sha_start(chat_sha *sha);

// Compresses one 64-byte block into the eight-word state.
void sha_block(uint32_t state[8], const unsigned char block[64]);

// Adds message bytes.
void sha_add(chat_sha *sha, const void *data, size_t length);

// Pads, appends the 64-bit big-endian bit length, compresses and emits the 32-byte big-endian digest;
// the state is wiped afterwards.
void sha_end(chat_sha *sha, unsigned char digest[32]);

// SHA-256 of data as 64 lower-case hex digits and a zero.
void chat_sha_hex(const void *data, size_t length, char out[65]);

// HMAC-SHA-256 of data under key (any length) as 64 lower-case hex digits and a zero.
void chat_hmac_hex(const void *key, size_t key_length, const void *data, size_t length, char out[65]);
