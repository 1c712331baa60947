/*
** test_chat_config_runs.cpp - the chat setup run in this process on both platforms: the save's
** backup, temporary file and replace (the platform's own file calls) and an enrolment with the test
** hub through the platform's HTTPS, whose secret then signs an accepted exchange.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "chat.h"
#include "chat_config.h"
#include "chat_exchange.h"
#include "hx_strict.h"
#include "chat_sha.h"
#include "chattest.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

/* One run with the answers given; its exit code, and its messages in *pOut. */
int RunConfig(int nSwitch, const std::string &answers, std::string *pOut, const char *pszBbsName = "Game BBS") {
  // The setup reads its answers from a stream and writes its prompts to one, so both are real
  // files in the current directory, which the fixture has made a fresh one.
  TestKitWriteFile("answers.txt", answers);
  FILE *pIn = fopen("answers.txt", "rb");
  FILE *pMessages = fopen("messages.txt", "wb");
  int nCode = chat_config_with(pIn, pMessages, pszBbsName, "hollox", nSwitch);
  fclose(pIn);
  // Closing flushes the buffered messages; read any earlier, the file could come back short or
  // empty.
  fclose(pMessages);
  *pOut = TestKitReadFile("messages.txt");
  remove("answers.txt");
  remove("messages.txt");
  return nCode;
}

// Each test runs with a new temporary directory as the current one, so the relative names
// "chat.json" and "hub/sync.json" belong to that test alone. The hub address starts as a name
// under .invalid, which never resolves; a test that needs a live hub sets its own.
class ChatConfigRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    std::error_code error;
    fs::current_path(dir, error);
    ASSERT_FALSE(error);
    TestKitSetEnv("HOLLOX_HUB_URL", "https://hub.invalid");
  }
  // Runs after a failed or skipped test too, so a live hub's address set by one test does not
  // reach the next.
  void TearDown() override { TestKitSetEnv("HOLLOX_HUB_URL", nullptr); }
  std::string dir;
};

TEST_F(ChatConfigRuns, SaveKeepsABackupAndTheOtherMembers) {
  // "enabled" is a number here and "x" stands before the secret, so the rewritten file shows both
  // the changed form and the changed order.
  const std::string old = "{\"enabled\":1,\"bbs\":\"Old\",\"x\":{\"deep\":[1]},\"secret\":\"" + std::string(40, 's') +
                          "\",\"url\":\"https://old.example\"}";
  ASSERT_TRUE(TestKitWriteFile("chat.json", old));
  // Slots 1 and 2 are taken, so the backup has to land in 3 and leave the older ones alone.
  ASSERT_TRUE(TestKitWriteFile("chat.json.previous.1", "one"));
  ASSERT_TRUE(TestKitWriteFile("chat.json.previous.2", "two"));
  std::string out;
  ASSERT_EQ(RunConfig(-1, "N\n", &out), 0) << out;
  EXPECT_EQ(out,
            "\nQ-Fen shared lobby setup (independent of score sharing)\nEnable shared live chat? Y/N [Y]: "
            "Shared live chat disabled; hidden from the menu.\n");
  // The four known members come first in fixed order, "enabled" as a plain false, and the unknown
  // "x" follows with its nested value whole. The saved url stays, although HOLLOX_HUB_URL names
  // another hub.
  EXPECT_EQ(TestKitReadFile("chat.json"), "{\"enabled\":false,\"bbs\":\"Old\",\"secret\":\"" + std::string(40, 's') +
                                       "\",\"url\":\"https://old.example\",\"x\":{\"deep\":[1]}}\n");
  EXPECT_EQ(TestKitReadFile("chat.json.previous.3"), old);
  EXPECT_EQ(TestKitReadFile("chat.json.previous.1"), "one");
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find("chat.json.tmp."), std::string::npos);

  /* A bad answer changes nothing. */
  ASSERT_EQ(RunConfig(-1, "maybe\n", &out), 1);
  EXPECT_NE(out.find("Enter Y or N.\n"), std::string::npos);
  // A further save would have put its backup in the next free slot, 4.
  EXPECT_FALSE(fs::exists("chat.json.previous.4"));
}

TEST_F(ChatConfigRuns, EnableTakesTheScoreSharingCredential) {
  fs::create_directories("hub");
  std::string secret = ChatTestSecret(40);
  ASSERT_TRUE(TestKitWriteFile("hub/sync.json", "{\"bbs\":\"Sync BBS\",\"secret\":\"" + secret + "\"}"));
  std::string out;
  // Switch 1 enables without the Y/N question that -1 asks. The answers are empty, so any prompt
  // would find end of file. The name passed in, colour codes and all, gives way to the one stored
  // with the credential.
  ASSERT_EQ(RunConfig(1, "", &out, "|11Game|07 BBS"), 0) << out;
  EXPECT_EQ(out, "Shared live chat enabled. Existing scores and profiles preserved.\n");
  EXPECT_EQ(TestKitReadFile("chat.json"), "{\"enabled\":true,\"bbs\":\"Sync BBS\",\"secret\":\"" + secret +
                                       "\",\"url\":\"https://hub.invalid\"}\n");
}

