/*
** test_chat_lines.cpp - what reaches the caller's screen from the line buffer, the message queue,
** and the name and width rules of the shared chat.
*/
#include <gtest/gtest.h>

#include <string>

#include "chat_exchange.h"
#include "chat_state.h"
#include "chat_text.h"

namespace {

std::string line(int i) { return chat.lines[i]; }

class ChatLines : public ::testing::Test {
 protected:
  void SetUp() override { chat_reset(); }
};

TEST_F(ChatLines, KeepsOnlyPrintableCharacters) {
  struct Case {
    const char *text;
    const char *shown;
  } cases[] = {
      {"\x1b[2J\x1b[31mred\x1b[0m", "[2J[31mred[0m"}, /* the ESC goes, so nothing is a sequence */
      {"a\tb\r\nc", "abc"},
      {"grave ` accent", "grave  accent"},
      {"caf\xc3\xa9 \x7f\x80\xff", "caf "},
      {"one-byte CSI\x9b" "2J, UTF-8 CSI\xc2\x9b" "2J", "one-byte CSI2J, UTF-8 CSI2J"}, /* C1 goes as C0 */
      {"", ""},
  };
  for (const Case &c : cases) {
    chat_reset();
    add_line(c.text);
    ASSERT_EQ(chat.line_count, 1) << c.text;
    EXPECT_EQ(line(0), c.shown);
  }
}

TEST_F(ChatLines, CutsLongTextAtTheDisplayWidth) {
  chat.display_width = 79;
  add_line(std::string(150, 'x').c_str());
  ASSERT_EQ(chat.line_count, 2);
  EXPECT_EQ(line(0).size(), 79u);
  EXPECT_EQ(line(1).size(), 71u);

  /* At most 383 characters are kept, then cut into pieces. */
  chat_reset();
  chat.display_width = 100;
  add_line(std::string(500, 'y').c_str());
  ASSERT_EQ(chat.line_count, 4);
  EXPECT_EQ(line(3).size(), 83u);
}

TEST_F(ChatLines, SeventeenthLinePushesTheFirstOut) {
  for (int i = 1; i <= 17; ++i) add_line(("line " + std::to_string(i)).c_str());
  ASSERT_EQ(chat.line_count, 16);
  EXPECT_EQ(line(0), "line 2");
  EXPECT_EQ(line(15), "line 17");
  EXPECT_EQ(chat.generation, 17u);
}

TEST_F(ChatLines, QueueHoldsEightOldestFirst) {
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(chat_queue_add(("m" + std::to_string(i)).c_str(), "e"));
  EXPECT_FALSE(chat_queue_add("ninth", "e"));
  EXPECT_EQ(chat.queued, 8);
  chat_queue_pop();
  EXPECT_EQ(chat.queued, 7);
  EXPECT_STREQ(chat.queue[0].text, "m1");
  EXPECT_STREQ(chat.queue[6].text, "m7");
  /* Texts are held to 160 characters. */
  chat_reset();
  chat_queue_add(std::string(170, 'z').c_str(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(std::string(chat.queue[0].text).size(), 160u);
  EXPECT_STREQ(chat.queue[0].event, "0123456789abcdef0123456789abcdef");
}

TEST(ChatText, LineWidthForScreenWidths) {
  struct Case {
    int columns, width;
  } cases[] = {{0, 79}, {40, 79}, {41, 40}, {80, 79}, {101, 100}, {132, 100}, {255, 100}};
  for (const Case &c : cases) EXPECT_EQ(chat_line_width(c.columns), c.width) << c.columns;
}

TEST(ChatText, PlainNamesLoseColourCodes) {
  struct Case {
    const char *name;
    size_t max;
    const char *plain;
  } cases[] = {
      {"|14Night|07Owl", 64, "NightOwl"},
      {"A|1B|x|", 64, "A|1B|x|"},     /* a pipe without two digits stays */
      {"|01|02|03", 32, ""},
      {"Tab\tand `grave`", 32, "Taband grave"},
      {"C1\x9b" "2J\xc2\x85", 32, "C12J"},
      {"abcdefghij", 4, "abcd"},
  };
  for (const Case &c : cases) {
    char szOut[80];
    chat_plain_name(c.name, szOut, c.max);
    EXPECT_STREQ(szOut, c.plain) << c.name;
  }
}

TEST(ChatText, EscapingRefusesWhatCannotBeStored) {
  char szOut[16];
  ASSERT_TRUE(chat_escape("a\"b\\c", szOut, 15));
  EXPECT_STREQ(szOut, "a\\\"b\\\\c");
  EXPECT_FALSE(chat_escape("tab\there", szOut, 15));
  EXPECT_FALSE(chat_escape("grave`", szOut, 15));
  EXPECT_FALSE(chat_escape("caf\xc3\xa9", szOut, 15));
  EXPECT_TRUE(chat_escape("\"\"\"\"\"", szOut, 10));
  EXPECT_FALSE(chat_escape("\"\"\"\"\"", szOut, 9)); /* the limit counts the escaped length */
}

/* What the worker takes from a hub reply. */
TEST_F(ChatLines, ReplyLinesAreFilteredAndSkipped) {
  std::string reply =
      "{\"players\":5,\"bbses\":2,\"chatting\":1,\"cursor\":77,\"lines\":[\"<a> hi\\tthere\","
      "\"\\u001b[2Jwipe\",\"" + std::string(500, 'L') + "\",\"snow \\u2603 man\",12,\"ok\"],"
      "\"lines\":[\"second array is never read\"]}";
  ASSERT_TRUE(chat_take_reply(reply.c_str(), 1));
  EXPECT_EQ(chat.online, 1);
  EXPECT_EQ(chat.players, 5);
  EXPECT_EQ(chat.bbses, 2);
  EXPECT_EQ(chat.chatting, 1);
  EXPECT_EQ(chat.cursor, 77);
  ASSERT_EQ(chat.line_count, 4);
  EXPECT_EQ(line(0), "<a> hithere");
  EXPECT_EQ(line(1), "[2Jwipe");
  EXPECT_EQ(line(2), "12");
  EXPECT_EQ(line(3), "ok");

  /* A reply without a cursor resets it; missing counters read as 0. */
  ASSERT_TRUE(chat_take_reply("{\"players\":3}", 1));
  EXPECT_EQ(chat.cursor, 0);
  EXPECT_EQ(chat.bbses, 0);
  EXPECT_EQ(chat.line_count, 4);

  /* Not one JSON object: nothing changes. */
  chat.players = 9;
  EXPECT_FALSE(chat_take_reply("{}x", 1));
  EXPECT_FALSE(chat_take_reply("[1]", 1));
  EXPECT_EQ(chat.players, 9);

  /* An undecodable name before "lines" ends the look-through. */
  chat_reset();
  ASSERT_TRUE(chat_take_reply("{\"\\u0400\":1,\"lines\":[\"never\"]}", 1));
  EXPECT_EQ(chat.line_count, 0);
  ASSERT_TRUE(chat_take_reply("{\"lines\":\"not an array\"}", 1));
  EXPECT_EQ(chat.line_count, 0);
}

}  // namespace
