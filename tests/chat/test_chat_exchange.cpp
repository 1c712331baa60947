/*
** test_chat_exchange.cpp - the "/v1/chat" request: its body and signature (checked by recomputing
** it with the hub client's own hash), and whole exchanges and a worker against the test hub, which
** refuses a bad signature.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "chat.h"
#include "chat_exchange.h"
#include "hx_strict.h"
#include "chat_random.h"
#include "chat_sha.h"
#include "chat_state.h"
#include "chattest.h"
#include "hubclient.h"

namespace {

// Checks what the chat client sends by filling the global chat state and looking at what comes
// out. Some tests call set_visit, which resets that state and writes the visit's fields directly,
// then build, sign or exchange a body on their own thread. The worker tests write a settings file
// instead and go through qfen_chat_start and qfen_chat_stop. While a worker runs, they hold
// chat_guard() to touch the queue, the room flag and the counters. The ChatHub tests also ask the
// hub itself what it stored.
void set_visit(const std::string &bbs, const std::string &secret, const std::string &url) {
  chat_reset();
  snprintf(chat.bbs, sizeof chat.bbs, "%s", bbs.c_str());
  snprintf(chat.secret, sizeof chat.secret, "%s", secret.c_str());
  snprintf(chat.url, sizeof chat.url, "%s", url.c_str());
  snprintf(chat.game_id, sizeof chat.game_id, "%s", "hollox");
  snprintf(chat.session, sizeof chat.session, "%s", "00112233445566778899aabbccddeeff");
  chat_sha_hex("caller-7", 8, chat.caller_hash);
  snprintf(chat.handle, sizeof chat.handle, "%s", "Night \"Owl\"");
}

// The marker keeps a member that is absent apart from one that is present but empty.
std::string member(const cj_doc *pDoc, const char *pszName) {
  char szValue[512];
  return cj_get(pDoc, pszName, szValue, sizeof szValue) ? szValue : "<missing>";
}

TEST(ChatExchange, BodyCarriesTheVisitAndTheMessage) {
  set_visit("Back\\Room BBS", ChatTestSecret(40), "https://127.0.0.1:9");
  chat.sequence = 3;
  chat_entry entry = {};
  // The quotes and the backslash must be escaped in the body, and parsing it must give back
  // exactly this text.
  snprintf(entry.text, sizeof entry.text, "%s", "say \"hi\" \\ bye");
  snprintf(entry.event, sizeof entry.event, "%s", "ffeeddccbbaa99887766554433221100");
  char szBody[CHAT_BODY_SIZE];
  // The 1 becomes the location "chat" (the 0 of the poll below gives "playing"), and 42 becomes
  // the cursor.
  ASSERT_TRUE(chat_build_body("message", 1, &entry, 1766275200, 42, szBody, sizeof szBody));
  static cj_doc doc;
  ASSERT_TRUE(cj_object(&doc, szBody)) << szBody;
  EXPECT_EQ(member(&doc, "bbs"), "Back\\Room BBS");
  EXPECT_EQ(member(&doc, "game"), "hollox");
  EXPECT_EQ(member(&doc, "session"), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(member(&doc, "op"), "message");
  EXPECT_EQ(member(&doc, "seq"), "3");
  EXPECT_EQ(member(&doc, "timestamp"), "1766275200");
  EXPECT_EQ(member(&doc, "player"), "Night \"Owl\"");
  EXPECT_EQ(member(&doc, "caller"), chat.caller_hash);
  EXPECT_EQ(member(&doc, "location"), "chat");
  EXPECT_EQ(member(&doc, "cursor"), "42");
  EXPECT_EQ(member(&doc, "event"), "ffeeddccbbaa99887766554433221100");
  EXPECT_EQ(member(&doc, "text"), "say \"hi\" \\ bye");
  EXPECT_EQ(strlen(chat.caller_hash), 64u);

  /* A poll outside the room has no message members. */
  ASSERT_TRUE(chat_build_body("poll", 0, nullptr, 1, 0, szBody, sizeof szBody));
  ASSERT_TRUE(cj_object(&doc, szBody));
  EXPECT_EQ(member(&doc, "location"), "playing");
  EXPECT_EQ(member(&doc, "event"), "<missing>");

  /* Values that cannot travel refuse the request. */
  snprintf(chat.handle, sizeof chat.handle, "%s", "tab\there");
  // The tab is in the handle and a poll has no entry, so this shows that the visit's own fields
  // are checked too.
  EXPECT_FALSE(chat_build_body("poll", 0, nullptr, 1, 0, szBody, sizeof szBody));
}

