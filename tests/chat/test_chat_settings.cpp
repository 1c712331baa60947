/*
** test_chat_settings.cpp - "chat.json" through its owner: what the write stores reads back, the
** other members of an old file stay, and what a read finds in files it cannot use.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "chat_settings.h"
#include "chattest.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

// Runs the writer and reader of chat.json on real files, each test starting in an empty directory.
// The settings struct points at the fixture's bbs, secret and url buffers, so a read fills those
// arrays, with text and doc holding the file and its parsed form. A write takes the same text and
// doc to carry old members over, so it must follow the read that filled them, or be given "" for
// no old text.
class ChatSettings : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(ChatTestEnterEmptyDir().empty()); }
  // The size counts the terminator: 64 characters fit, 65 do not.
  char bbs[65] = "";
  char secret[257] = "";
  char url[512] = "";
  chat_settings settings = {bbs, sizeof bbs, secret, sizeof secret, url, sizeof url, 0, 0};
  char text[CHAT_SETTINGS_TEXT_SIZE] = "";
  char scratch[CHAT_SETTINGS_NEW_SIZE] = "";
  cj_doc doc;
};

TEST_F(ChatSettings, WrittenSettingsReadBack) {
  const std::string key(40, 'k');
  const int flags[] = {1, 0};
  for (int enabled : flags) {
    // On the second pass chat.json already exists, yet the empty old text still means that no
    // backup is made.
    ASSERT_EQ(chat_settings_write("", &doc, enabled, "Night \"Owl\" BBS", key.c_str(), "https://chat.example", scratch), 1);
    ASSERT_EQ(chat_settings_read(text, &doc, &settings), CHAT_SETTINGS_READ);
    EXPECT_EQ(settings.enabled, enabled);
    EXPECT_EQ(settings.taken, CHAT_TOOK_ALL);
    EXPECT_STREQ(bbs, "Night \"Owl\" BBS");
    EXPECT_EQ(std::string(secret), key);
    EXPECT_STREQ(url, "https://chat.example");
  }
  /* no old text, no backup */
  EXPECT_FALSE(fs::exists("chat.json.previous.1"));
}

TEST_F(ChatSettings, OldMembersStayAndTheOldFileIsKept) {
  const std::string old = "{\"x\":[1,{\"y\":2}],\"enabled\":true,\"bbs\":\"Old\",\"z\":\"a\\\"b\"}";
  ASSERT_TRUE(TestKitWriteFile("chat.json", old));
  ASSERT_EQ(chat_settings_read(text, &doc, &settings), CHAT_SETTINGS_READ);
  // Only bbs is flagged, as secret and url are absent; enabled is reported in its own field.
  EXPECT_EQ(settings.taken, CHAT_TOOK_BBS);
  EXPECT_EQ(settings.enabled, 1);
  ASSERT_EQ(chat_settings_write(text, &doc, 0, bbs, "", "https://chat.example", scratch), 1);
  // The four settings come first, then the unknown members in their old order with their escapes
  // untouched.
  EXPECT_EQ(TestKitReadFile("chat.json"), "{\"enabled\":false,\"bbs\":\"Old\",\"secret\":\"\",\"url\":\"https://chat.example\","
                                       "\"x\":[1,{\"y\":2}],\"z\":\"a\\\"b\"}\n");
  EXPECT_EQ(TestKitReadFile("chat.json.previous.1"), old);
  /* a value the escape refuses writes nothing */
  EXPECT_EQ(chat_settings_write("", &doc, 1, "Tab\tBBS", "", "https://chat.example", scratch), 0);
  // The refused write asked for enabled, so a file still starting with false was not replaced.
  EXPECT_EQ(TestKitReadFile("chat.json").rfind("{\"enabled\":false,", 0), 0u);
}

TEST_F(ChatSettings, ReadSaysWhatItFound) {
  EXPECT_EQ(chat_settings_read(text, &doc, &settings), CHAT_SETTINGS_MISSING);
  ASSERT_TRUE(TestKitWriteFile("chat.json", ""));
  EXPECT_EQ(chat_settings_read(text, &doc, &settings), CHAT_SETTINGS_EMPTY);
  ASSERT_TRUE(TestKitWriteFile("chat.json", "{\"enabled\":true,}"));
  EXPECT_EQ(chat_settings_read(text, &doc, &settings), CHAT_SETTINGS_INVALID);
  // A file as long as the whole text buffer leaves no room for a terminator.
  ASSERT_TRUE(TestKitWriteFile("chat.json", std::string(CHAT_SETTINGS_TEXT_SIZE, ' ')));
  EXPECT_EQ(chat_settings_read(text, &doc, &settings), CHAT_SETTINGS_UNREADABLE);
  /* a member too long for its field is not taken, and the field keeps its text */
  strcpy(bbs, "Kept");
  ASSERT_TRUE(TestKitWriteFile("chat.json", "{\"bbs\":\"" + std::string(65, 'b') + "\",\"url\":\"https://u\"}"));
  ASSERT_EQ(chat_settings_read(text, &doc, &settings), CHAT_SETTINGS_READ);
  EXPECT_EQ(settings.taken, CHAT_TOOK_URL);
  EXPECT_STREQ(bbs, "Kept");
  EXPECT_EQ(settings.enabled, 0);
}

}  // namespace
