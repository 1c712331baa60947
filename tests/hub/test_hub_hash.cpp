// Request signing: HOLLOX-SYNC's hx_hash and the game's own SHA-256/HMAC against the published test
// vectors and against each other.
#include <gtest/gtest.h>

#include <string>

#include "chat_sha.h"
#include "hubclient.h"

static std::string bytes(size_t n, unsigned char value) { return std::string(n, (char)value); }

// Deterministic, uneven test data.
static std::string pattern(size_t n, unsigned seed) {
  // The (i >> 3) term shifts the sequence by one every 8 bytes, so it does not simply repeat every
  // 256. With seed 3, byte 0 is 21, byte 1 is 131 + 21 = 152, and byte 8 is 1048 + 21 + 1 = 1070,
  // which the mask cuts to 46.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = (char)((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
  return s;
}

static std::string sync_sha(const std::string &data) {
  char out[65];
  // A null key of length 0 asks hx_hash for the plain digest instead of an HMAC. On a refusal the
  // marker text is returned, so out is not read and the comparison fails visibly.
  if (!hx_hash(data.data(), data.size(), nullptr, 0, out)) return "<refused>";
  return out;
}

static std::string game_sha(const std::string &data) {
  char out[65];
  chat_sha_hex(data.data(), data.size(), out);
  return out;
}

static std::string sync_hmac(const std::string &key, const std::string &data) {
  char out[65];
  if (!hx_hash(data.data(), data.size(), key.data(), key.size(), out)) return "<refused>";
  return out;
}

static std::string game_hmac(const std::string &key, const std::string &data) {
  char out[65];
  // The key comes before the data here, while hx_hash takes the data first. Swapped arguments
  // would still compile and give a different signature.
  chat_hmac_hex(key.data(), key.size(), data.data(), data.size(), out);
  return out;
}

TEST(Sha256, FipsExamples) {
  // Messages are std::string so that hashing uses their stored length, including 0 and 1000000.
  const struct { std::string message; const char *digest; } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.message.size() << "-byte message");
    EXPECT_EQ(sync_sha(c.message), c.digest);
    EXPECT_EQ(game_sha(c.message), c.digest);
  }
}

TEST(Sha256, StreamedInPiecesAcrossBlockBoundaries) {
  // Every split of messages around the padding boundaries gives the one-shot digest.
  for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    // SHA-256 padding needs 9 bytes after the message: 55 + 9 fills one 64-byte block exactly,
    // while 56 needs a second one. 119 and 120 are the same pair one block later.
    std::string m = pattern(n, 3);
    std::string whole = sync_sha(m);
    // Cuts go up in steps of 7. For 56 bytes they run from 0 to 56, so an empty first piece and an
    // empty last piece are both covered.
    for (size_t cut = 0; cut <= n; cut += 7) {
      chat_sha sha;
      unsigned char digest[32];
      sha_start(&sha);
      sha_add(&sha, m.data(), cut);
      sha_add(&sha, m.data() + cut, n - cut);
      sha_end(&sha, digest);
      char hex[65];
      // Size 3 is two digits and a terminator. Each pair overwrites the terminator before it, and
      // the last one lands in hex[64].
      for (int i = 0; i < 32; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
      ASSERT_EQ(std::string(hex), whole) << n << " bytes cut at " << cut;
    }
  }
}

TEST(HmacSha256, Rfc4231Cases) {
  std::string key4;
  for (int i = 1; i <= 25; i++) key4 += (char)i;
  const struct { const char *name; std::string key, data; const char *mac; bool sync_refuses; } cases[] = {
      {"1", bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7", false},
      {"2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", false},
      {"3", bytes(20, 0xaa), bytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe", false},
      {"4", key4, bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b", false},
      // 131-byte keys: the game hashes them first; HOLLOX-SYNC's 128-byte limit refuses them.
      {"6", bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54", true},
      {"7", bytes(131, 0xaa),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
       "to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "RFC 4231 case " << c.name);
    EXPECT_EQ(game_hmac(c.key, c.data), c.mac);
    EXPECT_EQ(sync_hmac(c.key, c.data), c.sync_refuses ? "<refused>" : c.mac);
  }
  // Case 5 publishes only the first 128 bits.
  std::string mac5 = game_hmac(bytes(20, 0x0c), "Test With Truncation");
  // 128 bits are 32 hex digits. The remaining 32 are covered only by the comparison between the
  // two implementations that follows.
  EXPECT_EQ(mac5.substr(0, 32), "a3b6167473100ee06e0c796c2955552b");
  EXPECT_EQ(sync_hmac(bytes(20, 0x0c), "Test With Truncation"), mac5);
}

TEST(HmacSha256, BothBuildsSignAlikeUpTo128ByteKeys) {
  // The lengths surround 64, the block size above which HMAC hashes the key first, and stop at
  // 128, the longest key hx_hash takes. Length 0 is left out because hx_hash refuses an empty key.
  for (size_t key_length : {1u, 20u, 32u, 48u, 63u, 64u, 65u, 100u, 127u, 128u}) {
    std::string key = pattern(key_length, 11);
    for (size_t data_length : {0u, 1u, 55u, 64u, 200u, 1000u}) {
      std::string data = pattern(data_length, 5);
      std::string mac = game_hmac(key, data);
      ASSERT_EQ(sync_hmac(key, data), mac) << key_length << "-byte key, " << data_length << "-byte body";
      // Agreement alone would not catch a shared formatting mistake, so the signature must also be
      // exactly 64 lowercase hex digits.
      ASSERT_EQ(mac.size(), 64u);
      ASSERT_EQ(mac.find_first_not_of("0123456789abcdef"), std::string::npos) << mac;
    }
  }
}

TEST(HmacSha256, ASecretOf200CharactersSignsInTheGameOnly) {
  std::string secret;
  for (int i = 0; i < 200; i++) secret += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
  std::string body = R"({"bbs":"Test BBS","game":"hollox","op":"hello"})";
  char out[65] = "untouched";
  EXPECT_EQ(hx_hash(body.data(), body.size(), secret.data(), secret.size(), out), 0);
  // The same secret passed as 129 bytes is one past the limit. Together with the 128-byte key
  // accepted in the test above, this pins the exact edge.
  EXPECT_EQ(hx_hash(body.data(), body.size(), secret.data(), 129, out), 0);
  // An empty key is refused too: the CryptoAPI path computes a wrong value for it.
  EXPECT_EQ(hx_hash(body.data(), body.size(), "", 0, out), 0);
  // HMAC replaces a key longer than the block by its digest, so the game's signature must equal
  // HOLLOX-SYNC's under the 32-byte digest of the secret.
  unsigned char digest[32];
  chat_sha sha;
  sha_start(&sha);
  sha_add(&sha, secret.data(), secret.size());
  sha_end(&sha, digest);
  // The key is the 32 raw digest bytes, not their hex text. The explicit length matters because a
  // digest may contain a zero byte.
  std::string hashed_key((const char *)digest, 32);
  EXPECT_EQ(game_hmac(secret, body), sync_hmac(hashed_key, body));
}
