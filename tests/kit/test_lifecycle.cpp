/*
** The session lifecycle and the API guard: automatic start, refusals once the session ends, the
** deferred exit of a nested od_exit, and the exit codes that end the process.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ODSync.h"
#include "doorkit.h"
#include "kitsession.h"

/* Each scenario ends a session, so each runs in a child process of its own. */
/* A failed start ends the process with 6, so a child that passed says so with a code of its own. */
static const int kChildPassed = 42;
#define EXPECT_CHILD_PASSES(scenario) \
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(kChildPassed), "")

/* Exit code 0 only when every listed condition held, else the number of the first that failed. */
static void ExitWithChecks(std::initializer_list<bool> checks) {
  int n = 1;
  for (bool b : checks) {
    if (!b) exit(n);
    ++n;
  }
  exit(kChildPassed);
}

static void OutputBeforeInitStartsTheSessionScenario(void) {
  tTestSocket door, peer;
  if (!TestSocketPairOpen(&door, &peer) || !TestKitPrepareSocketDropFile(door)) exit(90);
  od_disp_str("hello");
  std::string seen = TestSocketRead(peer, 500, 20);
  ExitWithChecks({bODInitialized == 1, eODLifecycleState == kODLifecycleRunning,
                  seen == "hello", strcmp(od_control.program_name, "DoorKit") == 0});
}

TEST(LifecycleDeathTest, OutputBeforeInitStartsTheSession) { EXPECT_CHILD_PASSES(OutputBeforeInitStartsTheSessionScenario); }

static void EndedSessionRefusesEveryCallScenario(void) {
  if (!TestKitStartSocketSession()) exit(90);
  od_control.no_exit = 1;
  od_exit(0, 0);
  bool bEnded = eODLifecycleState == kODLifecycleEnded && !bODInitialized;
  od_control.error_code = 0;
  bool bControlNull = od_control_get() == nullptr && od_control.error_code == ERR_GENERALFAILURE;
  od_control.error_code = 0;
  od_disp_str("x");
  bool bDispRefused = od_control.error_code == ERR_GENERALFAILURE;
  od_control.error_code = 0;
  bool bNoKey = od_get_key(0) == 0 && od_control.error_code == ERR_GENERALFAILURE;
  od_control.error_code = 0;
  bool bNoCarrier = od_carrier() == 0 && od_control.error_code == ERR_GENERALFAILURE;
  od_control.error_code = 0;
  od_exit(3, 0);
  bool bExitRefused = od_control.error_code == ERR_GENERALFAILURE;
  bool bLineClosed = TestSocketPeerClosed(TestKitPeer(), 1000) == 1;
  ExitWithChecks({bEnded, bControlNull, bDispRefused, bNoKey, bNoCarrier, bExitRefused,
                  bLineClosed});
}

TEST(LifecycleDeathTest, EndedSessionRefusesEveryCall) { EXPECT_CHILD_PASSES(EndedSessionRefusesEveryCallScenario); }

/* The kernel hook runs inside a kit call: an exit asked for there waits for the outermost call. */
static int nStateSeenInsideHook = -1;
static void ExitFromInsideAKitCall(void) {
  od_control.kernel_hook = nullptr;
  od_exit(0, 0);
  nStateSeenInsideHook = eODLifecycleState;
}

static void NestedExitWaitsForTheOutermostCallScenario(void) {
  if (!TestKitStartSocketSession()) exit(90);
  od_control.no_exit = 1;
  od_control.kernel_hook = ExitFromInsideAKitCall;
  od_kernel();
  ExitWithChecks({nStateSeenInsideHook == kODLifecycleExitPending,
                  eODLifecycleState == kODLifecycleEnded, nAPILevel == 0, bSyncActive == 0});
}

TEST(LifecycleDeathTest, NestedExitWaitsForTheOutermostCall) { EXPECT_CHILD_PASSES(NestedExitWaitsForTheOutermostCallScenario); }

static void ExitEndsTheProcessWithTheErrorLevelScenario(void) {
  if (!TestKitStartSocketSession()) exit(90);
  od_exit(7, 0);
  exit(91);
}

