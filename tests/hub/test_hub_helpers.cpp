// The hub library's JSON, file and origin helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "hubclient.h"
#include "hx_os.h"
#include "kitsession.h"

namespace fs = std::filesystem;

static std::string slurp(const std::string &path) {
  std::string text;
  // Binary mode keeps Windows from translating line ends. An absent file gives a marker, so tests
  // can tell it from an empty one.
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  fclose(f);
  return text;
}

// Runs one helper into a guarded 64-byte buffer given as size bytes: the result must be ok, the text
// expect when ok, and nothing may be written past size.
template <typename Call>
static void check_into(Call call, size_t size, int ok, const char *expect) {
  // The buffer is filled with '#' so that a write past size shows up. With size 10, bytes 10 to 63
  // must still be '#'; with size 64 there is no guard left and only the result is checked. After a
  // refusal the bytes below size may hold anything.
  char out[64];
  memset(out, '#', sizeof out);
  // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next case.
  ASSERT_EQ(call(out, size), ok);
  if (ok) {
    EXPECT_STREQ(out, expect);
  }
  for (size_t i = size; i < sizeof out; i++) ASSERT_EQ(out[i], '#') << "byte " << i;
}

TEST(HxEscape, RefusesControlBytesEscapesQuotesAndKeepsToTheBuffer) {
  // The size has to cover the added backslashes and the terminator. a"b becomes four characters,
  // so 5 is enough and 4 is refused. Bytes below 0x20 and 0x7f are refused, while bytes from 0x80
  // up pass unchanged, whether or not they form valid UTF-8.
  const struct { const char *source; size_t size; int ok; const char *expect; } cases[] = {
      {"", 1, 1, ""},
      {"plain", 6, 1, "plain"},
      {"tab\there", 64, 0, nullptr},
      {"line\n", 64, 0, nullptr},
      {"\x1f", 64, 0, nullptr},
      {"del\x7f", 64, 0, nullptr},
      {"caf\xc3\xa9", 64, 1, "caf\xc3\xa9"},
      {"\x80\xff", 3, 1, "\x80\xff"},
      {"123456789", 10, 1, "123456789"},
      {"123456789", 9, 0, nullptr},
      {"a\"b", 5, 1, "a\\\"b"},
      {"a\"b", 4, 0, nullptr},
      {"a\\", 4, 1, "a\\\\"},
      {"a\\", 3, 0, nullptr},
      {"x", 1, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "source \"" << c.source << "\" size " << c.size);
    check_into([&](char *out, size_t size) { return hx_escape(c.source, out, size); }, c.size, c.ok, c.expect);
  }
}

