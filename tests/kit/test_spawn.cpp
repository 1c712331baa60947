/*
** Child programs started by a door: the exit code comes back, the child gets its arguments and
** environment as given, the caller's line reaches it only when the door asks, the caller's screen
** is drawn again afterwards, and the time in the child neither trips the idle limit nor goes
** uncounted. The child is this test program again (spawnprobe.h); the door side uses only the
** kit's public calls, the test reads the caller's end of a real socket.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ODInQue.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODSpawn.h"
#include "ODSync.h"
#include "childproc.h"
#include "doorkit.h"
#include "kitsession.h"
#include "spawnprobe.h"

namespace {

[[maybe_unused]] const int nProbe = SpawnProbeDispatch();

class SessionEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_EQ(TestKitStartSocketSession(), 1); }
};
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

std::string SelfPath(void) {
  char szSelf[4096];
  ChildProcSelfPath(szSelf, sizeof szSelf);
  return szSelf;
}

/* Orders the probe for the next spawn through the door's own environment, which the child inherits. */
std::string OrderProbe(tSpawnProbeOrder order) {
  static int nReport = 0;
  std::string dir = TestKitTempDir();
  order.reportPath = dir + "/report-" + std::to_string(++nReport) + ".txt";
  TestKitSetEnv(SPAWN_PROBE_VARIABLE, SpawnProbeValue(order).c_str());
  return order.reportPath;
}

std::vector<std::string> Lines(std::initializer_list<std::string> lines) { return lines; }

