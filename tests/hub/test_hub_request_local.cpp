// Request rules that need no hub: what is refused before any connection is made, a refused
// connection, and a peer that never answers. A loopback listener shows whether a connection came.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "hubclient.h"
#include "hubtest.h"
#include "testnet.h"

using std::chrono::steady_clock;

static const char kSignature[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A sync-like build with a failure record and one-second time-outs, so stalls end quickly.
static const HxProfile quick_profile = {"Hollox/1.5.0 native Win32", 1000, 1000, 1000, 1000, 0, 1};

class Listener : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TestListenOpen(&listener, &port)); }
  void TearDown() override { TestSocketClose(listener); }
  std::string url(const std::string &rest) const { return "https://127.0.0.1:" + std::to_string(port) + rest; }

  // Whether a client connected within ms; the connection is dropped at once.
  bool connected(int ms) {
    tTestSocket s;
    if (!TestListenAccept(listener, ms, &s)) return false;
    TestSocketClose(s);
    return true;
  }

  // Runs a sync-profile request; 1 when it was refused before any connection was tried.
  int refused_offline(const std::string &target, const char *signature) {
    char reply[64];
    uint32_t status = 77;
    int result = hx_request_with(&quick_profile, target.c_str(), "POST", "{}", signature, reply, sizeof reply,
                                 &status);
    EXPECT_EQ(status, 0u);
    EXPECT_STREQ(hx_last_stage, "none");
    EXPECT_EQ(hx_last_error, 0u);
    return result == 0 && !connected(300);
  }

  // Starts the request on a thread and reports whether it reached the listener (then drops it).
  bool reaches_listener(const std::string &target, const char *signature) {
    int result = -1;
    std::thread client([&] {
      char reply[64];
      uint32_t status = 0;
      result = hx_request_with(&quick_profile, target.c_str(), "POST", "{}", signature, reply, sizeof reply,
                               &status);
    });
    bool came = connected(5000);
    client.join();
    EXPECT_EQ(result, 0);  // the listener speaks no TLS
    return came;
  }

  tTestSocket listener = 0;
  int port = 0;
};

TEST_F(Listener, OnlyHttpsUrlsAreTried) {
  std::string hostport = "127.0.0.1:" + std::to_string(port);
  const std::string refused[] = {
      "http://" + hostport + "/v1/score", "ftp://" + hostport + "/", hostport + "/v1/score",
      "https:/" + hostport + "/", "", "//" + hostport + "/",
  };
  for (const std::string &u : refused) EXPECT_TRUE(refused_offline(u, nullptr)) << u;
  // The controls: the scheme is matched without regard to case, and a proper URL does connect.
  EXPECT_TRUE(reaches_listener("HTTPS://" + hostport + "/v1/score", nullptr));
  EXPECT_TRUE(reaches_listener(url("/v1/score"), nullptr));
}

TEST_F(Listener, SignatureMustBe64PrintableCharacters) {
  std::string sig(kSignature);
  const std::string refused[] = {
      sig.substr(0, 63), sig + "0", "", sig.substr(0, 62) + "\r\n", sig.substr(0, 32) + " " + sig.substr(33),
  };
  for (const std::string &s : refused) EXPECT_TRUE(refused_offline(url("/v1/score"), s.c_str())) << s.size();
  EXPECT_TRUE(reaches_listener(url("/v1/score"), kSignature));
}

