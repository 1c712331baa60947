/*
** The kernel pass: the minute countdown and its warnings, the inactivity warning and limit, SysOp
** requests queued from another thread, chat mode and the Enter trace. Each scenario starts and ends
** a session of its own, so each runs in a child process.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ODKit.h"
#include "ODKrnl.h"
#include "ODSync.h"
#include "doorkit.h"
#include "kitsession.h"
#include "testwait.h"

/* A failed start ends the process with 6, so a child that passed says so with a code of its own. */
static const int kChildPassed = 42;

static size_t CountOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

/* One minute goes by at the next pass. */
static void TickOneMinute(void) {
  nNextTimeDeductTime = time(nullptr);
  od_kernel();
}

static void MinuteWarningsScenario(void) {
  Require(TestKitStartSocketSession(), 90);
  od_control.user_time_left = 4;
  for (int nLeft = 3; nLeft >= 1; --nLeft) {
    TickOneMinute();
    std::string seen = TestKitRead();
    std::string want = "\r\nWARNING: You only have " + std::to_string(nLeft) +
                       " minute(s) remaining for this session.\r\n\r\n";
    Require(seen == want, 10 + nLeft);
    Require(od_control.user_time_left == nLeft, 20 + nLeft);
  }
  TickOneMinute();
  exit(91); /* the fourth minute must have ended the process */
}

TEST(KernelDeathTest, LastThreeMinutesWarnThenTimeUpEndsWithLevelThree) {
  EXPECT_EXIT(MinuteWarningsScenario(), ::testing::ExitedWithCode(3), "");
}

static void TimeUpMessageScenario(void) {
  Require(TestKitStartSocketSession(), 90);
  od_control.no_exit = 1;
  od_control.user_time_left = 1;
  TickOneMinute();
  std::string seen = TestKitRead();
  Require(seen == "\r\nSorry, you have used up all of your time for this session.\r\n\r\n", 1);
  Require(btExitReason == 3 && nODPendingExitErrorLevel == 3 && !bODPendingExitTermCall, 2);
  Require(eODLifecycleState == kODLifecycleEnded, 3);
  exit(kChildPassed);
}

