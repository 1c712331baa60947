/*
** What the boundaries of public calls keep in step on a socket session: the local window follows
** the caller's screen after every output call (also when only the cursor moved, and after the local
** window's cursor was moved by other work), SysOp requests queued by another thread are carried
** out at the next call even when no kernel pass runs, and the window's snapshot follows the control
** block in kernel passes.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "ODKrnl.h"
#include "ODScrn.h"
#include "doorkit.h"
#include "kitsession.h"

namespace {

class SessionEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_EQ(TestKitStartSocketSession(), 1);
    od_control.inactivity_seconds = 0;
    od_control.always_clear = 1;
  }
};
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

/* The local window's cursor, absolute and 1-based, as "column,row". */
std::string LocalCursor(void) {
  tODScrnTextInfo info;
  ODScrnGetTextInfo(&info);
  return std::to_string(info.nLeft + info.nCursorColumn - 1) + "," +
         std::to_string(info.nTop + info.nCursorRow - 1);
}

/* nCount characters of the local window's row nRow (1-based) from column nColumn (1-based). */
std::string LocalText(int nColumn, int nRow, int nCount) {
  std::string text;
  for (int i = 0; i < nCount; ++i) text += (char)(ODScrnCell(nColumn - 1 + i, nRow - 1) & 0xFF);
  return text;
}

class CallBoundary : public ::testing::Test {
protected:
  void SetUp() override {
    od_clr_scr();
    TestKitDiscard();
  }
};

TEST_F(CallBoundary, LocalWindowFollowsEveryOutputCall) {
  struct {
    const char *pszName;
    void (*pfCall)(void);
    const char *pszCursor;
    int nRow;
    const char *pszText; /* at column 1 of nRow */
  } aSteps[] = {
      {"cursor move alone", [] { od_set_cursor(5, 10); }, "10,5", 5, "          "},
      {"text at the cursor", [] { od_disp_str("AB"); }, "12,5", 5, "         AB"},
      {"same place again", [] { od_set_cursor(5, 12); }, "12,5", 5, "         AB"},
      {"cursor to another row", [] { od_set_cursor(7, 1); }, "1,7", 7, "  "},
      {"line end", [] { od_disp_str("CD\r\nE"); }, "2,8", 8, "E"},
      {"clear to line end", [] { od_set_cursor(5, 11); od_clr_line(); }, "11,5", 5, "         A "},
  };
  for (const auto &step : aSteps) {
    step.pfCall();
    EXPECT_EQ(LocalCursor(), step.pszCursor) << step.pszName;
    EXPECT_EQ(LocalText(1, step.nRow, (int)strlen(step.pszText)), step.pszText) << step.pszName;
  }
}

TEST_F(CallBoundary, LocalCursorMovedByOtherWorkReturnsToTheCallersAtTheNextCall) {
  od_set_cursor(3, 4);
  ASSERT_EQ(LocalCursor(), "4,3");
  ODScrnSetCursorPos(20, 20); /* as status work on the local window might leave it */
  ASSERT_EQ(LocalCursor(), "20,20");
  od_set_cursor(3, 4); /* nothing changes on the caller's side */
  EXPECT_EQ(LocalCursor(), "4,3");
}

/* Requests come from another thread, as the local window's do. */
void OnAnotherThread(void (*pfRequest)(void)) {
  std::thread window(pfRequest);
  window.join();
}

TEST_F(CallBoundary, QueuedRequestIsCarriedOutByTheNextCallWithoutAKernelPass) {
  od_kernel(); /* restarts the kernel's timer: the calls below do not run a pass */
  ASSERT_EQ(od_control.remote_keyboard_on, 1);
  OnAnotherThread(ODKrnlRequestKeyboardToggle);
  EXPECT_EQ(od_control.remote_keyboard_on, 1); /* nothing before the main thread acts */
  od_set_attrib(0x07);
  EXPECT_EQ(od_control.remote_keyboard_on, 0);
  tODKrnlUIState shown;
  ODKrnlGetUIState(&shown);
  EXPECT_EQ(shown.bRemoteKeyboardOn, 0);
  OnAnotherThread(ODKrnlRequestKeyboardToggle);
  od_disp_str("x");
  EXPECT_EQ(od_control.remote_keyboard_on, 1);
}

TEST_F(CallBoundary, KernelPassBringsTheWindowSnapshotUpToDate) {
  od_control.user_time_left = 17;
  strcpy(od_control.user_location, "Calenvale Marsh");
  od_disp_str("drawing");
  od_kernel();
  tODKrnlUIState shown;
  ODKrnlGetUIState(&shown);
  EXPECT_EQ(shown.nUserTimeLeft, 17);
  EXPECT_STREQ(shown.szUserLocation, "Calenvale Marsh");
}

} // namespace