TEST(HxJsonGet, MatchesTextWithItsDeliberateQuirks) {
  // The rows describe a text search, not a parser: the first quoted name counts, and a colon must
  // follow it after optional white space. A quoted value needs its closing quote. A bare value
  // ends at a comma, a brace, white space or the end of the text, so [1,2] gives "[1" and a
  // missing value gives an empty string with result 1.
  const struct { const char *json, *name; size_t size; int ok; const char *expect; } cases[] = {
      {R"({"a":"x\"y"})", "a", 64, 1, "x\"y"},
      {R"({"a":"x\\"})", "a", 64, 1, "x\\"},
      {R"({"n" : 42 , "m":1})", "n", 64, 1, "42"},
      {"{\"a\"\n:\t\"v\"}", "a", 64, 1, "v"},
      {R"({"a":1})", "b", 64, 0, nullptr},
      // The first occurrence is a string value followed by a comma: the real member is never seen.
      {R"({"note":"secret","secret":"abc"})", "secret", 64, 0, nullptr},
      // A nested member comes first and wins.
      {R"({"o":{"a":1},"a":2})", "a", 64, 1, "1"},
      {R"({"a":"abcd"})", "a", 4, 0, nullptr},
      {R"({"a":"abcd"})", "a", 5, 1, "abcd"},
      {R"({"a":12345})", "a", 5, 0, nullptr},
      {R"({"a":12345})", "a", 6, 1, "12345"},
      {R"({"a":""})", "a", 1, 1, ""},
      {R"({"a":"x"})", "a", 1, 0, nullptr},
      {R"({"a":)", "a", 64, 1, ""},
      {R"({"a": )", "a", 64, 1, ""},
      {R"({"a":,"b":1})", "a", 64, 1, ""},
      {R"({"a":true})", "a", 64, 1, "true"},
      {R"({"a":null,"b":2})", "a", 64, 1, "null"},
      {"{\"a\":-1.5e3\r\n}", "a", 64, 1, "-1.5e3"},
      {"{\"a\":7\t}", "a", 64, 1, "7"},
      {R"({"a":[1,2]})", "a", 64, 1, "[1"},
      // Escapes are not decoded: the backslash goes, the next byte stays.
      {R"({"a":"one\ntwo\u00e9"})", "a", 64, 1, "onentwou00e9"},
      {R"({"a":"x\)", "a", 64, 0, nullptr},
      {R"({"a":"xyz)", "a", 64, 0, nullptr},
      {R"({"a" "b"})", "a", 64, 0, nullptr},
      {R"({"a")", "a", 64, 0, nullptr},
      {R"({"a"   )", "a", 64, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.json << " [" << c.name << "] size " << c.size);
    check_into([&](char *out, size_t size) { return hx_json_get(c.json, c.name, out, size); }, c.size, c.ok,
               c.expect);
  }
}

TEST(HxJsonGet, PlainRefusesAnyEscapeAndOtherwiseMatchesTheSame) {
  // hx_json_get would drop the backslash and return "onentwo" for the second row. The plain
  // variant must fail instead of handing back altered text, yet it still accepts a bare value such
  // as 42.
  const struct { const char *json; int ok; const char *expect; } cases[] = {
      {R"({"secret":"abc-DEF_123"})", 1, "abc-DEF_123"},
      {R"({"secret":"one\ntwo"})", 0, nullptr},
      {R"({"secret":"x\u001b[2J"})", 0, nullptr},
      {R"({"secret":"q\"q"})", 0, nullptr},
      {R"({"secret":42})", 1, "42"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    check_into([&](char *out, size_t size) { return hx_json_get_plain(c.json, "secret", out, size); }, 64,
               c.ok, c.expect);
  }
}

TEST(HxSecret, OnlyPrintableUnescapedSecretsOfTheStoredLengthsPass) {
  const std::string ok32(32, 'a');
  // Accepted lengths run from 32 to 255. The refused characters are appended to a prefix that
  // passes by itself, so the character and not the length causes the refusal. Quote, backslash and
  // backtick are refused although they are printable.
  const struct { std::string secret; int ok; } cases[] = {
      {ok32, 1},
      {std::string(31, 'a'), 0},
      {std::string(255, 'Z'), 1},
      {std::string(256, 'Z'), 0},
      {ok32 + " ~!#$%&'()*+,-./:;<=>?@[]^_{|}", 1},
      {ok32 + "\n", 0},
      {ok32 + "\r", 0},
      {ok32 + "\t", 0},
      {ok32 + "\x1b[2J", 0},
      {ok32 + "\x7f", 0},
      {ok32 + "\xc3\xa9", 0},
      {ok32 + "\\n", 0},
      {ok32 + "\"", 0},
      {ok32 + "`", 0},
  };
  for (const auto &c : cases) {
    // The last byte is shown as a number because a control byte could not be read in the output.
    // The cast through unsigned char shows 0xa9 as 169 even where char is signed.
    SCOPED_TRACE(testing::Message() << "length " << c.secret.size() << " ending " << (int)(unsigned char)c.secret.back());
    EXPECT_EQ(hx_secret_acceptable(c.secret.c_str()), c.ok);
  }
  EXPECT_EQ(hx_secret_acceptable(nullptr), 0);
}

TEST(HxJsonGet, CutsTheQuotedPatternTo127Characters) {
  // A 200-character name is matched by its quote and first 126 characters only.
  std::string name(200, 'k');
  // The cut drops the pattern's closing quote, so this text without one still matches and the
  // colon follows directly. With 125 letters, as in the second half, the pattern expects one more
  // k where the colon stands, and nothing is found.
  std::string json = "{\"" + std::string(126, 'k') + ":5}";
  char out[16];
  ASSERT_EQ(hx_json_get(json.c_str(), name.c_str(), out, sizeof out), 1);
  EXPECT_STREQ(out, "5");
  std::string shorter = "{\"" + std::string(125, 'k') + ":5}";
  EXPECT_EQ(hx_json_get(shorter.c_str(), name.c_str(), out, sizeof out), 0);
}

class HxFiles : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // path. AtomicPathLimitIs254Characters also relies on the directory starting out empty.
    dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
  }
  std::string at(const std::string &name) const { return (fs::path(dir) / name).string(); }
  std::string dir;
};