TEST(KernelDeathTest, TimeUpShowsItsMessageAndDoesNotHangUp) {
  EXPECT_EXIT(TimeUpMessageScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

static void InactivityScenario(void) {
  Require(TestKitStartSocketSession(), 90);
  od_control.no_exit = 1;
  od_control.inactivity_seconds = 2;
  od_control.inactivity_warning_seconds = 1;
  ODInQueueResetLastActivity(hODInputQueue);
  const std::string warning =
      "\r\nWARNING: Inactivity timeout in 10 seconds, press a key now to remain online.\r\n\r\n";
  const std::string timeout = "\r\nMaximum user inactivity time has elapsed, please call again.\r\n\r\n";
  std::string seen;
  int bKeySent = 0;
  auto start = std::chrono::steady_clock::now();
  while (eODLifecycleState == kODLifecycleRunning &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
    od_kernel();
    seen += TestSocketRead(TestKitPeer(), 100, 5);
    if (!bKeySent && CountOf(seen, warning) == 1) {
      /* A key ends the idle period: the warning may come again later. */
      TestSocketSendText(TestKitPeer(), "k");
      bKeySent = 1;
    }
  }
  seen += TestSocketRead(TestKitPeer(), 100, 5);
  Require(bKeySent, 1);
  Require(CountOf(seen, warning) == 2, 2);
  Require(seen.size() >= timeout.size() && seen.compare(seen.size() - timeout.size(), timeout.size(), timeout) == 0, 3);
  Require(btExitReason == 4 && nODPendingExitErrorLevel == 4 && bODPendingExitTermCall, 4);
  Require(TestSocketPeerClosed(TestKitPeer(), 2000), 5);
  exit(kChildPassed);
}

TEST(KernelDeathTest, InactivityWarnsOncePerIdlePeriodThenHangsUpWithLevelFour) {
  EXPECT_EXIT(InactivityScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* Requests come from another thread, as the local window's do. */
static void OnAnotherThread(void (*pfRequest)(void)) {
  std::thread window(pfRequest);
  window.join();
}

static void TimeAdjustmentScenario(void) {
  Require(TestKitStartSocketSession(), 90);
  od_control.user_time_left = 30;
  OnAnotherThread([] {
    ODKrnlRequestTimeAdjustment(5);
    ODKrnlRequestTimeAdjustment(5);
  });
  tODKrnlUIState state;
  ODKrnlGetUIState(&state);
  Require(od_control.user_time_left == 30, 1); /* nothing happens before the main thread acts */
  od_kernel();
  Require(od_control.user_time_left == 40, 2);
  od_control.user_time_left = 1438;
  OnAnotherThread([] { ODKrnlRequestTimeAdjustment(5); });
  od_kernel();
  Require(od_control.user_time_left == 1440, 3);
  od_control.disable_flags |= DIS_TIMEOUT; /* so that no time left does not end the session */
  OnAnotherThread([] { ODKrnlRequestTimeAdjustment(-2000); });
  od_kernel();
  Require(od_control.user_time_left == 0, 4);
  ODKrnlGetUIState(&state);
  Require(state.nUserTimeLeft == 0, 5);
  exit(kChildPassed);
}

TEST(KernelDeathTest, TimeAdjustmentsAddUpAndStayWithinADay) {
  EXPECT_EXIT(TimeAdjustmentScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

static void KeyboardOffScenario(void) {
  Require(TestKitStartSocketSession(), 90);
  od_kernel(); /* the window's snapshot is current */
  OnAnotherThread(ODKrnlRequestKeyboardToggle);
  tODKrnlUIState state;
  ODKrnlGetUIState(&state);
  Require(state.bRemoteKeyboardOn == 0, 1); /* the window sees the request at once */
  od_kernel();
  Require(od_control.remote_keyboard_on == 0, 2);
  TestSocketSendText(TestKitPeer(), "abc");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  od_kernel();
  Require(!od_key_pending(), 3);
  OnAnotherThread(ODKrnlRequestKeyboardToggle);
  od_kernel();
  TestSocketSendText(TestKitPeer(), "d");
  Require(od_get_key(1) == 'd', 4);
  exit(kChildPassed);
}

TEST(KernelDeathTest, CallerKeyboardOffThrowsTheCallersBytesAway) {
  EXPECT_EXIT(KeyboardOffScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

static void LockoutScenario(void) {
  Require(TestKitStartSocketSession(), 90);
  od_control.no_exit = 1;
  od_control.user_security = 50;
  OnAnotherThread(ODKrnlRequestLockout);
  od_kernel();
  Require(od_control.user_security == 0, 1);
  Require(eODLifecycleState == kODLifecycleEnded, 2);
  Require(btExitReason == 2 && nODPendingExitErrorLevel == 2 && bODPendingExitTermCall, 3);
  Require(TestSocketPeerClosed(TestKitPeer(), 2000), 4);
  exit(kChildPassed);
}

TEST(KernelDeathTest, LockoutClearsSecurityAndHangsUpWithLevelTwo) {
  EXPECT_EXIT(LockoutScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

static void ChatScenario(void) {
  Require(TestKitStartSocketSession(), 90);
  od_control.user_time_left = 30;
  TestKitDiscard();
  /* The caller types; then the SysOp presses Escape on the local keyboard. */
  std::thread sysop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    nNextTimeDeductTime = time(nullptr) - 1; /* a minute falls due during the chat */
    TestSocketSendText(TestKitPeer(), "hi");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tODInputEvent escape = {EVENT_CHARACTER, 0, 27};
    ODInQueueAddEvent(hODInputQueue, &escape);
  });
  OnAnotherThread(ODKrnlRequestChatToggle);
  od_kernel();
  sysop.join();
  std::string seen = TestKitRead();
  Require(bChatted == 1 && od_control.sysop_chat_active == 0, 1);
  Require(seen.find("\r\nThe system operator has placed you in chat mode to talk with you:\r\n\r\n") !=
              std::string::npos, 2);
  Require(seen.find("\x1b[37mhi") != std::string::npos, 3); /* caller's colour 15 */
  Require(seen.find("\r\nChat mode ended.\r\n\r\n") != std::string::npos, 4);
  Require(od_control.user_time_left == 30, 5);
  exit(kChildPassed);
}

TEST(KernelDeathTest, ChatShowsTheCallersKeysAndTakesNoMinutes) {
  EXPECT_EXIT(ChatScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* A session in a fresh directory, with the Enter trace switched by the SysOp's variable. */
static void StartTracedSession(const char *pszSwitch) {
  std::string dir = TestKitTempDir();
  Require(!dir.empty(), 88);
  std::filesystem::current_path(dir);
  Require(TestKitSetEnv("HOLLOX_KEY_TRACE", pszSwitch) == 1, 89);
  Require(TestKitStartSocketSession(), 90);
}

static std::string TraceFileText(void) {
  std::ifstream trace("hollox-raw-enter.log", std::ios::binary);
  std::stringstream content;
  content << trace.rdbuf();
  return content.str();
}

static void TraceScenario(void) {
  StartTracedSession("1");
  TestSocketSendText(TestKitPeer(), "a\r\nb\r");
  std::string keys;
  for (int i = 0; i < 4; ++i) keys += od_get_key(1);
  Require(keys == "a\rb\r", 1); /* the line feed is dropped by od_get_key */
  Require(TraceFileText() == "raw incoming key=13\\nraw incoming key=10\\nraw incoming key=13\\n", 2);
  exit(kChildPassed);
}

TEST(KernelDeathTest, EveryEnterByteIsTraced) {
  EXPECT_EXIT(TraceScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* Without the switch (or with another value) nothing is written; with it the file stops growing
** at its limit however many Enters arrive. */
static void TraceOffAndBoundedScenario(const char *pszSwitch, bool bOn) {
  StartTracedSession(pszSwitch);
  const std::string chunk(500, '\r');
  const int nChunks = 20; /* 10000 records, about 200 KB untrimmed */
  int nRead = 0;
  for (int i = 0; i < nChunks; ++i) {
    TestSocketSendText(TestKitPeer(), chunk);
    for (size_t k = 0; k < chunk.size(); ++k) nRead += od_get_key(1) == '\r';
  }
  Require(nRead == (int)chunk.size() * nChunks, 1);
  std::error_code ec;
  bool bExists = std::filesystem::exists("hollox-raw-enter.log", ec);
  if (!bOn) {
    Require(!bExists, 2);
    exit(kChildPassed);
  }
  uintmax_t nSize = std::filesystem::file_size("hollox-raw-enter.log", ec);
  Require(!ec && nSize >= 60 * 1024 && nSize <= 64 * 1024 + 32, 3);
  exit(kChildPassed);
}

TEST(KernelDeathTest, EnterTraceIsOffUnlessAskedForAndBoundedWhenOn) {
  EXPECT_EXIT(TraceOffAndBoundedScenario(nullptr, false), ::testing::ExitedWithCode(kChildPassed), "");
  EXPECT_EXIT(TraceOffAndBoundedScenario("yes", false), ::testing::ExitedWithCode(kChildPassed), "");
  EXPECT_EXIT(TraceOffAndBoundedScenario("1", true), ::testing::ExitedWithCode(kChildPassed), "");
}

/* A burst bigger than a small input queue: the keys the queue cannot take wait in the socket and
** all arrive, in order. */
static void BurstIntoSmallQueueScenario(void) {
  od_control.input_queue_size = 3;
  Require(TestKitStartSocketSession(), 90);
  TestSocketSendText(TestKitPeer(), "0123456789");
  std::this_thread::sleep_for(std::chrono::milliseconds(200)); /* the whole burst is waiting */
  std::string keys;
  for (int i = 0; i < 10; ++i) {
    char chKey = od_get_key(1);
    Require(chKey != 0, 10 + i);
    keys += chKey;
  }
  Require(keys == "0123456789", 1);
  exit(kChildPassed);
}

TEST(KernelDeathTest, KeysBeyondAFullQueueWaitInTheConnection) {
  EXPECT_EXIT(BurstIntoSmallQueueScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