TEST(Spawn, ArgumentsExitCodeAndTheLineOnlyWhenAsked) {
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  uintptr_t hLine = od_control.com_open_handle;
  ASSERT_NE(hLine, 0u);
  const struct {
    const char *why;
    int nMode;
    int nExitCode;
    const char *pszLineState;
  } cases[] = {
      {"line kept from the child", OD_SPAWN_WAIT, 7, "line closed"},
      {"line passed on when asked", OD_SPAWN_WAIT | OD_SPAWN_KEEP_LINE, 0, "line open"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    tSpawnProbeOrder order;
    order.hLine = hLine;
    order.nExitCode = c.nExitCode;
    std::string report = OrderProbe(order);
    const char *apszArgs[] = {self.c_str(), "two words", "a \"quoted\" word", "back\\slash\\", "", nullptr};
    EXPECT_EQ(od_spawnvpe(c.nMode, self.c_str(), apszArgs, nullptr), c.nExitCode);
    EXPECT_EQ(SpawnProbeReport(report), Lines({c.pszLineState, "arg two words", "arg a \"quoted\" word",
                                               "arg back\\slash\\", "arg ", "mark (none)"}));
  }
  TestKitDiscard();
}

TEST(Spawn, CommandLineIsSplitLikeTheDoorsOwn) {
  const std::string self = SelfPath();
  std::string report = OrderProbe(tSpawnProbeOrder{});
  std::string command = "\"" + self + "\" alpha \"b c\" d\\\"e";
  EXPECT_EQ(od_spawn(command.c_str()), 1);
  EXPECT_EQ(SpawnProbeReport(report),
            Lines({"line closed", "arg alpha", "arg b c", "arg d\"e", "mark (none)"}));
  TestKitDiscard();
}

TEST(Spawn, GivenEnvironmentReplacesTheDoors) {
  const std::string self = SelfPath();
  tSpawnProbeOrder order;
  order.nExitCode = 3;
  std::string report = OrderProbe(order);
  std::vector<std::string> env = SpawnProbeEnvironment();
  env.push_back(std::string(SPAWN_PROBE_MARK_VARIABLE) + "=given");
  std::vector<const char *> apszEnv;
  for (const std::string &entry : env) apszEnv.push_back(entry.c_str());
  apszEnv.push_back(nullptr);
  EXPECT_EQ(od_spawnvpe(OD_SPAWN_WAIT, self.c_str(), nullptr, apszEnv.data()), 3);
  EXPECT_EQ(SpawnProbeReport(report), Lines({"line closed", "mark given"}));
  TestKitDiscard();
}

TEST(Spawn, RefusalsAndFailures) {
  TestKitSetEnv(SPAWN_PROBE_VARIABLE, nullptr);
  const struct {
    const char *why;
    int (*pfCall)(void);
    int nFailure;
    int nError;
  } cases[] = {
      {"no path", [] { return od_spawnvpe(OD_SPAWN_WAIT, nullptr, nullptr, nullptr); }, -1, ERR_PARAMETER},
      {"empty path", [] { return od_spawnvpe(OD_SPAWN_WAIT, "", nullptr, nullptr); }, -1, ERR_PARAMETER},
      {"a mode that does not wait", [] { return od_spawnvpe(1, "anything", nullptr, nullptr); }, -1,
       ERR_PARAMETER},
      {"no such program",
       [] { return od_spawnvpe(OD_SPAWN_WAIT, "hollox-no-such-program-here", nullptr, nullptr); }, -1,
       ERR_GENERALFAILURE},
      {"no command line", [] { return od_spawn(nullptr); }, 0, ERR_PARAMETER},
      {"an empty command line", [] { return od_spawn("  "); }, 0, ERR_PARAMETER},
      {"a command line naming no program", [] { return od_spawn("hollox-no-such-program-here x"); }, 0,
       ERR_GENERALFAILURE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    od_control.error_code = ERR_NONE;
    EXPECT_EQ(c.pfCall(), c.nFailure);
    EXPECT_EQ(od_control.error_code, c.nError);
    EXPECT_EQ(eODLifecycleState, kODLifecycleRunning);
  }
  TestKitDiscard();
}

/* Every cell goes to the caller again after the child, so whatever the child drew is covered. */
TEST(Spawn, CallersScreenIsDrawnAgainAfterTheChild) {
  const std::string self = SelfPath();
  TestKitSetTerminal(kTestAnsi);
  od_clr_scr();
  od_set_cursor(5, 10);
  od_set_color(D_YELLOW, D_BLUE);
  od_disp_str("SAVED SCREEN");
  od_set_cursor(7, 3);
  TestKitDiscard();
  std::string report = OrderProbe(tSpawnProbeOrder{});
  ASSERT_EQ(od_spawnvpe(OD_SPAWN_WAIT, self.c_str(), nullptr, nullptr), 0);
  std::string after = TestKitRead();
  size_t nText = after.find("SAVED SCREEN");
  ASSERT_NE(nText, std::string::npos) << after;
  /* Then the cursor goes back where the door left it. */
  size_t nCursor = after.rfind("\x1b[7;3H");
  EXPECT_TRUE(nCursor != std::string::npos && nCursor > nText) << after;
  int nRow = 0, nColumn = 0;
  od_get_cursor(&nRow, &nColumn);
  EXPECT_EQ(nRow, 7);
  EXPECT_EQ(nColumn, 3);
}

/*
** A child that runs past the idle limit: the kernel pass after it keeps the caller on, and the
** minute that fell due meanwhile is taken off.
*/
TEST(Spawn, TimeInTheChildCountsButIsNotIdleTime) {
  const std::string self = SelfPath();
  od_control.inactivity_seconds = 2;
  od_control.user_time_left = 30;
  time_t nBefore = ODInQueueGetLastActivity(hODInputQueue);
  nNextTimeDeductTime = time(nullptr) + 1;
  tSpawnProbeOrder order;
  order.nSleepMs = 3100;
  OrderProbe(order);
  ASSERT_EQ(od_spawnvpe(OD_SPAWN_WAIT, self.c_str(), nullptr, nullptr), 0);
  EXPECT_GT(ODInQueueGetLastActivity(hODInputQueue), nBefore);
  od_kernel(); /* with the old idle time this pass would end the process with level 4 */
  EXPECT_EQ(eODLifecycleState, kODLifecycleRunning);
  EXPECT_EQ(od_control.user_time_left, 29);
  od_control.inactivity_seconds = 0;
  TestKitDiscard();
}

/* The Windows child's command line splits back into the same arguments with the kit's own rules. */
TEST(Spawn, JoinedArgumentsSplitBackUnchanged) {
  const std::vector<std::vector<std::string>> vectors = {
      {"prog"},
      {"C:\\Program Files\\door.exe", "a b", ""},
      {"p", "say \"hi\"", "trail\\", "\\\\server\\share", "mid\\\"dle", "tab\there"},
  };
  for (const auto &args : vectors) {
    std::vector<const char *> apsz;
    for (const std::string &a : args) apsz.push_back(a.c_str());
    apsz.push_back(nullptr);
    char szLine[512];
    ASSERT_GT(ODSpawnJoinArguments(apsz.data(), szLine, sizeof szLine), 0u);
    int nCount = 0;
    char **papszSplit = od_split_cmd_line(szLine, &nCount);
    ASSERT_NE(papszSplit, nullptr) << szLine;
    std::vector<std::string> back(papszSplit + 1, papszSplit + nCount);
    od_free_split_cmd_line(papszSplit);
    EXPECT_EQ(back, args) << szLine;
  }
  const char *apszLong[] = {"a-rather-long-argument", nullptr};
  char szShort[8];
  EXPECT_EQ(ODSpawnJoinArguments(apszLong, szShort, sizeof szShort), 0u);
}

} // namespace