TEST_F(HxFiles, ReadNeedsToSeeTheEndWithinSizeMinusOne) {
  char buffer[80];
  // hx_read fills at most size - 1 bytes and must still have room to notice the end, so a file
  // fits only when its length is at most size - 2. With size 80, 78 bytes pass, while 79 fill the
  // space and are refused because more might follow.
  struct { size_t length; size_t size; int ok; } cases[] = {
      {0, 80, 1}, {78, 80, 1}, {79, 80, 0}, {80, 80, 0}, {1, 3, 1}, {2, 3, 0}, {0, 2, 1}, {0, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, size " << c.size);
    std::string text(c.length, 'r');
    if (c.length) text[c.length - 1] = '\n';
    ASSERT_TRUE(TestKitWriteFile(at("f"), text));
    memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(hx_read(at("f").c_str(), buffer, c.size), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(buffer), text);
    }
  }
  EXPECT_EQ(hx_read(at("missing").c_str(), buffer, sizeof buffer), 0);
  // On Linux a directory can be opened for reading and fails only at the read, so a read error
  // must not pass for an empty file.
  EXPECT_EQ(hx_read(dir.c_str(), buffer, sizeof buffer), 0);
}

TEST_F(HxFiles, ReadKeepsBytesAsTheyAre) {
  // The length is given because the text contains a zero byte, where the constructor would
  // otherwise stop after four characters.
  std::string text("a\r\nb\0c\xff", 7);
  ASSERT_TRUE(TestKitWriteFile(at("bin"), text));
  char buffer[16];
  ASSERT_EQ(hx_read(at("bin").c_str(), buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer, 7), text);
  EXPECT_EQ(buffer[7], 0);
}

TEST_F(HxFiles, AtomicReplacesTheFileAndLeavesNoTemporary) {
  std::string path = at("cursor");
  ASSERT_EQ(hx_atomic(path.c_str(), "0\n"), 1);
  EXPECT_EQ(slurp(path), "0\n");
  // A crash could have left a longer temporary behind; the next call overwrites it.
  ASSERT_TRUE(TestKitWriteFile(path + ".tmp", std::string(500, 'z')));
  // The new text is shorter than the stale 500 bytes, so leftover z characters would show if the
  // temporary were not emptied first.
  ASSERT_EQ(hx_atomic(path.c_str(), "12345\n"), 1);
  EXPECT_EQ(slurp(path), "12345\n");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // Empty text must still leave a file behind: slurp would return "<missing>" if the target had
  // been removed.
  ASSERT_EQ(hx_atomic(path.c_str(), ""), 1);
  EXPECT_EQ(slurp(path), "");
}

TEST_F(HxFiles, AtomicFailedRenameKeepsTheTargetAndRemovesTheTemporary) {
  // A directory in the way makes the rename fail on both platforms.
  std::string path = at("taken");
  fs::create_directory(path);
  // The inner directory keeps the target from being empty, and its survival shows that the failed
  // call did not disturb what was there.
  fs::create_directory(fs::path(path) / "inside");
  EXPECT_EQ(hx_atomic(path.c_str(), "new text"), 0);
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // No directory to create the temporary in: nothing is made anywhere.
  EXPECT_EQ(hx_atomic(at("no/such/file").c_str(), "x"), 0);
  EXPECT_FALSE(fs::exists(at("no")));
}

