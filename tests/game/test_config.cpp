/*
** Start-up settings: the "hollox.json" text scan, the caller's profile key, and the background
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

TEST(LoadConfig, ScansTheTextAsDescribed) {
  struct Case {
    const char *text;
    int enabled_before, enabled_after;
    const char *name_after;
  } cases[] = {
      {"{\"bbs_name\": \"Night Owl\", \"score_sharing\": {\"enabled\": true}}", 0, 1, "Night Owl"},
      {"{\"score_sharing\":{\"enabled\":true}}", 0, 1, "Q-FEN ONLINE"},
      {"{\"score_sharing\": {\"enabled\":\r\n\t false}}", 1, 0, "Q-FEN ONLINE"},
      /* a search that fails keeps the setting */
      {"{\"score_sharing\": {}}", 1, 1, "Q-FEN ONLINE"},
      {"{\"enabled\": true}", 0, 0, "Q-FEN ONLINE"},
      /* empty and over-long names are ignored; escapes are not interpreted */
      {"{\"bbs_name\": \"\"}", 0, 0, "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"0123456789012345678901234567890123456789012345678901234567890123\"}", 0, 0,
       "Q-FEN ONLINE"},
      {"{\"bbs_name\": \"012345678901234567890123456789012345678901234567890123456789012\"}", 0, 0,
       "012345678901234567890123456789012345678901234567890123456789012"},
      {"{\"bbs_name\": \"A\\\\B\"}", 0, 0, "A\\\\B"},
      {"{\"bbs_name\": \"unterminated", 0, 0, "Q-FEN ONLINE"},
  };
  for (const Case &c : cases) {
    strcpy(bbs_name, "Q-FEN ONLINE");
    interbbs_enabled = c.enabled_before;
    load_config_text(c.text);
    EXPECT_EQ(interbbs_enabled, c.enabled_after) << c.text;
    EXPECT_STREQ(bbs_name, c.name_after) << c.text;
  }
}

TEST(LoadConfig, LooksAtNoMoreThan4095Bytes) {
  std::string text(4090, ' ');
  text += "\"bbs_name\": \"Late\"";
  strcpy(bbs_name, "Q-FEN ONLINE");
  load_config_text(text.c_str());
  EXPECT_STREQ(bbs_name, "Q-FEN ONLINE");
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
  fs::path dir = fs::temp_directory_path() /
                 ("hollox-sync-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir / "hub");
  fs::path old = fs::current_path();
  fs::current_path(dir);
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
  fs::current_path(old);
  fs::remove_all(dir);
}
