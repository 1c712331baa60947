// Requests against the shared test Score Hub: what arrives there, the reply buffer rule, statuses,
// redirects, time-outs, and signatures the hub's own check accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "chat_request.h"
#include "chat_sha.h"
#include "hubclient.h"
#include "hubtest.h"

using std::chrono::steady_clock;

// The shared hub's origin, read once from the file the test fixture names.
static std::string hub_url(void) {
  static std::string url;
  if (url.empty()) {
    const char *file = getenv("HOLLOX_TEST_HUB_URL_FILE");
    char text[256];
    if (file && hx_read(file, text, sizeof text)) {
      url = text;
      while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    }
  }
  return url;
}

class SharedHub : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(hub_url().empty()) << "no shared test hub (HOLLOX_TEST_HUB_URL_FILE)"; }
  std::string at(const std::string &path) const { return hub_url() + path; }

  // The value of one member of the last reply.
  std::string member(const char *name) const {
    char out[4096];
    return hx_json_get(reply, name, out, sizeof out) ? out : "<missing>";
  }

  char reply[70000];
  uint32_t status = 0;
};

// A sync-like build with short time-outs and a failure record.
static const HxProfile quick_profile = {"Hollox/1.5.0 native Win32", 1000, 1000, 1000, 1000, 0, 1};

TEST_F(SharedHub, EchoShowsTheHeadersAndBodyEachBuildSends) {
  static const char signature[] = "a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1";
  const char *body = R"({"game":"hollox","bbs":"Echo \"BBS\"","score":5})";
  const struct {
    const HxProfile *profile;
    const char *method;
    const char *method_text, *body, *signature, *agent;
  } cases[] = {
      {&hx_sync_profile, "POST", "POST", body, signature, "Hollox/1.5.0 native Win32"},
      {&hx_sync_profile, "GET", "GET", nullptr, nullptr, "Hollox/1.5.0 native Win32"},
      {&hx_setup_profile, "POST", "POST", body, nullptr, "Hollox/1.5.0 native Win32"},
      {&hx_chat_profile, "POST", "POST", body, signature, "Q-Fen Shared Lobby/1.0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.agent << " " << c.method_text);
    ASSERT_EQ(hx_request_with(c.profile, at("/_test/echo?game=hollox&mode=daily").c_str(), c.method, c.body,
                              c.signature, reply, sizeof reply, &status), 1);
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(member("method"), c.method_text);
    EXPECT_EQ(member("path"), "/_test/echo?game=hollox&mode=daily");
    EXPECT_EQ(member("user_agent"), c.agent);
    EXPECT_EQ(member("content_type"), "application/json");  // on a GET too
    EXPECT_EQ(member("signature"), c.signature ? c.signature : "null");
    // The matcher undoes the echo's escaping of the body's own backslashes and quotes.
    EXPECT_EQ(member("body"), c.body ? c.body : "");
    EXPECT_EQ(member("body_length"), std::to_string(c.body ? strlen(c.body) : 0));
    char sent[65];
    ASSERT_TRUE(hx_hash(c.body ? c.body : "", c.body ? strlen(c.body) : 0, nullptr, 0, sent));
    EXPECT_EQ(member("body_sha256"), sent);
    // Nothing is asked of the hub beyond what the request says.
    EXPECT_EQ(std::string(reply).find("\"Expect\""), std::string::npos) << reply;
  }
  // The chat build's own entry point is a signed POST.
  ASSERT_EQ(hx_request(at("/_test/echo").c_str(), body, signature, reply, sizeof reply, &status), 1);
  EXPECT_EQ(member("method"), "POST");
  EXPECT_EQ(member("user_agent"), "Q-Fen Shared Lobby/1.0");
  EXPECT_EQ(member("signature"), signature);
}

TEST_F(SharedHub, LargeBodiesArriveWhole) {
  for (size_t n : {1000u, 30000u}) {
    std::string body = "{\"text\":\"" + std::string(n, 'a') + "\"}";
    ASSERT_EQ(hx_request(at("/_test/echo").c_str(), "POST", body.c_str(), nullptr, reply, sizeof reply, &status), 1);
    EXPECT_EQ(member("body_length"), std::to_string(body.size()));
    char sent[65];
    ASSERT_TRUE(hx_hash(body.data(), body.size(), nullptr, 0, sent));
    EXPECT_EQ(member("body_sha256"), sent);
  }
}