TEST(ChatExchange, SignatureIsTheHmacOfTheExactBody) {
  // Secrets of 32, 64, 65 and 128 bytes go to hx_hash as they are; 200 and 256 take the digest
  // branch.
  for (size_t nLength : {32u, 64u, 65u, 128u, 200u, 256u}) {
    std::string secret = ChatTestSecret(nLength);
    set_visit("Sig BBS", secret, "https://127.0.0.1:9");
    char szBody[CHAT_BODY_SIZE];
    ASSERT_TRUE(chat_build_body("poll", 0, nullptr, 1766275200, 0, szBody, sizeof szBody));
    char szSignature[65];
    // chat_sign takes no key argument: it uses chat.secret, so set_visit has to come first.
    chat_sign(szBody, szSignature);
    char szExpected[65];
    if (nLength <= 128) {
      ASSERT_TRUE(hx_hash(szBody, strlen(szBody), secret.data(), secret.size(), szExpected));
    } else {
      /* A key longer than a block is its digest: recompute through that shorter key. */
      char szKeyHex[65];
      ASSERT_TRUE(hx_hash(secret.data(), secret.size(), nullptr, 0, szKeyHex));
      unsigned char abKey[32];
      // The shorter key is the digest's 32 raw bytes, not its 64 hex digits: the pair "a7" becomes
      // the single byte 167.
      for (int i = 0; i < 32; ++i) abKey[i] = (unsigned char)std::stoi(std::string(szKeyHex + 2 * i, 2), nullptr, 16);
      ASSERT_TRUE(hx_hash(szBody, strlen(szBody), abKey, sizeof abKey, szExpected));
    }
    EXPECT_STREQ(szSignature, szExpected) << nLength;
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(strchr("0123456789abcdef", szSignature[i]) != nullptr);
  }
}

class ChatHub : public ::testing::Test {
 protected:
  void SetUp() override {
    hub = ChatTestHubUrl();
    // A skip here, like a failed registration below, keeps the test body from running.
    if (hub.empty()) GTEST_SKIP() << "no shared test hub in this run";
    bbs = "Exchange " + ChatTestSecret(10);
    secret = ChatTestSecret(48);
    ASSERT_TRUE(ChatTestRegister(hub, bbs, secret));
  }
  std::string hub, bbs, secret;
};

// Calls exchange directly, with no worker running, so each result is known at once and the state
// needs no lock.
TEST_F(ChatHub, SignedExchangesAreAcceptedAndBadOnesRefused) {
  set_visit(bbs, secret, hub);
  ASSERT_TRUE(exchange("poll", 1, nullptr));
  EXPECT_EQ(chat.online, 1);
  EXPECT_GE(chat.players, 1);
  EXPECT_EQ(chat.sequence, 1u);

  chat_entry entry = {};
  // The hub is shared, so the text carries this test's BBS name to tell its line from others.
  std::string text = "hello from " + bbs;
  snprintf(entry.text, sizeof entry.text, "%s", text.c_str());
  // The id is made once, before the first send. Both sends use the same entry, so the hub can
  // recognise the second as a repeat.
  ASSERT_TRUE(chat_make_id(entry.event));
  ASSERT_TRUE(exchange("message", 1, &entry));
  /* The same event again (a retry) is taken but stored once. */
  ASSERT_TRUE(exchange("message", 1, &entry));
  ASSERT_TRUE(exchange("poll", 1, nullptr));
  std::string stored;
  ASSERT_EQ(ChatTestRequest(hub + "/_test/chat", nullptr, &stored), 200);
  size_t nFirst = stored.find(entry.event);
  // The second search starts one character past the first hit; finding nothing there proves that
  // the id was stored once.
  ASSERT_NE(nFirst, std::string::npos) << stored;
  EXPECT_EQ(stored.find(entry.event, nFirst + 1), std::string::npos) << stored;
  int bSeen = 0;
  // Looks for the text inside each line, since a line may hold more than the message itself.
  for (int i = 0; i < chat.line_count; ++i) bSeen |= strstr(chat.lines[i], text.c_str()) != nullptr;
  EXPECT_TRUE(bSeen) << "our own line came back in the stream";

  /* Signed with another secret: refused, and the state says offline only through the worker. */
  snprintf(chat.secret, sizeof chat.secret, "%s", ChatTestSecret(48).c_str());
  // Only the local secret changed; the hub still checks against the registered one, so the
  // signature no longer matches.
  EXPECT_FALSE(exchange("poll", 1, nullptr));
}

