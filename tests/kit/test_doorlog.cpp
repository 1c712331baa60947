/*
** The door log: the event line's two layouts, the block a visit writes, the standard messages, the
** exit line for each way out, and log_disabled. The exits that end the process (a normal od_exit,
** a carrier loss found by the kernel) run in child processes; the rest on this process's session.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "ODInQue.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODLog.h"
#include "childproc.h"
#include "doorkit.h"
#include "kitsession.h"
#include "testnet.h"

namespace fs = std::filesystem;

namespace {

/* The text of the last line of a log, without its time stamp. */
std::string LastText(const std::string &log) {
  std::string body = log;
  if (!body.empty() && body.back() == '\n') body.pop_back();
  std::string line = body.substr(body.rfind('\n') + 1);
  return line.size() > 12 ? line.substr(12) : line; /* "> hh:mm:ss  " */
}

/* How many visit blocks the log holds. */
int Blocks(const std::string &log) {
  int n = 0;
  for (size_t at = 0; (at = log.find("\n----------  ", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(DoorLogLine, HoursBelowTenMoveTheColonsOneColumnIn) {
  struct {
    int hour, minute, second;
    const char *expected;
  } cases[] = {
      {9, 5, 7, ">  9:05:07  Event\n"},
      {14, 5, 7, "> 14:05:07  Event\n"},
      {0, 0, 0, ">  0:00:00  Event\n"},
      {10, 59, 59, "> 10:59:59  Event\n"},
  };
  for (auto &c : cases) {
    struct tm Time = {};
    Time.tm_hour = c.hour;
    Time.tm_min = c.minute;
    Time.tm_sec = c.second;
    char szLine[64];
    ODLogFormatEvent(&Time, "Event", szLine, sizeof szLine);
    EXPECT_STREQ(szLine, c.expected);
  }
}

/* The header and event lines of a block, as patterns (the clock moves on while the test runs). */
const char kHeader[] = "\n----------  (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-3][0-9] "
                       "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9][0-9], Log Test\n";
const char kTime[] = "> [ 1-2][0-9]:[0-5][0-9]:[0-5][0-9]  ";

TEST(DoorLogSession, ABlockPerOpeningWithTheStandardMessagesAndExitLines) {
  std::string dir = TestKitTempDir();
  ASSERT_FALSE(dir.empty());
  std::string path = (fs::path(dir) / "door.log").string();
  strcpy(od_control.program_name, "Log Test");
  od_control.no_exit = 1;
  ASSERT_EQ(TestKitStartLocalSession(), 1);
  EXPECT_EQ(TestKitReadText(path), "(missing)") << "closed until opened";
  strcpy(od_control.log_file_name, path.c_str());
  strcpy(od_control.user_name, "John Doe");

  ASSERT_EQ(od_log_open(), 1);
  ASSERT_NE(pfLogWrite, nullptr);
  ASSERT_NE(pfLogClose, nullptr);
  EXPECT_EQ(od_log_open(), 1) << "already open";
  EXPECT_EQ(od_log_write("Something happened"), 1);
  EXPECT_EQ(ODLogWriteStandardMsg(9), 1);
  strcpy(szODLogChatReason, std::string(75, 'r').c_str());
  EXPECT_EQ(ODLogWriteStandardMsg(8), 1);
  EXPECT_EQ(ODLogWriteStandardMsg(12), 0) << "not a standard message";
  btExitReason = 0;
  EXPECT_EQ(ODLogClose(0), 1);
  EXPECT_EQ(pfLogWrite, nullptr);
  EXPECT_EQ(pfLogClose, nullptr);

  std::string reason = "Reason for chat: " + std::string(75, 'r');
  std::string expected = std::string(kHeader) + kTime + "John Doe entering door\n" + kTime +
                         "Something happened\n" + kTime + "Entering sysop chat mode\n" + kTime +
                         "User paging system operator\n" + kTime + reason.substr(0, 67) + "\n" +
                         kTime + "Exiting door with errorlevel 0\n";
  std::string log = TestKitReadText(path);
  EXPECT_TRUE(std::regex_match(log, std::regex(expected))) << log;

  /* od_log_write opens a new block on first use; the kernel's reason wins over the error level. */
  EXPECT_EQ(od_log_write("Second visit"), 1);
  btExitReason = 1;
  EXPECT_EQ(ODLogClose(1), 1);
  log = TestKitReadText(path);
  EXPECT_EQ(LastText(log), "Carrier lost, exiting door");
  EXPECT_EQ(Blocks(log), 2);

  struct {
    int reason;
    const char *text;
  } reasons[] = {
      {2, "System operator terminating call, exiting door"},
      {3, "User's time limit expired, exiting door"},
      {4, "User keyboard inactivity time limit exceeded, exiting door"},
      {5, "System operator returning user to BBS, exiting door"},
      {6, "Exiting door with errorlevel 7"}, /* not a kernel reason */
  };
  for (auto &r : reasons) {
    ASSERT_EQ(od_log_open(), 1);
    btExitReason = (uint8_t)r.reason;
    EXPECT_EQ(ODLogClose(7), 1);
    EXPECT_EQ(LastText(TestKitReadText(path)), r.text);
  }

  /* SysOp chat mode writes its start and end while the log is open (Escape on the local keyboard
  ** ends it). */
  ASSERT_EQ(od_log_open(), 1);
  tODInputEvent Escape = {EVENT_CHARACTER, 0, 27};
  ASSERT_EQ(ODInQueueAddEvent(hODInputQueue, &Escape), kODQSuccess);
  ODKrnlChatMode();
  log = TestKitReadText(path);
  size_t nStart = log.rfind("Entering sysop chat mode\n");
  ASSERT_NE(nStart, std::string::npos);
  EXPECT_GT(nStart, log.rfind("entering door"));
  EXPECT_EQ(LastText(log), "Terminating sysop chat mode");
  btExitReason = 0;
  EXPECT_EQ(ODLogClose(0), 1);

  /* An exit text that does not fit the work text gives error 5 and no line. */
  std::string huge = std::string(1100, 'x') + "%d";
  const char *pszSaved = od_control.log_texts[5];
  od_control.log_texts[5] = huge.c_str();
  ASSERT_EQ(od_log_open(), 1);
  btExitReason = 0;
  od_control.error_code = 0;
  ODLogClose(0);
  EXPECT_EQ(od_control.error_code, ERR_LIMIT);
  EXPECT_EQ(LastText(TestKitReadText(path)), "John Doe entering door");
  od_control.log_texts[5] = pszSaved;

  /* log_disabled: every call succeeds and the file stays as it is. */
  std::string before = TestKitReadText(path);
  od_control.log_disabled = 1;
  EXPECT_EQ(od_log_open(), 1);
  EXPECT_EQ(od_log_write("Not written"), 1);
  EXPECT_EQ(ODLogWriteStandardMsg(6), 1);
  EXPECT_EQ(pfLogClose, nullptr);
  EXPECT_EQ(TestKitReadText(path), before);
  od_control.log_disabled = 0;

  /* A log that cannot be opened: 0, and the hooks stay empty. */
  strcpy(od_control.log_file_name, (fs::path(dir) / "no-such-dir" / "door.log").string().c_str());
  EXPECT_EQ(od_log_write("x"), 0);
  EXPECT_EQ(pfLogWrite, nullptr);
  od_exit(0, 0);
}

/* ---- exits that end the process ---- */

const char kChildEnv[] = "HOLLOX_DOORLOG_CHILD";

/* "path|how": a socket session with the log open, ended by od_exit(0) or by a carrier loss. */
int RunExitChild(const char *value) {
  std::string text = value;
  size_t bar = text.find('|');
  if (bar == std::string::npos) return 20;
  std::string path = text.substr(0, bar), how = text.substr(bar + 1);
  if (!TestKitStartSocketSession()) return 21;
  strcpy(od_control.log_file_name, path.c_str());
  if (od_log_open() != 1) return 22;
  if (how == "exit") od_exit(0, 0);
  TestSocketClose(TestKitPeer());
  for (int i = 0; i < 1000; ++i) od_get_key(1); /* the kernel sees the carrier go and exits */
  return 23;
}

[[maybe_unused]] const int nChild = ChildProcDispatch(kChildEnv, RunExitChild);

TEST(DoorLogExit, NormalExitAndCarrierLossEndTheBlock) {
  struct {
    const char *how;
    int exitCode;
    const char *lastText;
  } cases[] = {
      {"exit", 0, "Exiting door with errorlevel 0"},
      {"carrier", 1, "Carrier lost, exiting door"},
  };
  for (auto &c : cases) {
    std::string dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    std::string path = (fs::path(dir) / "door.log").string();
    tChildProc child{};
    ASSERT_EQ(ChildProcStartSelf(kChildEnv, (path + "|" + c.how).c_str(), &child), 1);
    EXPECT_EQ(ChildProcWait(&child, 240000), c.exitCode) << c.how;
    std::string log = TestKitReadText(path);
    EXPECT_NE(log.find("Test Caller entering door\n"), std::string::npos) << log;
    EXPECT_EQ(LastText(log), c.lastText) << c.how;
  }
}

} // namespace