TEST_F(SharedHub, ReplyMustLeaveRoomForItsTerminator) {
  for (size_t n : {0u, 1u, 100u, 2047u, 20000u, 65535u}) {
    SCOPED_TRACE(testing::Message() << n << "-byte body");
    std::string url = at("/_test/size/" + std::to_string(n));
    memset(reply, '#', sizeof reply);
    ASSERT_EQ(hx_request(url.c_str(), "GET", nullptr, nullptr, reply, n + 1, &status), 1);
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(strlen(reply), n);
    EXPECT_EQ(std::string(reply).find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(reply[n + 1], '#');
    if (n == 0) continue;
    status = 0;
    memset(reply, '#', sizeof reply);
    EXPECT_EQ(hx_request(url.c_str(), "GET", nullptr, nullptr, reply, n, &status), 0);
    // The status was known before the body turned out too long; the failure has no stage.
    EXPECT_EQ(status, 200u);
    EXPECT_STREQ(hx_last_stage, "none");
    EXPECT_EQ(hx_last_error, 0u);
    EXPECT_EQ(reply[n], '#');
  }
}

TEST_F(SharedHub, AnyCompleteReplyIsAResultWhateverItsStatus) {
  for (uint32_t code : {500u, 401u, 404u, 201u, 299u}) {
    std::string url = at("/_test/status/" + std::to_string(code));
    ASSERT_EQ(hx_request(url.c_str(), "POST", "{}", nullptr, reply, sizeof reply, &status), 1) << code;
    EXPECT_EQ(status, code);
    EXPECT_EQ(member("status"), std::to_string(code));
  }
}

TEST_F(SharedHub, ChatBuildDoesNotFollowRedirectsTheOthersDo) {
  ASSERT_EQ(hx_request(at("/_test/redirect").c_str(), "{}", nullptr, reply, sizeof reply, &status), 1);
  EXPECT_EQ(status, 302u);
  EXPECT_STREQ(reply, "");
  // HOLLOX-SYNC's GET follows it (Wine's WinHTTP cannot follow a redirected POST, so GET it is).
  ASSERT_EQ(hx_request(at("/_test/redirect").c_str(), "GET", nullptr, nullptr, reply, sizeof reply, &status), 1);
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(member("path"), "/_test/echo");
}

TEST_F(SharedHub, ChatTimeOutEndsASlowReplyAfterAboutTwoSeconds) {
  // A reply inside the time-out arrives.
  ASSERT_EQ(hx_request(at("/_test/slow/500").c_str(), "{}", nullptr, reply, sizeof reply, &status), 1);
  EXPECT_EQ(member("slept_ms"), "500");
  if (!hub_receive_times_out()) GTEST_SKIP() << "this platform's HTTPS library waits for a slow reply";
  steady_clock::time_point start = steady_clock::now();
  EXPECT_EQ(hx_request(at("/_test/slow/4000").c_str(), "{}", nullptr, reply, sizeof reply, &status), 0);
  double seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
  EXPECT_GT(seconds, 1.8);
  EXPECT_LT(seconds, 3.2);
  EXPECT_EQ(status, 0u);
}

TEST_F(SharedHub, SlowReplyIsRecordedAsTheReceiveStep) {
  if (!hub_receive_times_out()) GTEST_SKIP() << "this platform's HTTPS library waits for a slow reply";
  EXPECT_EQ(hx_request_with(&quick_profile, at("/_test/slow/2500").c_str(), "POST", "{}", nullptr, reply,
                            sizeof reply, &status), 0);
  EXPECT_STREQ(hx_last_stage, "WinHttpReceiveResponse");
  EXPECT_EQ(hx_last_error, hub_timeout_error());
}

// A hub that sends one byte a second keeps every single time-out alive; the request still ends
// once its four time-outs added up (4 s here) are spent, whether the headers or the body trickle.
TEST_F(SharedHub, TricklingReplyEndsWhenTheWholeBudgetIsSpent) {
  struct {
    const char *path;
    const char *stage;
  } cases[] = {{"/_test/trickle/body", "WinHttpReadData"}, {"/_test/trickle", "WinHttpReceiveResponse"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    steady_clock::time_point start = steady_clock::now();
    EXPECT_EQ(hx_request_with(&quick_profile, at(c.path).c_str(), "POST", "{}", nullptr, reply, sizeof reply,
                              &status), 0);
    double seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
    // Wine's WinHTTP restarts its header wait at every byte, so the trickled header block (91
    // bytes, a second each) comes in whole before the request fails; it must still fail there,
    // as timed out, and not go on to read the 600-byte body at the same pace.
    bool whole_header_block = !hub_receive_times_out() && strcmp(c.stage, "WinHttpReceiveResponse") == 0;
    EXPECT_LT(seconds, whole_header_block ? 150.0 : 8.0);
    if (!hub_receive_times_out() && strcmp(c.stage, "WinHttpReadData") == 0) {
      // Wine's WinHTTP may give up in the wait for data rather than in the read, with the socket's
      // own time-out code: either is the body's receive running out of budget.
      EXPECT_TRUE(strcmp(hx_last_stage, "WinHttpQueryDataAvailable") == 0 || strcmp(hx_last_stage, c.stage) == 0)
          << hx_last_stage;
      EXPECT_TRUE(hx_last_error == hub_timeout_error() || hx_last_error == 10060u) << hx_last_error;
      continue;
    }
    EXPECT_STREQ(hx_last_stage, c.stage);
    EXPECT_EQ(hx_last_error, hub_timeout_error());
  }
}

// A fresh BBS name per run, so parallel runs against the shared hub never meet.
static std::string unique_bbs(void) {
  std::random_device seed;
  std::mt19937_64 rng(seed() ^ (uint64_t)steady_clock::now().time_since_epoch().count());
  return "hx-test-" + std::to_string(rng() % 1000000000000ull);
}

TEST_F(SharedHub, BothSignaturesPassTheHubsCheckAndABadOneIsRefused) {
  std::string bbs = unique_bbs();
  std::string secret = "k3y-For-Hub-Tests-0123456789abcdefGHIJKLmnopqr";  // 46 printable characters
  std::string reg = "{\"bbs\":\"" + bbs + "\",\"secret\":\"" + secret + "\"}";
  ASSERT_EQ(hx_request(at("/_test/register").c_str(), "POST", reg.c_str(), nullptr, reply, sizeof reply,
                       &status), 1);
  ASSERT_EQ(status, 200u) << reply;
  char event_id[65];
  ASSERT_TRUE(hx_hash(bbs.data(), bbs.size(), nullptr, 0, event_id));
  std::string body = "{\"game\":\"hollox\",\"bbs\":\"" + bbs +
                     "\",\"player\":\"Ann\",\"mode\":\"daily\",\"score\":1200,\"timestamp\":1760000000,"
                     "\"event_id\":\"" + event_id + "\"}";
  char sync_signature[65], chat_signature[65];
  ASSERT_TRUE(hx_hash(body.data(), body.size(), secret.data(), secret.size(), sync_signature));
  chat_hmac_hex(secret.data(), secret.size(), body.data(), body.size(), chat_signature);
  ASSERT_STREQ(sync_signature, chat_signature);

  ASSERT_EQ(hx_request(at("/v1/score").c_str(), "POST", body.c_str(), sync_signature, reply, sizeof reply,
                       &status), 1);
  EXPECT_EQ(status, 200u) << reply;
  EXPECT_NE(std::string(reply).find("\"ok\":true"), std::string::npos) << reply;

  std::string bad = sync_signature;
  bad[10] = bad[10] == '0' ? '1' : '0';
  ASSERT_EQ(hx_request(at("/v1/score").c_str(), "POST", body.c_str(), bad.c_str(), reply, sizeof reply,
                       &status), 1);
  EXPECT_EQ(status, 401u) << reply;
  ASSERT_EQ(hx_request(at("/v1/score").c_str(), "POST", body.c_str(), nullptr, reply, sizeof reply, &status), 1);
  EXPECT_EQ(status, 401u) << reply;
  // A body changed by one byte no longer matches its signature.
  std::string changed = body;
  changed.replace(changed.find("1200"), 4, "1201");
  ASSERT_EQ(hx_request(at("/v1/score").c_str(), "POST", changed.c_str(), sync_signature, reply, sizeof reply,
                       &status), 1);
  EXPECT_EQ(status, 401u) << reply;
}