/* The worker delivers a queued message through the hub. */
TEST_F(ChatHub, WorkerDeliversAQueuedMessage) {
  ASSERT_FALSE(ChatTestGameDir(bbs, secret, hub).empty());
  qfen_chat_start("|12Worker|07 Test", "identity-1", "hollox");
  ASSERT_TRUE(qfen_chat_enabled());
  // The colour codes |12 and |07 are dropped from the name, while the space after the second one
  // stays.
  EXPECT_STREQ(chat.handle, "Worker Test");
  char szEvent[CHAT_ID_SIZE];
  ASSERT_TRUE(chat_make_id(szEvent));
  std::string event = szEvent;
  {
    // The worker is already running, so the room flag and the message are set under one lock. The
    // block ends before the wait below, because the worker needs the same lock to empty the queue.
    std::lock_guard<std::mutex> lock(chat_guard());
    chat.in_chat = 1;
    ASSERT_TRUE(chat_queue_add("worker says hi", event.c_str()));
  }
  // Starts at 1 so that the loop runs at least once. It waits at most 60 times 100 ms, about 6
  // seconds, and the lock is taken after each sleep, never held through it.
  int nQueued = 1;
  for (int i = 0; i < 60 && nQueued > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(chat_guard());
    nQueued = chat.queued;
  }
  EXPECT_EQ(nQueued, 0);
  qfen_chat_stop();
  EXPECT_FALSE(qfen_chat_enabled());
  std::string stored;
  ASSERT_EQ(ChatTestRequest(hub + "/_test/chat", nullptr, &stored), 200);
  // An empty queue only shows that the message left this side; finding its id in the hub's store
  // shows that it arrived.
  EXPECT_NE(stored.find(event), std::string::npos) << stored;
}

TEST(ChatWorker, FailedExchangesLoseNothing) {
  /* Nothing listens on port 9 of the loopback address: every exchange fails at once. */
  ASSERT_FALSE(ChatTestGameDir("Down BBS", ChatTestSecret(40), "https://127.0.0.1:9").empty());
  qfen_chat_start("Typist", nullptr, "hollox");
  ASSERT_TRUE(qfen_chat_enabled());
  uint32_t nGeneration;
  {
    std::lock_guard<std::mutex> lock(chat_guard());
    chat.in_chat = 1;
    chat_queue_add("first", "0123456789abcdef0123456789abcdef");
    chat_queue_add("second", "fedcba9876543210fedcba9876543210");
    // Read under the same lock as the two additions, so any later rise comes from the worker and
    // not from this test.
    nGeneration = chat.generation;
  }
  /* Two turns of the room's cadence. */
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  {
    std::lock_guard<std::mutex> lock(chat_guard());
    EXPECT_EQ(chat.online, 0);
    // Without this check the untouched queue below would also pass if the worker had never run.
    EXPECT_GE(chat.generation, nGeneration + 2);
    // A failed message must stay at the front with its order and id unchanged, since the id is
    // what lets the hub store a resent message only once.
    ASSERT_EQ(chat.queued, 2);
    EXPECT_STREQ(chat.queue[0].text, "first");
    EXPECT_STREQ(chat.queue[0].event, "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(chat.queue[1].text, "second");
  }
  qfen_chat_stop();
  EXPECT_FALSE(qfen_chat_enabled());
}

TEST(ChatWorker, StaysOffWithoutUsableSettings) {
  // After the empty file, each case spoils one thing in otherwise complete settings: switched off,
  // a secret of 31 characters instead of 32, http instead of https, no bbs, enabled as a string,
  // and a stray character after the object.
  struct Case {
    const char *text;
  } cases[] = {
      {""},
      {"{\"enabled\":false,\"bbs\":\"B\",\"secret\":\"0123456789abcdef0123456789abcdef\",\"url\":\"https://h\"}"},
      {"{\"enabled\":true,\"bbs\":\"B\",\"secret\":\"0123456789abcdef0123456789abcde\",\"url\":\"https://h\"}"},
      {"{\"enabled\":true,\"bbs\":\"B\",\"secret\":\"0123456789abcdef0123456789abcdef\",\"url\":\"http://h\"}"},
      {"{\"enabled\":true,\"secret\":\"0123456789abcdef0123456789abcdef\",\"url\":\"https://h\"}"},
      {"{\"enabled\":\"yes\",\"bbs\":\"B\",\"secret\":\"0123456789abcdef0123456789abcdef\",\"url\":\"https://h\"}"},
      {"{\"enabled\":true,\"bbs\":\"B\",\"secret\":\"0123456789abcdef0123456789abcdef\",\"url\":\"https://h\"}x"},
  };
  for (const Case &c : cases) {
    std::string dir = ChatTestGameDir("x", "x", "x");
    ASSERT_FALSE(dir.empty());
    // Mode "wb" empties any chat.json already in the directory, so only the case's text is read.
    FILE *pFile = fopen("chat.json", "wb");
    ASSERT_NE(pFile, nullptr);
    fputs(c.text, pFile);
    fclose(pFile);
    qfen_chat_start("P", nullptr, "hollox");
    EXPECT_FALSE(qfen_chat_enabled()) << c.text;
    // Stop is called even though the start left chat off, so it has to cope with having no worker.
    qfen_chat_stop();
  }
}

}  // namespace