TEST_F(ChatConfigRuns, EnrolmentSecretSignsAcceptedExchanges) {
  std::string hub = ChatTestHubUrl();
  if (hub.empty()) GTEST_SKIP() << "no shared test hub in this run";
  TestKitSetEnv("HOLLOX_HUB_URL", hub.c_str());
  // The hub refuses a name it already knows, so a random tail keeps repeated runs apart.
  std::string name = "Enrolled " + ChatTestSecret(8);
  std::string out;
  ASSERT_EQ(RunConfig(1, "NONE\n" + name + "\n", &out), 0) << out;
  std::string text = TestKitReadFile("chat.json");
  static cj_doc doc;
  ASSERT_TRUE(cj_object(&doc, text.c_str())) << text;
  // The state is filled by hand from the saved file instead of by a visit, so the exchange below
  // proves that the secret on disk is the one the hub accepts.
  chat_reset();
  ASSERT_TRUE(cj_get(&doc, "secret", chat.secret, sizeof chat.secret));
  ASSERT_TRUE(cj_get(&doc, "bbs", chat.bbs, sizeof chat.bbs));
  ASSERT_TRUE(cj_get(&doc, "url", chat.url, sizeof chat.url));
  EXPECT_EQ(std::string(chat.bbs), name);
  EXPECT_EQ(std::string(chat.url), hub);
  EXPECT_GE(strlen(chat.secret), 32u);
  EXPECT_EQ(out.find(chat.secret), std::string::npos) << "the secret is never shown";
  snprintf(chat.game_id, sizeof chat.game_id, "%s", "hollox");
  snprintf(chat.session, sizeof chat.session, "%s", "0123456789abcdef0123456789abcdef");
  snprintf(chat.handle, sizeof chat.handle, "%s", "Enrolee");
  chat_sha_hex("who", 3, chat.caller_hash);
  EXPECT_TRUE(exchange("poll", 0, nullptr));

  /* The same name again: the hub refuses, and the settings stay as they were. */
  fs::remove("chat.json");
  // With the file removed first, a save made despite the refusal would show up as a new
  // "chat.json".
  ASSERT_EQ(RunConfig(1, "none\n" + name + "\n", &out), 1);
  EXPECT_NE(out.find("Enrollment failed."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("chat.json"));
}

/*
** The visit's worker and the setup mode read "enabled" alike: the setup's default answer (taken by
** an empty reply) says what it read, and the visit shows it by starting chat or not.
*/
TEST_F(ChatConfigRuns, EnabledMeansTheSameToTheVisitAndToTheSetup) {
  // Any non-zero number is on, even -1 and 0.5. Of the strings here only "true" and "1" are on;
  // null, arrays and objects are off.
  struct Case {
    const char *value;
    bool on;
  } cases[] = {
      {"true", true},     {"1", true},       {"2", true},      {"-1", true},     {"0.5", true},
      {"1e3", true},      {"false", false},  {"0", false},     {"-0", false},    {"0.0", false},
      {"null", false},    {"\"true\"", true}, {"\"1\"", true},  {"\"yes\"", false}, {"\"0\"", false},
      {"[true]", false},  {"{\"a\":1}", false},
  };
  const std::string secret(40, 's');
  for (const Case &c : cases) {
    std::string text = std::string("{\"enabled\":") + c.value + ",\"bbs\":\"Flag BBS\",\"secret\":\"" + secret +
                       "\",\"url\":\"https://127.0.0.1:9\"}\n";
    ASSERT_TRUE(TestKitWriteFile("chat.json", text));
    // The visit must read the file before the setup runs, because the setup rewrites "enabled" as
    // a plain true or false and the odd value would be gone.
    qfen_chat_start("Flag", nullptr, "hollox");
    EXPECT_EQ(qfen_chat_enabled() != 0, c.on) << "visit, enabled " << c.value;
    qfen_chat_stop();
    std::string out;
    ASSERT_EQ(RunConfig(-1, "\n", &out), 0) << c.value << ": " << out;
    EXPECT_NE(out.find(c.on ? "[Y]" : "[N]"), std::string::npos) << "setup, enabled " << c.value << ": " << out;
    // Accepting the default saves the value as it was read: 0.5 becomes true, "yes" becomes false.
    EXPECT_NE(TestKitReadFile("chat.json").find(c.on ? "\"enabled\":true," : "\"enabled\":false,"),
              std::string::npos)
        << c.value;
    // Each setup run backs up the file it replaces, so the backups are cleared to give the next
    // value the same start.
    for (const fs::directory_entry &entry : fs::directory_iterator("."))
      if (entry.path().filename().string().rfind("chat.json.previous.", 0) == 0) fs::remove(entry.path());
  }
}

}  // namespace
