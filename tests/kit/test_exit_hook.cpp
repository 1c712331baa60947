/*
** The before-exit hook on every end the kit starts itself: a lost carrier, the time used up, the
** idle limit and the SysOp's hang-up. The hook runs once, before the process ends with the kit's
** own error level, and the kit calls it makes there neither wait for a key nor run the kernel, so
** they can neither hang the end nor change its reason.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ODInQue.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "doorkit.h"
#include "kitsession.h"

namespace {

/* Where the hook notes each run; set by the test before the child is forked. */
std::string hookNotes;

/*
** A hook that does what a careless program might: output, a waiting key read, a kernel pass and
** a carrier test. It notes the exit reason before and after them.
*/
void NoisyHook(void) {
  int nReasonBefore = btExitReason;
  od_disp_str("saving...");
  char chKey = od_get_key(1);
  od_kernel();
  od_carrier();
  FILE *pFile = fopen(hookNotes.c_str(), "a");
  if (pFile == nullptr) return;
  fprintf(pFile, "reason %d key %d reason %d\n", nReasonBefore, chKey, (int)btExitReason);
  fclose(pFile);
}

void StartWithHook(void) {
  if (!TestKitStartSocketSession()) exit(90);
  od_control.before_exit_hook = NoisyHook;
}

void CarrierLost(void) {
  StartWithHook();
  TestSocketClose(TestKitPeer());
  od_get_key(1);
  exit(91);
}

void TimeUsedUp(void) {
  StartWithHook();
  od_control.user_time_left = 1;
  nNextTimeDeductTime = time(nullptr);
  od_kernel();
  exit(91);
}

void SatIdle(void) {
  StartWithHook();
  od_control.inactivity_seconds = 1;
  ODInQueueResetLastActivity(hODInputQueue);
  od_get_key(1);
  exit(91);
}

/* The SysOp hangs up after the line already dropped: a kernel pass in the hook would see the loss. */
void SysopHangUpOnADroppedLine(void) {
  StartWithHook();
  TestSocketClose(TestKitPeer());
  std::thread window([] { ODKrnlRequestShutdown(3); });
  window.join();
  od_kernel();
  exit(91);
}

TEST(ExitHookDeathTest, RunsOnceOnEveryEndTheKitStartsAndKeepsItsReason) {
  const struct {
    const char *why;
    void (*pfScenario)(void);
    int nLevel;
    int nReason;
  } cases[] = {
      {"carrier lost", CarrierLost, 1, 1},
      {"time used up", TimeUsedUp, 3, 3},
      {"inactivity", SatIdle, 4, 4},
      {"SysOp hang-up", SysopHangUpOnADroppedLine, 2, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    /*
    ** Not in a TestKitTempDir, which the ending child removes, and a name the child works out the
    ** same way where it runs the test again from the start (Windows).
    */
    hookNotes = std::filesystem::absolute("hollox-exit-hook-" + std::to_string(c.nLevel) + ".txt").string();
    remove(hookNotes.c_str());
    EXPECT_EXIT(c.pfScenario(), ::testing::ExitedWithCode(c.nLevel), "");
    std::string want = "reason " + std::to_string(c.nReason) + " key 0 reason " + std::to_string(c.nReason) + "\n";
    EXPECT_EQ(TestKitReadText(hookNotes), want);
    remove(hookNotes.c_str());
  }
}

} // namespace
