// The synchroniser's pure pieces as tables: the leaderboard text and the event identifier (the
// cursor text and the outbox record are tested with their owners, tests/hub/test_hub_formats.cpp).
// The run itself is tested end to end in test_sync.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sync.h"

namespace {

// One reply and the result wanted for it. ok is the expected return value; text is compared only
// where ok is 1, so refused replies carry an empty one.
struct BoardCase {
  const char *name;
  std::string reply;
  int ok;
  std::string text;
};

// Pastes its arguments in unescaped and puts no quotes round score. That lets a case pass a JSON
// escape (backslash and t), a raw control byte, or a score such as [5] straight to the parser.
static std::string entry(const std::string &bbs, const std::string &player, const std::string &score) {
  return "{\"bbs\":\"" + bbs + "\",\"player\":\"" + player + "\",\"score\":" + score + "}";
}

// Entry i scores 1000 - i, so the list runs from 999 downwards and the thousandth entry still has
// a valid 0.
static std::string entries(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) list += ",";
    list += entry("BBS" + std::to_string(i), "P" + std::to_string(i), std::to_string(1000 - i));
  }
  return list;
}

// One entry of exactly size bytes from "{" to "}", padded by a member nobody reads.
static std::string padded(size_t size) {
  // head takes 8 bytes and tail 35, so a size of 1023 gets 980 bytes of padding. A size below 43
  // would wrap the unsigned subtraction.
  const std::string tail = "\",\"bbs\":\"b\",\"player\":\"p\",\"score\":1}";
  const std::string head = "{\"pad\":\"";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The board text expected for entries(count), one tab-separated line each: the first is BBS1, P1,
// 999. Names and scores must stay in step with entries.
static std::string lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "BBS" + std::to_string(i) + "\tP" + std::to_string(i) + "\t" + std::to_string(1000 - i) + "\n";
  return text;
}