/* A backup appears whole or not at all, and never over a file already there. */
TEST_F(HxFiles, CopyNewMakesWholeCopiesAndNeverOverwrites) {
  std::string source = at("hollox.json"), backup = at("hollox.json.previous.1");
  std::string text(20000, 'c');
  ASSERT_TRUE(TestKitWriteFile(source, text));
  // What a run killed in the middle of a copy left behind does not stand in the way.
  ASSERT_TRUE(TestKitWriteFile(backup + ".partial", "half"));
  // The stale "half" must be replaced, not continued, for the backup to equal the source, and the
  // .partial name must be gone afterwards.
  EXPECT_EQ(hx_os_copy_new(source.c_str(), backup.c_str(), 1), HX_OS_COPIED);
  EXPECT_EQ(slurp(backup), text);
  EXPECT_FALSE(fs::exists(backup + ".partial"));
  // The source changes before the second copy so that an overwrite would be visible: the backup
  // must still hold the 20000 old bytes. A taken name has its own result, distinct from a failed
  // copy.
  ASSERT_TRUE(TestKitWriteFile(source, "newer"));
  EXPECT_EQ(hx_os_copy_new(source.c_str(), backup.c_str(), 1), HX_OS_COPY_TAKEN);
  EXPECT_EQ(slurp(backup), text);
  EXPECT_FALSE(fs::exists(backup + ".partial"));
  EXPECT_EQ(hx_os_copy_new(at("missing").c_str(), at("copy").c_str(), 0), HX_OS_COPY_FAILED);
  EXPECT_FALSE(fs::exists(at("copy")));
}

TEST_F(HxFiles, AtomicPathLimitIs254Characters) {
  // Joining an empty name gives the directory with its trailing separator, so the lengths below
  // count the whole path. The check under 200 keeps the unsigned subtractions from wrapping and
  // leaves room for a file name.
  std::string prefix = at("");
  ASSERT_LT(prefix.size(), 200u);
  std::string fits = prefix + std::string(254 - prefix.size(), 'p');
  std::string too_long = prefix + std::string(255 - prefix.size(), 'q');
  ASSERT_EQ(fits.size(), 254u);
  EXPECT_EQ(hx_atomic(fits.c_str(), "ok"), 1);
  EXPECT_EQ(slurp(fits), "ok");
  EXPECT_EQ(hx_atomic(too_long.c_str(), "no"), 0);
  // Nothing was touched for the refused one: only the file that fits is there.
  int entries = 0;
  for (const auto &e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().string(), fits);
    entries++;
  }
  EXPECT_EQ(entries, 1);
}

TEST(HxHubOrigin, EnvironmentOverridesTheBuiltInHub) {
  // The variable is cleared first because the environment running the tests may already set it.
  ASSERT_TRUE(TestKitSetEnv("HOLLOX_HUB_URL", nullptr));
  EXPECT_STREQ(hx_hub_origin(), "https://hub.hollox.net");
  ASSERT_TRUE(TestKitSetEnv("HOLLOX_HUB_URL", "https://127.0.0.1:8443"));
  // The answer has to follow a change made after an earlier call, so hx_hub_origin may not keep
  // its first result. An empty value, tried next, counts as not set.
  EXPECT_STREQ(hx_hub_origin(), "https://127.0.0.1:8443");
  ASSERT_TRUE(TestKitSetEnv("HOLLOX_HUB_URL", ""));
  EXPECT_STREQ(hx_hub_origin(), "https://hub.hollox.net");
  // The environment belongs to the whole process, so the override is cleared for tests that run
  // later in it.
  TestKitSetEnv("HOLLOX_HUB_URL", nullptr);
}