TEST_F(Listener, UrlPartsAreLimitedInUtf16Units) {
  std::string e_acute = "\xc3\xa9";        // 2 bytes, 1 unit
  std::string clef = "\xf0\x9d\x84\x9e";   // 4 bytes, 2 units
  struct { std::string rest; bool fits; } cases[] = {
      {"/" + std::string(1022, 'p'), true},
      {"/" + std::string(1023, 'p'), false},
      {"/q?" + std::string(510, 'q'), true},
      {"/q?" + std::string(511, 'q'), false},
      {"/q?" + std::string(508, 'q') + "#f", true},
      {"/q?" + std::string(509, 'q') + "#f", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rest.size() << " bytes after the port");
    if (c.fits) EXPECT_TRUE(reaches_listener(url(c.rest), nullptr));
    else EXPECT_TRUE(refused_offline(url(c.rest), nullptr));
  }
  // Counting is in UTF-16 units, not bytes: 1023 units of two-byte characters is too long, 1022 fit
  // the path count; four-byte characters count twice.
  std::string wide_path = "/";
  for (int i = 0; i < 1022; i++) wide_path += e_acute;
  EXPECT_TRUE(refused_offline(url(wide_path + "x"), nullptr));
  std::string clefs = "/";
  for (int i = 0; i < 511; i++) clefs += clef;
  EXPECT_TRUE(refused_offline(url(clefs + "x"), nullptr));
  // Text that is not UTF-8 never converts.
  EXPECT_TRUE(refused_offline(url("/bad\xff"), nullptr));
  EXPECT_TRUE(refused_offline(url("/overlong\xc0\xaf"), nullptr));
  // A host name of 256 characters does not fit its buffer.
  EXPECT_TRUE(refused_offline("https://" + std::string(256, 'h') + "/", nullptr));
}

TEST_F(Listener, ReplyBufferWithoutRoomIsRefused) {
  char reply[1];
  uint32_t status = 0;
  EXPECT_EQ(hx_request_with(&quick_profile, url("/").c_str(), "GET", nullptr, nullptr, reply, 0, &status), 0);
  EXPECT_FALSE(connected(300));
}

TEST_F(Listener, SilentPeerFailsAtTheSendStepWithinTheTimeOut) {
  // The listener accepts but never answers the TLS handshake.
  std::thread client;
  int result = -1;
  steady_clock::time_point start = steady_clock::now(), end;
  client = std::thread([&] {
    char reply[64];
    uint32_t status = 0;
    result = hx_request_with(&quick_profile, url("/").c_str(), "POST", "{}", nullptr, reply, sizeof reply, &status);
    end = steady_clock::now();
  });
  tTestSocket held;
  bool came = TestListenAccept(listener, 5000, &held);
  if (came) {
    // Swallow the client's handshake until it gives up, or go away after 6 s, so a client that never
    // times out still ends.
    char sink[512];
    while (steady_clock::now() - start < std::chrono::seconds(6))
      if (TestSocketWaitReadable(held, 50) && TestSocketReceive(held, sink, sizeof sink) <= 0) break;
    TestSocketClose(held);
  }
  client.join();
  ASSERT_TRUE(came);
  EXPECT_EQ(result, 0);
  double seconds = std::chrono::duration<double>(end - start).count();
  if (hub_handshake_times_out()) {
    EXPECT_GT(seconds, 0.7);
    EXPECT_LT(seconds, 3.5);
  }
  EXPECT_STREQ(hx_last_stage, "WinHttpSendRequest");
  EXPECT_NE(hx_last_error, 0u);
}

TEST(RefusedConnection, RecordedAsTheSendStepBySyncAndNotAtAllByChat) {
  tTestSocket l;
  int port = 0;
  ASSERT_TRUE(TestListenOpen(&l, &port));
  TestSocketClose(l);  // now nothing listens there
  std::string u = "https://127.0.0.1:" + std::to_string(port) + "/v1/score";
  char reply[64];
  uint32_t status = 99;
  EXPECT_EQ(hx_request(u.c_str(), "POST", "{}", kSignature, reply, sizeof reply, &status), 0);
  EXPECT_EQ(status, 0u);
  EXPECT_STREQ(hx_last_stage, "WinHttpSendRequest");
  EXPECT_EQ(hx_last_error, hub_refused_error());
  // The chat build keeps no record: whatever was there stays.
  hx_last_stage = "left alone";
  hx_last_error = 1234;
  EXPECT_EQ(hx_request_with(&hx_chat_profile, u.c_str(), "POST", "{}", kSignature, reply, sizeof reply, &status), 0);
  EXPECT_STREQ(hx_last_stage, "left alone");
  EXPECT_EQ(hx_last_error, 1234u);
  // A new recording request starts from "none" again, even when it fails before the network.
  EXPECT_EQ(hx_request("http://127.0.0.1/", "GET", nullptr, nullptr, reply, sizeof reply, &status), 0);
  EXPECT_STREQ(hx_last_stage, "none");
  EXPECT_EQ(hx_last_error, 0u);
}
