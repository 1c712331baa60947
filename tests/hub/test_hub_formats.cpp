// The on-disk formats the programs share, each through its one owner: the upload cursor, the
// outbox record and "hub/sync.json" (and their round trips).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "hx_cursor.h"
#include "hx_outbox.h"
#include "hx_syncjson.h"

namespace {

// The offset counts only in rows whose result is HX_CURSOR_OK; the 0 in the other rows is filler
// that is not compared.
struct CursorCase {
  const char *text;
  int result;
  uint64_t offset;
};

// The rows fix both sides of each limit. Blanks before the number are taken, but one between the
// number and the line end ("12 \n") is malformed, as is a sign. 18446744073709551615 is the
// largest 64-bit value; one more must be reported as out of range, not wrapped to 0.
TEST(HxCursor, ParsesOnlyAnUnsignedNumberAndALineEnd) {
  const CursorCase cases[] = {
      {"0\n", HX_CURSOR_OK, 0},
      {"0", HX_CURSOR_OK, 0},
      {"4096\r\n", HX_CURSOR_OK, 4096},
      {" \t 17\n", HX_CURSOR_OK, 17},
      {"18446744073709551615\n", HX_CURSOR_OK, UINT64_MAX},
      {"18446744073709551616\n", HX_CURSOR_OUT_OF_RANGE, 0},
      {"99999999999999999999999\n", HX_CURSOR_OUT_OF_RANGE, 0},
      {"", HX_CURSOR_MALFORMED, 0},
      {"\n", HX_CURSOR_MALFORMED, 0},
      {"-1\n", HX_CURSOR_MALFORMED, 0},
      {"+5\n", HX_CURSOR_MALFORMED, 0},
      {"12 \n", HX_CURSOR_MALFORMED, 0},
      {"12x\n", HX_CURSOR_MALFORMED, 0},
      {"0x10\n", HX_CURSOR_MALFORMED, 0},
      {"SQLite format 3", HX_CURSOR_MALFORMED, 0},
  };
  for (const CursorCase &c : cases) {
    // No row expects 12345, so a parse that reports success without storing an offset fails the
    // comparison below.
    uint64_t offset = 12345;
    EXPECT_EQ(hx_cursor_parse(c.text, &offset), c.result) << "text \"" << c.text << "\"";
    if (c.result == HX_CURSOR_OK) {
      EXPECT_EQ(offset, c.offset) << "text \"" << c.text << "\"";
    }
  }
}

// The line is a std::string because one row holds a NUL byte. A null player in an accepted row
// means that only the score and the mode are compared.
struct RecordCase {
  std::string line;
  int ok;
  const char *player;
  int score;
  const char *mode;
};

// Score and name are tested at their edges: 100000000 passes and 100000001 does not, an empty
// score reads as 0, and "0000000001" is refused for its ten digits although its value is 1. A name
// of 32 bytes passes and one of 33 does not. The row with the NUL gives its length, 28, because
// the literal would otherwise end after "A" and be refused merely for having too few fields.
TEST(HxOutbox, AcceptsOnlyWhatTheHubMayReceive) {
  // The text brings its own leading tab, so appending it to a five-field line makes six fields,
  // and "\textra" after it makes the refused seventh.
  const std::string id = "\t1790000000-1-profile-0123456789abcdef.tsv";
  const RecordCase cases[] = {
      {"hollox\t20261031\tAda\t1200\tstory" + id + "\n", 1, "Ada", 1200, "story"},
      {"hollox\t20261031\tAda\t1200\tdaily" + id + "\r\n", 1, "Ada", 1200, "daily"},
      {"hollox\t20261031\tAda\t7\tdaily\n", 1, "Ada", 7, "daily"},  // five fields
      {"hollox\t\tAda\t7\tdaily\t\n", 1, "Ada", 7, "daily"},        // empty unused fields
      {"hollox\t20261031\tAda\t100000000\tstory\n", 1, "Ada", 100000000, "story"},
      {"hollox\t20261031\tAda\t\tstory\n", 1, "Ada", 0, "story"},
      {"hollox\t20261031\tAda\t000000012\tstory\n", 1, "Ada", 12, "story"},
      {"hollox\t20261031\t" + std::string(32, 'P') + "\t1\tstory\n", 1, nullptr, 1, "story"},
      {"hollox\t20261031\tJos\xc3\xa9\t1\tstory\n", 1, "Jos\xc3\xa9", 1, "story"},
      {"hollox\t20261031\tA \"q\" \\\t1\tstory\n", 1, "A \"q\" \\", 1, "story"},
      {"hollox\t20261031\tAda\t100000001\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tAda\t0000000001\tstory\n", 0, nullptr, 0, nullptr},  // ten digits
      {"hollox\t20261031\tAda\t12a\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tAda\t-5\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tAda\t 5\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tAda\t5\tStory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tAda\t5\tstory \n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tAda\t5\tweekly\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\t\t5\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\t" + std::string(33, 'P') + "\t1\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tA\x1b[31m\t1\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tA\x7f\t1\tstory\n", 0, nullptr, 0, nullptr},
      {std::string("hollox\t20261031\tA\0b\t1\tstory\n", 28), 0, nullptr, 0, nullptr},
      {"hollox\t20261031\tAda\t5\tstory" + id + "\textra\n", 0, nullptr, 0, nullptr},  // 7 fields
      {"hollox\t20261031\tAda\t5\n", 0, nullptr, 0, nullptr},                          // 4 fields
      {"Hollox\t20261031\tAda\t5\tstory\n", 0, nullptr, 0, nullptr},
      {"hollox2\t20261031\tAda\t5\tstory\n", 0, nullptr, 0, nullptr},
      {"\n", 0, nullptr, 0, nullptr},
  };
  for (const RecordCase &c : cases) {
    hx_outbox_record record;
    memset(&record, 0, sizeof record);
    // The length is passed explicitly, so the parser is given the bytes after an embedded NUL too.
    int ok = hx_outbox_parse(c.line.data(), c.line.size(), "hollox", &record);
    EXPECT_EQ(ok, c.ok) << "line \"" << c.line << "\"";
    // Fields are compared only if the line was both accepted and expected to be; otherwise either
    // the record or the row has nothing to compare.
    if (!ok || !c.ok) continue;
    if (c.player != nullptr) {
      EXPECT_STREQ(record.player, c.player) << c.line;
    }
    EXPECT_EQ(record.score, c.score) << c.line;
    EXPECT_STREQ(record.mode, c.mode) << c.line;
  }
}

TEST(HxCursor, TextReadsBackAsItsOffset) {
  const uint64_t offsets[] = {0, 1, 4096, 1234567890123ULL, UINT64_MAX};
  for (uint64_t offset : offsets) {
    // The longest text here is UINT64_MAX: 20 digits, a line feed and the terminator, so the size
    // must be at least 22.
    char text[HX_CURSOR_TEXT_SIZE];
    hx_cursor_text(offset, text);
    EXPECT_EQ(text[strlen(text) - 1], '\n') << offset;
    // Starting from a different number shows that the parse really stores its result. For
    // UINT64_MAX the sum wraps to 0, which is well defined for unsigned types and still differs.
    uint64_t read = offset + 1;
    EXPECT_EQ(hx_cursor_parse(text, &read), HX_CURSOR_OK) << text;
    EXPECT_EQ(read, offset) << text;
  }
  char text[HX_CURSOR_TEXT_SIZE];
  hx_cursor_text(0, text);
  EXPECT_STREQ(text, "0\n");
}

// player is what the writer is given and player_read what the parser returns; they differ where
// the writer replaces bytes.
struct LineCase {
  const char *player;
  int score;
  const char *mode;
  const char *line;
  const char *player_read;
};

// Replacement works byte by byte: the two bytes \xc3\xa9 become two underscores. The tab in that
// name must go too, since it would otherwise split the player into two fields.
TEST(HxOutbox, LineReadsBackAsItsFields) {
  const LineCase cases[] = {
      {"Ada", 1200, "story", "hollox\t20261031\tAda\t1200\tstory\t17-1-profile-a.tsv\n", "Ada"},
      {"Ada", 0, "daily", "hollox\t20261031\tAda\t0\tdaily\t17-1-profile-a.tsv\n", "Ada"},
      /* bytes outside 32-126 become "_" */
      {"A\tb\x1b\xc3\xa9", 7, "daily", "hollox\t20261031\tA_b___\t7\tdaily\t17-1-profile-a.tsv\n", "A_b___"},
  };
  for (const LineCase &c : cases) {
    char line[512];
    ASSERT_EQ(hx_outbox_line(line, sizeof line, "hollox", "20261031", c.player, c.score, c.mode, "17-1-profile-a.tsv"), 1);
    EXPECT_STREQ(line, c.line);
    hx_outbox_record record;
    memset(&record, 0, sizeof record);
    ASSERT_EQ(hx_outbox_parse(line, strlen(line), "hollox", &record), 1) << line;
    EXPECT_STREQ(record.player, c.player_read);
    EXPECT_EQ(record.score, c.score);
    EXPECT_STREQ(record.mode, c.mode);
  }
  /* the player is cut to 32 characters, and a line that does not fit is refused */
  char line[512];
  // The cut to 32 matches the longest name the parser accepts in the test above, so a long name
  // still gives a readable record.
  ASSERT_EQ(hx_outbox_line(line, sizeof line, "hollox", "d", std::string(40, 'P').c_str(), 1, "story", "e"), 1);
  EXPECT_EQ(std::string(line), "hollox\td\t" + std::string(32, 'P') + "\t1\tstory\te\n");
  /* "hollox\td\tAda\t1\tstory\te\n" is 23 bytes */
  EXPECT_EQ(hx_outbox_line(line, 23, "hollox", "d", "Ada", 1, "story", "e"), 0);
  // The 24th byte is for the terminator.
  EXPECT_EQ(hx_outbox_line(line, 24, "hollox", "d", "Ada", 1, "story", "e"), 1);
}

/* A stand-in for the setup program's JSON editor: appends a new member to a minified object (the
** round trip below starts from "{}", so every member is new). */
static int append_member(char *doc, size_t size, const char *name, const char *value) {
  std::string text(doc);
  // The empty check must come first, because back() on an empty string is undefined.
  if (text.empty() || text.back() != '}') return 0;
  text.pop_back();
  // With the closing brace removed, "{}" leaves one character and gets no comma; an object that
  // already has members is longer and gets one.
  text += std::string(text.size() > 1 ? "," : "") + "\"" + name + "\":\"";
  for (const char *p = value; *p; ++p) {
    if (*p == '"' || *p == '\\') text += '\\';
    text += *p;
  }
  text += "\"}";
  // Equality is refused as well, to keep a byte for the terminator. doc is written only after this
  // check, so a failed append leaves it unchanged.
  if (text.size() >= size) return 0;
  memcpy(doc, text.c_str(), text.size() + 1);
  return 1;
}

TEST(HxSyncJson, WrittenMembersReadBackInTheirOrder) {
  const std::string secret(40, 's');
  // The position in this array is the member number used for hx_syncjson_get and hx_syncjson_names
  // below, so the order must follow the HX_SYNC_ constants.
  const char *values[HX_SYNC_MEMBERS] = {"https://hub.example", "hollox", "Night \"Owl\" BBS", secret.c_str(),
                                         "data\\interbbs-outbox.tsv", "data\\interbbs-windows.cursor"};
  static char text[HX_SYNCJSON_TEXT_SIZE];
  ASSERT_EQ(hx_syncjson_write("", values, append_member, text, sizeof text), 1);
  EXPECT_EQ(std::string(text), "{\"url\":\"https://hub.example\",\"game\":\"hollox\",\"bbs\":\"Night \\\"Owl\\\" BBS\","
                               "\"secret\":\"" + secret + "\",\"outbox\":\"data\\\\interbbs-outbox.tsv\","
                               "\"state\":\"data\\\\interbbs-windows.cursor\"}");
  for (int member = 0; member < HX_SYNC_MEMBERS; ++member) {
    char out[256];
    ASSERT_EQ(hx_syncjson_get(text, member, out, sizeof out), 1) << hx_syncjson_names[member];
    EXPECT_STREQ(out, values[member]) << hx_syncjson_names[member];
  }
  /* a value that does not fit is not read at all, and neither is an unknown member */
  char small[40];
  // The secret has 40 characters and needs 41 bytes with its terminator, one more than small
  // holds.
  EXPECT_EQ(hx_syncjson_get(text, HX_SYNC_SECRET, small, sizeof small), 0);
  EXPECT_EQ(hx_syncjson_get(text, HX_SYNC_MEMBERS, small, sizeof small), 0);
  /* an editor that fails, or a text that does not fit, fails the write */
  EXPECT_EQ(hx_syncjson_write("", values, append_member, text, 40), 0);
  // "[]" does not end in a brace, so append_member returns 0 for it.
  EXPECT_EQ(hx_syncjson_write("[]", values, append_member, text, sizeof text), 0);
}

TEST(HxSyncJson, PresentOnlyWhenTheFileOpens) {
  const std::string path = (std::filesystem::temp_directory_path() / "hx-syncjson-present.json").string();
  // A file left by an earlier run would break the first check; remove() does not fail when there
  // is none.
  std::filesystem::remove(path);
  EXPECT_EQ(hx_syncjson_present(path.c_str()), 0);
  { std::ofstream(path) << "{}"; }
  // The stream above is a temporary, closed at the end of its statement, so its bytes are in the
  // file before this point.
  EXPECT_EQ(hx_syncjson_present(path.c_str()), 1);
  static char text[HX_SYNCJSON_TEXT_SIZE];
  EXPECT_EQ(hx_syncjson_read(path.c_str(), text, sizeof text), 1);
  EXPECT_STREQ(text, "{}");
  std::filesystem::remove(path);
}

}  // namespace
