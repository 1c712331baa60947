/*
** Start-up settings: "hollox.json" through the strict reader, the caller's profile key, and the background
** launch of the synchroniser.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "config.h"
#include "gameplat.h"
#include "state.h"

namespace fs = std::filesystem;

TEST(LoadConfig, TakesItsTwoSettingsFromOneJsonObject) {
  struct Case {
    const char *text;
    int enabled_before, enabled_after;
    const char *name_after;
  } cases[] = {
      {"{\"bbs_name\": \"Night Owl\", \"score_sharing\": {\"enabled\": true}}", 0, 1, "Night Owl"},
      {"{\"score_sharing\":{\"enabled\":true}}", 0, 1, "Q-FEN ONLINE"},
      {"{\"score_sharing\": {\"enabled\":\r\n\t false}}", 1, 0, "Q-FEN ONLINE"},
      {"{\"score_sharing\": {\"enabled\": \"true\"}}", 1, 0, "Q-FEN ONLINE"},
      /* no score_sharing object with an enabled member keeps the setting */
      {"{\"score_sharing\": {}}", 1, 1, "Q-FEN ONLINE"},
      {"{\"enabled\": true}", 0, 0, "Q-FEN ONLINE"},
      {"{\"score_sharing\": true}", 1, 1, "Q-FEN ONLINE"},
      {"{\"score_sharing\": {\"domain\": \"x\"}, \"chat\": {\"enabled\": true}}", 0, 0, "Q-FEN ONLINE"},
      /* empty, over-long, non-string and nested names are ignored; escapes are decoded */
      {"{\"bbs_name\": \"\"}", 0, 0, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"0123456789012345678901234567890123456789012345678901234567890123\"}", 0, 0,
       "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"012345678901234567890123456789012345678901234567890123456789012\"}", 0, 0,
       "012345678901234567890123456789012345678901234567890123456789012"},
      {"{\"bbs_name\": 42}", 0, 0, "Q-FEN ONLINE"},
      {"{\"score_sharing\": {\"bbs_name\": \"Inner\"}}", 0, 0, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"A\\\\B\"}", 0, 0, "A\\B"},
      {"{\"bbs_name\": \"Joe's \\\"Place\\\"\"}", 0, 0, "Joe's \"Place\""},
      /* a name that decodes to a control byte would steer the caller's terminal */
      {"{\"bbs_name\": \"Owl\\u001b[2J\"}", 0, 0, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"Owl\\tBBS\"}", 0, 0, "Q-FEN ONLINE"},
      /* a byte-order mark in front is skipped */
      {"\xEF\xBB\xBF{\"bbs_name\": \"Owl\"}", 0, 0, "Owl"},
      /* a text that is not one JSON object changes nothing, however much of it looks right */
      {"{\"bbs_name\": \"unterminated", 0, 0, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"Night Owl\", \"score_sharing\": {\"enabled\": true", 0, 0, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"Night Owl\", \"score_sharing\": {\"enabled\": false}", 1, 1, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"Owl\"} trailing", 0, 0, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"Owl\",}", 0, 0, "Q-FEN ONLINE"},
      {"[\"bbs_name\", \"Owl\"]", 0, 0, "Q-FEN ONLINE"},
      {"", 1, 1, "Q-FEN ONLINE"},
  };
  for (const Case &c : cases) {
    strcpy(bbs_name, "Q-FEN ONLINE");
    interbbs_enabled = c.enabled_before;
    load_config_text(c.text);
    EXPECT_EQ(interbbs_enabled, c.enabled_after) << c.text;
    EXPECT_STREQ(bbs_name, c.name_after) << c.text;
  }
}

/* A temporary game directory made current for one test. */
struct GameDirectory {
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() /
                 ("hollox-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  GameDirectory() {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~GameDirectory() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

/* "hollox.json" padded by a member nobody reads to exactly size bytes, the name last. */
static std::string padded_config(size_t size) {
  const std::string head = "{\"pad\":\"";
  const std::string tail = "\",\"score_sharing\":{\"enabled\":true},\"bbs_name\":\"Late\"}";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(LoadConfig, ReadsTheWholeFileWithinItsWritersLimit) {
  GameDirectory game;
  struct Case {
    const char *name;
    size_t size; /* 0: no file */
    int enabled_after;
    const char *name_after;
  } cases[] = {
      {"missing file", 0, 0, "Q-FEN ONLINE"},
      {"members past the first 4,095 bytes", 5000, 1, "Late"},
      {"16,383 bytes", 16383, 1, "Late"},
      {"16,384 bytes is longer than its writer makes it", 16384, 0, "Q-FEN ONLINE"},
  };
  for (const Case &c : cases) {
    fs::remove("hollox.json");
    if (c.size != 0) std::ofstream("hollox.json", std::ios::binary) << padded_config(c.size);
    strcpy(bbs_name, "Q-FEN ONLINE");
    interbbs_enabled = 0;
    load_config();
    EXPECT_EQ(interbbs_enabled, c.enabled_after) << c.name;
    EXPECT_STREQ(bbs_name, c.name_after) << c.name;
  }
}

TEST(CallerHash, IsFnv1aAndNamesTheProfile) {
  EXPECT_EQ(caller_hash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(caller_hash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(caller_hash("foobar"), 0x85944171f73967e8ULL);
  make_profile_path("17:John Q Public");
  std::string first = profile_path;
  EXPECT_EQ(first.size(), strlen("data/profile-") + 16 + strlen(".tsv"));
  EXPECT_EQ(first.rfind("data/profile-", 0), 0u);
  make_profile_path("17:John Q Public");
  EXPECT_EQ(first, profile_path);
  make_profile_path("17:John Q Publik");
  EXPECT_NE(first, profile_path);
  make_profile_path("a");
  EXPECT_STREQ(profile_path, "data/profile-af63dc4c8601ec8c.tsv");
}

/* The synchroniser starts detached: the game never waits for it. */
TEST(SyncLaunch, StartsDetachedOnlyWhenSharingIsOnAndConfigured) {
  if (game_path_separator() != '/') GTEST_SKIP() << "the stand-in synchroniser is a shell script";
  GameDirectory game;
  fs::create_directories("hub");
  {
    std::ofstream script("hub/HOLLOX-SYNC");
    script << "#!/bin/sh\nsleep 2\necho ran >> started\n";
  }
  fs::permissions("hub/HOLLOX-SYNC", fs::perms::owner_all);
  interbbs_enabled = 1;
  interbbs_sync_background(); /* no hub/sync.json: nothing starts */
  std::ofstream("hub/sync.json") << "{}";
  interbbs_enabled = 0;
  interbbs_sync_background(); /* sharing off: nothing starts */
  interbbs_enabled = 1;
  auto t0 = std::chrono::steady_clock::now();
  interbbs_sync_background();
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::seconds(2));
  bool bStarted = false;
  for (int i = 0; i < 100 && !bStarted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bStarted = fs::exists("started");
  }
  EXPECT_TRUE(bStarted);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::ifstream marker("started");
  std::string all((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "ran\n"); /* only the third call started it */
}