TEST(LifecycleDeathTest, ExitEndsTheProcessWithTheErrorLevel) {
  EXPECT_EXIT(ExitEndsTheProcessWithTheErrorLevelScenario(), ::testing::ExitedWithCode(7), "");
}

static void CarrierLossWhileWaitingForAKeyEndsWithLevelOneScenario(void) {
  if (!TestKitStartSocketSession()) exit(90);
  TestSocketClose(TestKitPeer());
  od_get_key(1);
  exit(91);
}

TEST(LifecycleDeathTest, CarrierLossWhileWaitingForAKeyEndsWithLevelOne) {
  EXPECT_EXIT(CarrierLossWhileWaitingForAKeyEndsWithLevelOneScenario(), ::testing::ExitedWithCode(1), "");
}

/* With no_exit the kernel's shutdown frees the input queue under the waiting od_get_key. */
static void CarrierLossWithNoExitReturnsFromTheWaitScenario(void) {
  if (!TestKitStartSocketSession()) exit(90);
  od_control.no_exit = 1;
  TestSocketClose(TestKitPeer());
  char chKey = od_get_key(1);
  bool bEnded = eODLifecycleState == kODLifecycleEnded;
  od_control.error_code = 0;
  bool bNoCarrier = od_carrier() == 0;
  od_control.error_code = 0;
  od_exit(0, 0);
  ExitWithChecks({chKey == 0, bEnded, bNoCarrier, od_control.error_code == ERR_GENERALFAILURE,
                  nODPendingExitErrorLevel == 1});
}

TEST(LifecycleDeathTest, CarrierLossWithNoExitReturnsFromTheWait) {
  EXPECT_CHILD_PASSES(CarrierLossWithNoExitReturnsFromTheWaitScenario);
}

static void HangUpClosesTheLineScenario(void) {
  if (!TestKitStartSocketSession()) exit(90);
  od_control.no_exit = 1;
  od_disp_str("bye");
  od_exit(2, 1);
  std::string seen = TestSocketRead(TestKitPeer(), 500, 20);
  bool bClosed = TestSocketPeerClosed(TestKitPeer(), 2000) == 1;
  ExitWithChecks({seen == "bye", bClosed, eODLifecycleState == kODLifecycleEnded});
}

TEST(LifecycleDeathTest, HangUpClosesTheLine) { EXPECT_CHILD_PASSES(HangUpClosesTheLineScenario); }

static void MissingConnectionFactsEndStartUpWithAMessageScenario(void) {
  od_control.remote_bps = 0;
  od_control.force_local = 0;
  od_init();
  exit(91);
}

TEST(LifecycleDeathTest, MissingConnectionFactsEndStartUpWithAMessage) {
  EXPECT_EXIT(MissingConnectionFactsEndStartUpWithAMessageScenario(), ::testing::ExitedWithCode(6), "Unable to read door information \\(drop\\) file\\.");
}

TEST(ApiGuardTest, ReleaseAndCheckpointOutsideASession) {
  /* No session: the checkpoint only reports that nothing is running. */
  EXPECT_EQ(ODSyncAPICheckpoint(), 0);
  ASSERT_EQ(ODSyncSessionInitialize(), 0);
  ODSyncAPIEntry();
  ODSyncAPIEntry();
  EXPECT_EQ(nAPILevel, 2);
  EXPECT_EQ(ODSyncAPIIsNested(), 1);
  int nSaved = ODSyncAPIRelease();
  EXPECT_EQ(nSaved, 2);
  EXPECT_EQ(nAPILevel, 0);
  EXPECT_EQ(ODSyncAPIIsNested(), 0);
  ODSyncAPIReacquire(nSaved);
  ODSyncAPIExit();
  EXPECT_EQ(nAPILevel, 1);
  ODSyncAPIExit();
  EXPECT_EQ(nAPILevel, 0);
  ODSyncAPIExit(); /* an unmatched exit is harmless */
  EXPECT_EQ(nAPILevel, 0);
  ODSyncSessionShutdown();
  EXPECT_EQ(bSyncActive, 0);
}
