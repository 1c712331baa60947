/*
** The caller pages the SysOp. A door on this process's socket session calls od_page while the
** test plays the caller on the other end of the line and, from a thread of its own, the SysOp at
** the local window (its chat command and its keys, queued as the window queues them). What the
** caller sees, the want-chat mark the window shows, and the door log's lines are checked.
*/
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ODFrame.h"
#include "ODKrnl.h"
#include "doorkit.h"
#include "kitsession.h"
#include "testnet.h"
#include "testwait.h"

namespace {

std::string logPath;

class SessionEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_EQ(TestKitStartSocketSession(), 1);
    logPath = TestKitTempDir() + "/page.log";
    ASSERT_LT(logPath.size(), sizeof od_control.log_file_name);
    snprintf(od_control.log_file_name, sizeof od_control.log_file_name, "%s", logPath.c_str());
    ASSERT_EQ(od_log_open(), 1);
  }
};
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

const char szPrompt[] =
    "\r\nWhy would you like to chat with the system operator? (Enter alone cancels)\r\n> ";
const char szRinging[] = "\r\nPaging the system operator";
const char szNoAnswer[] = "\r\nThe system operator is not available right now.\r\n\r\n";

/* What the caller was sent: at least nBytes (the door's output comes in several writes), then
** whatever follows at once. */
std::string ReadCaller(size_t nBytes) {
  std::string seen = TestSocketReadExactly(TestKitPeer(), nBytes, 5000);
  return seen + TestKitRead();
}

/* The door log's event texts after the time stamps, one per line. */
std::string LogTexts(void) {
  std::string log = TestKitReadText(logPath), texts;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.rfind(">", 0) == 0 && line.size() > 12) texts += line.substr(12) + "\n";
    at = end + 1;
  }
  return texts;
}

class Page : public ::testing::Test {
protected:
  void SetUp() override {
    od_control.user_wants_chat = 0;
    TestKitDiscard();
    logBefore = LogTexts();
  }
  /* What the log gained during the test. */
  std::string NewLogTexts(void) { return LogTexts().substr(logBefore.size()); }
  std::string logBefore;
};

TEST_F(Page, WithoutAnAnswerTheWantChatMarkStays) {
  od_control.page_seconds = 2;
  ASSERT_TRUE(TestSocketSendText(TestKitPeer(), "Stuck on the bridge\r"));
  od_page();
  std::string want = std::string(szPrompt) + "Stuck on the bridge\r\n" + szRinging + ".." + szNoAnswer;
  EXPECT_EQ(ReadCaller(want.size()), want);
  EXPECT_EQ(od_control.user_wants_chat, 1);
  tODKrnlUIState shown;
  ODKrnlGetUIState(&shown);
  EXPECT_EQ(shown.bUserWantsChat, 1);
  EXPECT_STREQ(shown.szChatReason, "Stuck on the bridge");
  char szStatus[160];
  ODFrameFormatStatusUser(&shown, shown.szChatReason, szStatus, sizeof szStatus);
  EXPECT_NE(std::string(szStatus).find(" (Reason for chat: \"Stuck on the bridge\")"), std::string::npos)
      << szStatus;
  EXPECT_EQ(NewLogTexts(), "User paging system operator\nReason for chat: Stuck on the bridge\n");
}

TEST_F(Page, EnterAloneCancelsThePage) {
  ASSERT_TRUE(TestSocketSendText(TestKitPeer(), "\r"));
  od_page();
  std::string want = std::string(szPrompt) + "\r\n";
  EXPECT_EQ(ReadCaller(want.size()), want);
  EXPECT_EQ(od_control.user_wants_chat, 0);
  EXPECT_EQ(NewLogTexts(), "");
}

/*
** The SysOp answers while the page rings: chat mode runs inside od_page, the caller and the SysOp
** type, Escape on the local keyboard ends it, and the page is over without the no-answer text.
*/
TEST_F(Page, SysopAnswersWithChatInsideThePage) {
  od_control.page_seconds = 60;
  ASSERT_TRUE(TestSocketSendText(TestKitPeer(), "Quest bug\r"));
  std::string seen;
  std::atomic<int> nStep{0};
  std::thread sysop([&] {
    tTestSocket peer = TestKitPeer();
    auto waitFor = [&](const std::string &want) {
      return TestPollUntil([&] { return seen.find(want) != std::string::npos; }, 10000,
                           [&] {
                             seen += TestSocketRead(peer, 50, 10);
                             return true;
                           });
    };
    if (!waitFor(szRinging)) return;
    nStep = 1;
    ODKrnlRequestChatToggle();
    if (!waitFor("chat mode to talk with you:\r\n\r\n")) return;
    nStep = 2;
    TestSocketSendText(peer, "hi");
    if (!waitFor("hi")) return;
    ODFrameLocalKey(0, 'o');
    ODFrameLocalKey(0, 'k');
    ODFrameLocalKey(0, 27);
    if (!waitFor("\r\nChat mode ended.\r\n\r\n")) return;
    nStep = 3;
  });
  od_page();
  sysop.join();
  seen += TestKitRead();
  EXPECT_EQ(nStep.load(), 3) << seen;
  EXPECT_EQ(od_control.user_wants_chat, 0);
  EXPECT_EQ(od_control.sysop_chat_active, 0);
  EXPECT_NE(seen.find("hi"), std::string::npos);
  EXPECT_NE(seen.find("ok"), std::string::npos);
  EXPECT_EQ(seen.find(szNoAnswer), std::string::npos) << seen;
  EXPECT_EQ(NewLogTexts(),
            "User paging system operator\nReason for chat: Quest bug\nEntering sysop chat mode\n"
            "Terminating sysop chat mode\n");
}

} // namespace