// Accepted replies give 1 and a text, which for an empty list is a single newline; refused ones
// give 0. Limits are tested from both sides: a 40-byte name is cut to 32 while a 300-byte one
// refuses the list, and an entry of 1023 bytes passes while 1024 does not. An incomplete entry
// refuses the list too, except after the twentieth, where reading has stopped.
TEST(SyncBoard, WritesTheFirstTwentyCleanedEntries) {
  // Names are cut before C1 bytes are replaced: 30 letters plus E3 98 98 lose the last byte, and
  // the stranded 98 becomes a space, while E3 stays. In a whole sequence such as C3 9C the second
  // byte is kept, but C2 9B encodes a C1 control and becomes one space. Some literals are split,
  // as in "\x9b" "2JB", because a hex escape would otherwise swallow the hex digits after it.
  const BoardCase cases[] = {
      {"empty list", "{\"scores\":[]}", 1, "\n"},
      {"one entry", "{\"scores\":[" + entry("Owl", "Ada", "5") + "]}", 1, "Owl\tAda\t5\n"},
      {"spaces around", "{ \"scores\" : [ { \"bbs\" : \"Owl\" , \"player\" : \"Ada\" , \"score\" : 5 } ] }", 1,
       "Owl\tAda\t5\n"},
      {"twenty", "{\"scores\":[" + entries(20) + "]}", 1, lines(20)},
      {"twenty-five cut to twenty", "{\"scores\":[" + entries(25) + "]}", 1, lines(20)},
      {"a thousand cut to twenty", "{\"scores\":[" + entries(1000) + "]}", 1, lines(20)},
      {"members in any order", "{\"scores\":[{\"score\":9,\"player\":\"Bo\",\"bbs\":\"Elm\"}]}", 1,
       "Elm\tBo\t9\n"},
      {"control bytes become spaces",
       "{\"scores\":[" + entry("A\\tB\\rC\\nD", "E\\u001b[2JF", "1") + "]}", 1, "A B C D\tE [2JF\t1\n"},
      {"raw control bytes are no JSON and refuse the list",
       "{\"scores\":[" + entry("A\tB", "E\x1b[2JF", "1") + "]}", 0, ""},
      {"C1 controls become spaces, raw or UTF-8 encoded",
       "{\"scores\":[" + entry("A\x9b" "2JB\x85" "C", "D\xc2\x9b" "E\xc2\x80", "1") + "]}", 1, "A 2JB C\tD E \t1\n"},
      {"UTF-8 names keep their continuation bytes",
       "{\"scores\":[" + entry("\xc3\x84rger \xc3\x9c", "Caf\xc3\xa9 \xe2\x98\x83", "1") + "]}", 1,
       "\xc3\x84rger \xc3\x9c\tCaf\xc3\xa9 \xe2\x98\x83\t1\n"},
      {"a sequence cut at 32 bytes leaves no C1 byte",
       "{\"scores\":[" + entry(std::string(31, 'b') + "\xe3\x98\x98", std::string(30, 'p') + "\xe3\x98\x98", "1") +
           "]}",
       1, std::string(31, 'b') + "\xe3\t" + std::string(30, 'p') + "\xe3 \t1\n"},
      {"a cut UTF-8 sequence leaves its bytes as single ones",
       "{\"scores\":[" + entry("x\xc3", "y\xe2\x98", "1") + "]}", 1, "x\xc3\ty\xe2 \t1\n"},
      {"a quoted score keeps its entry on one line",
       "{\"scores\":[{\"bbs\":\"Owl\",\"player\":\"Ada\",\"score\":\"5\\nX\\tY\\t9\"}]}", 1,
       "Owl\tAda\t5 X Y 9\n"},
      {"names cut to 32 bytes", "{\"scores\":[" + entry(std::string(40, 'b'), std::string(40, 'p'), "3") + "]}", 1,
       std::string(32, 'b') + "\t" + std::string(32, 'p') + "\t3\n"},
      {"escapes in names are decoded, control bytes still become spaces",
       "{\"scores\":[" + entry("A\\\"B\\\\", "x\\u001b\\n\\u0041", "1") + "]}", 1, "A\"B\\\tx  A\t1\n"},
      {"non-ASCII escapes show as a question mark",
       "{\"scores\":[" + entry("Caf\\u00e9 \\u2603", "Smile \\ud83d\\ude00!", "1") + "]}", 1,
       "Caf? ?\tSmile ?!\t1\n"},
      {"a malformed escape refuses the list", "{\"scores\":[" + entry("A\\u00zz", "p", "1") + "]}", 0, ""},
      {"an object after an empty list is no entry",
       "{\"scores\":[],\"next\":" + entry("Ghost", "Nobody", "1") + "}", 1, "\n"},
      {"an object after a list's last entry is no entry",
       "{\"scores\":[" + entry("Owl", "Ada", "5") + "],\"next\":" + entry("Ghost", "Nobody", "1") + "}", 1,
       "Owl\tAda\t5\n"},
      {"entries after the array end are ignored",
       "{\"scores\":[" + entry("Owl", "Ada", "5") + "],\"other\":[" + entry("X", "Y", "1") + "]}", 1,
       "Owl\tAda\t5\n"},
      {"entries after the twentieth are not read", "{\"scores\":[" + entries(20) + ",{\"bbs\":\"x\"}]}", 1,
       lines(20)},
      {"no scores member", "{\"board\":[]}", 0, ""},
      {"a scores member inside another object", "{\"data\":{\"scores\":[" + entry("Owl", "Ada", "5") + "]}}",
       0, ""},
      {"text after the object", "{\"scores\":[" + entry("Owl", "Ada", "5") + "]} trailing", 0, ""},
      {"no object around the list", "\"scores\":[" + entry("Owl", "Ada", "5") + "]", 0, ""},
      {"an entry that is no object", "{\"scores\":[1," + entry("Owl", "Ada", "5") + "]}", 0, ""},
      {"an entry holding an object",
       "{\"scores\":[{\"bbs\":\"Owl\",\"x\":{},\"player\":\"Ada\",\"score\":5}]}", 0, ""},
      {"a score that is an array", "{\"scores\":[" + entry("Owl", "Ada", "[5]") + "]}", 0, ""},
      {"no array", "{\"scores\":null}", 0, ""},
      {"entry without a score", "{\"scores\":[{\"bbs\":\"Owl\",\"player\":\"Ada\"}]}", 0, ""},
      {"unclosed entry", "{\"scores\":[{\"bbs\":\"Owl\",\"player\":\"Ada\",\"score\":1", 0, ""},
      {"name longer than its field", "{\"scores\":[" + entry(std::string(300, 'b'), "p", "1") + "]}", 0, ""},
      {"entry of 1023 bytes", "{\"scores\":[" + padded(1023) + "]}", 1, "b\tp\t1\n"},
      {"entry of 1024 bytes", "{\"scores\":[" + padded(1024) + "]}", 0, ""},
  };
  for (const BoardCase &c : cases) {
    // The longest text expected here, twenty lines, is 262 bytes, so the buffer size decides none
    // of the cases.
    char text[8192];
    int ok = sync_board_text(c.reply.c_str(), text, sizeof text);
    EXPECT_EQ(ok, c.ok) << c.name;
    // After a refusal the buffer is not looked at. A wrong return value has already been reported
    // above, and the table goes on to its next case.
    if (ok && c.ok) {
      EXPECT_EQ(std::string(text), c.text) << c.name;
    }
  }
}

// Pins the identifier to fixed values, so a change in how name, offset and line are combined shows
// up here. The line goes in with its CR LF, as strlen counts them but not the terminating zero.
TEST(SyncEventId, HashesBbsOffsetAndTheExactLine) {
  const char line[] = "hollox\t20261031\tAda\t1200\tstory\t1790000000-1-profile-0123456789abcdef.tsv\r\n";
  // Room for the 64 hex digits and the terminating zero.
  char id[65];
  ASSERT_EQ(sync_event_id("Night Owl BBS", 4096, line, strlen(line), id), 1);
  EXPECT_STREQ(id, "a517755866d60179023e2c7abb452c053a3c29098ac0913fe06ceaf0d4a4b453");
  // Only the offset differs from the first call, yet the identifier must: equal lines at two
  // positions are two events.
  ASSERT_EQ(sync_event_id("Night Owl BBS", 0, line, strlen(line), id), 1);
  EXPECT_STREQ(id, "02d8dc235107ea4cea7e651c4f0884bfb6147f6e4dadb8689bc85db2ff2e69a4");
}

}  // namespace
