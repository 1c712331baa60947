/*
** The local SysOp window's portable half: which kernel request each command queues and what it
** does once the main thread carries it out, the confirmation questions, the up-down control's
** time changes, local keys, the menu checks and the texts of the title, time box and status bar.
** Scenarios that run a session run in a child process, since ending a session ends the process.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ODFrame.h"
#include "ODFrameRes.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODSync.h"
#include "doorkit.h"
#include "kitsession.h"
#include "testwait.h"

static const int kChildPassed = 42;

static tODKrnlUIState Snapshot(void) {
  tODKrnlUIState state;
  memset(&state, 0, sizeof state);
  ODKrnlGetUIState(&state);
  return state;
}

/* A running socket session whose exits return instead of ending the process. */
static void StartSession(void) {
  Require(TestKitStartSocketSession(), 90);
  od_control.no_exit = 1;
  od_kernel(); /* the snapshot is current */
}

/* Each toggle command flips its flag in the snapshot at once and in the control block once carried out. */
static void TogglesScenario(void) {
  StartSession();
  struct {
    int nCommand;
    int tODKrnlUIState::*pbSnapshot;
  } aToggles[] = {{ID_DOOR_KEYBOARD, &tODKrnlUIState::bRemoteKeyboardOn},
                  {ID_DOOR_SYSOPNEXT, &tODKrnlUIState::bSysopNext},
                  {ID_USER_INACTIVITY, &tODKrnlUIState::bInactivityDisabled}};
  int nCode = 10;
  for (const auto &toggle : aToggles) {
    int bBefore = Snapshot().*toggle.pbSnapshot;
    Require(ODFrameQueueRequest(toggle.nCommand) == 1, nCode);
    Require((Snapshot().*toggle.pbSnapshot) == !bBefore, nCode + 1);
    nCode += 2;
  }
  Require(od_control.remote_keyboard_on == 1 && od_control.sysop_next == 0 && !od_control.inactivity_disabled, 30);
  od_kernel();
  Require(od_control.remote_keyboard_on == 0, 31);
  Require(od_control.sysop_next == 1, 32);
  Require(od_control.inactivity_disabled == 1, 33);
  Require(eODLifecycleState == kODLifecycleRunning, 34);
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, TogglesFlipTheSnapshotAtOnceAndTheSessionWhenCarriedOut) {
  EXPECT_EXIT(TogglesScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* The four time commands, and the up-down control's negated change, stay within 0 .. 1440. */
static void TimeScenario(void) {
  StartSession();
  struct {
    int nStart;
    int nCommand; /* 0: the up-down control reports nDelta */
    int nDelta;
    int nWant;
  } aCases[] = {
      {30, ID_USER_ADD1, 0, 31},   {30, ID_USER_ADD5, 0, 35},     {30, ID_USER_SUB1, 0, 29},
      {30, ID_USER_SUB5, 0, 25},   {1438, ID_USER_ADD5, 0, 1440}, {1440, ID_USER_ADD1, 0, 1440},
      {3, ID_USER_SUB5, 0, 0},     {0, ID_USER_SUB1, 0, 0},       {30, 0, -1, 31},
      {30, 0, 10, 20},             {1435, 0, -10, 1440},          {4, 0, 5, 0},
  };
  od_control.disable_flags |= DIS_TIMEOUT; /* no time left must not end the session */
  int nCode = 10;
  for (const auto &c : aCases) {
    od_control.user_time_left = (int16_t)c.nStart;
    od_kernel();
    if (c.nCommand != 0)
      Require(ODFrameQueueRequest(c.nCommand) == 1, nCode);
    else
      ODFrameUpDownChanged(c.nDelta);
    Require(Snapshot().nUserTimeLeft == c.nWant, nCode + 1);
    od_kernel();
    Require(od_control.user_time_left == c.nWant, nCode + 2);
    nCode += 3;
  }
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, TimeChangesStayWithinADay) {
  EXPECT_EXIT(TimeScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* Hang-up: error level 2 with the line hung up. */
static void HangUpScenario(void) {
  StartSession();
  Require(ODFrameQueueRequest(ID_DOOR_HANGUP) == 1, 1);
  Require(eODLifecycleState == kODLifecycleRunning, 2); /* only the main thread acts */
  od_kernel();
  Require(eODLifecycleState == kODLifecycleEnded, 3);
  Require(nODPendingExitErrorLevel == 2 && bODPendingExitTermCall, 4);
  Require(TestSocketPeerClosed(TestKitPeer(), 2000), 5);
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, HangUpEndsWithLevelTwoAndHangsUp) {
  EXPECT_EXIT(HangUpScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/*
** A hang-up queued while a kit call runs is carried out as that call returns, and the exit it
** defers (no_exit, inside a call) is carried out too rather than left pending.
*/
static void HangUpDuringACallScenario(void) {
  StartSession();
  od_control.kernel_hook = [] {
    od_control.kernel_hook = nullptr;
    ODFrameQueueRequest(ID_DOOR_HANGUP);
  };
  od_kernel();
  Require(eODLifecycleState == kODLifecycleEnded, 1);
  Require(nODPendingExitErrorLevel == 2 && bODPendingExitTermCall, 2);
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, HangUpQueuedDuringACallEndsTheSessionAsItReturns) {
  EXPECT_EXIT(HangUpDuringACallScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* Lock-out: the caller's security goes to 0, then the same hang-up. */
static void LockoutScenario(void) {
  StartSession();
  od_control.user_security = 100;
  Require(ODFrameQueueRequest(ID_DOOR_LOCKOUT) == 1, 1);
  od_kernel();
  Require(od_control.user_security == 0, 2);
  Require(eODLifecycleState == kODLifecycleEnded, 3);
  Require(nODPendingExitErrorLevel == 2 && bODPendingExitTermCall, 4);
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, LockoutClearsSecurityAndHangsUp) {
  EXPECT_EXIT(LockoutScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/*
** Exit to BBS queues nothing itself: the window closes. Closed by the kit it asks nothing; closed
** by the SysOp it returns the caller to the BBS with level 5, not hanging up.
*/
static void ExitToBBSScenario(void) {
  StartSession();
  Require(ODFrameQueueRequest(ID_DOOR_EXIT) == 0, 1);
  ODFrameWindowDestroyed(1);
  Require(!ODKrnlRequestsPending(), 2);
  ODFrameWindowDestroyed(0);
  Require(ODKrnlRequestsPending(), 3);
  od_kernel();
  Require(eODLifecycleState == kODLifecycleEnded, 4);
  Require(nODPendingExitErrorLevel == 5 && !bODPendingExitTermCall, 5);
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, SysOpClosingTheWindowReturnsTheCallerToTheBBS) {
  EXPECT_EXIT(ExitToBBSScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* Commands the window handles itself queue nothing, and neither does a number that is no command. */
static void NoRequestScenario(void) {
  StartSession();
  const int anCommands[] = {ID_VIEW_TOOLBAR, ID_VIEW_STATUSBAR, ID_HELP_ABOUT, ID_HELP_CONTENTS,
                            ID_DOOR_CONFIG,  ID_DOOR_EXIT,      12345};
  int nCode = 10;
  for (int nCommand : anCommands) {
    Require(ODFrameQueueRequest(nCommand) == 0, nCode);
    Require(!ODKrnlRequestsPending(), nCode + 1);
    nCode += 2;
  }
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, ViewAndDialogCommandsQueueNothing) {
  EXPECT_EXIT(NoRequestScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* Local keys reach the door marked local; an extended key comes as 0 and its scan code. */
static void LocalKeyScenario(void) {
  StartSession();
  Require(ODFrameLocalKey(0, 'x') == 0, 1);
  Require(od_get_key(1) == 'x', 2);
  Require(od_control.from_local_keyboard == 1, 3);
  Require(ODFrameLocalKey(1, OD_KEY_UP) == 0, 4);
  Require(od_get_key(1) == 0, 5);
  Require((uint8_t)od_get_key(1) == OD_KEY_UP, 6);
  TestSocketSendText(TestKitPeer(), "r");
  Require(od_get_key(1) == 'r' && od_control.from_local_keyboard == 0, 7);
  exit(kChildPassed);
}

TEST(FrameCommandDeathTest, LocalKeysReachTheDoorMarkedLocal) {
  EXPECT_EXIT(LocalKeyScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

TEST(FrameCommand, OnlyHangUpLockoutAndExitAskFirst) {
  const int anAll[] = {ID_DOOR_CHAT,  ID_DOOR_KEYBOARD, ID_DOOR_SYSOPNEXT,  ID_DOOR_HANGUP,   ID_USER_ADD1,
                       ID_USER_ADD5,  ID_USER_SUB1,     ID_USER_SUB5,       ID_USER_INACTIVITY, ID_HELP_ABOUT,
                       ID_HELP_CONTENTS, ID_VIEW_TOOLBAR, ID_DOOR_EXIT,     ID_DOOR_LOCKOUT,  ID_VIEW_STATUSBAR,
                       ID_DOOR_CONFIG};
  for (int nCommand : anAll) {
    const tODFrameCommand *pCommand = ODFrameFindCommand(nCommand);
    ASSERT_NE(pCommand, nullptr) << nCommand;
    std::string question = pCommand->pszQuestion != nullptr ? pCommand->pszQuestion : "";
    if (nCommand == ID_DOOR_HANGUP)
      EXPECT_EQ(question, "You are about to disconnect this user. Do you wish to proceed?");
    else if (nCommand == ID_DOOR_LOCKOUT)
      EXPECT_EQ(question, "You are about to lock out this user. Do you wish to proceed?");
    else if (nCommand == ID_DOOR_EXIT)
      EXPECT_EQ(question,
                "You are about to terminate this session and return the user to the BBS.\nDo you wish to proceed?");
    else
      EXPECT_EQ(question, "") << nCommand;
  }
  EXPECT_EQ(ODFrameFindCommand(50004), nullptr);
}

TEST(FrameCommand, MenuHelpForWindowAndSystemCommands) {
  struct {
    int nCommand, bSystem;
    const char *pszWant;
  } aCases[] = {
      {ID_DOOR_CHAT, 0, "Enters or exits chat mode, allowing you to communicate with the remote user."},
      {ID_DOOR_LOCKOUT, 0, "Hangs up the modem, denying any further access to the user (if supported by BBS)."},
      {ID_USER_SUB5, 0, "Decreases the user's time remaining by five minutes."},
      {ID_VIEW_STATUSBAR, 0, "Shows or hides the status bar."},
      {ID_HELP_CONTENTS, 0, nullptr},
      {kODFrameSysClose, 1, "Closes this window, and returns the user to the BBS."},
      {kODFrameSysMinimize, 1, "Collapses this window to an icon."},
      {kODFrameSysRestore, 1, "Restores this window to normal size."},
      {ID_DOOR_CHAT, 1, nullptr},
  };
  for (const auto &c : aCases) {
    const char *pszHelp = ODFrameMenuHelp(c.nCommand, c.bSystem);
    if (c.pszWant == nullptr)
      EXPECT_EQ(pszHelp, nullptr) << c.nCommand;
    else
      EXPECT_STREQ(pszHelp, c.pszWant) << c.nCommand;
  }
}

static tODKrnlUIState State(const char *pszProgram) {
  tODKrnlUIState state;
  memset(&state, 0, sizeof state);
  strcpy(state.szProgramName, pszProgram);
  strcpy(state.szUserName, "Jane Doe");
  strcpy(state.szUserLocation, "Springfield");
  state.nNodeNumber = 3;
  state.nUserTimeLeft = 42;
  state.bRemoteKeyboardOn = 1;
  return state;
}

TEST(FrameTexts, TitleSaysWhenTheCallerWantsToChat) {
  tODKrnlUIState state = State("HOLLOX");
  char szTitle[80];
  ODFrameFormatTitle(&state, szTitle, sizeof szTitle);
  EXPECT_STREQ(szTitle, "HOLLOX");
  state.bUserWantsChat = 1;
  ODFrameFormatTitle(&state, szTitle, sizeof szTitle);
  EXPECT_STREQ(szTitle, "HOLLOX - User Wants Chat");
  char szShort[10];
  ODFrameFormatTitle(&state, szShort, sizeof szShort);
  EXPECT_STREQ(szShort, "HOLLOX - ");
}

TEST(FrameTexts, StatusBarTellsWhoIsOnAndHow) {
  struct {
    uint32_t nRemote, nConnect;
    int bWantsChat;
    const char *pszReason;
    const char *pszWant;
  } aCases[] = {
      {0, 0, 0, nullptr, "Jane Doe of Springfield in local mode"},
      {38400, 0, 0, nullptr, "Jane Doe of Springfield at 38400bps"},
      {115200, 33600, 0, nullptr, "Jane Doe of Springfield at 33600bps"},
      {38400, 0, 1, "lost key", "Jane Doe of Springfield at 38400bps (Reason for chat: \"lost key\")"},
      {38400, 0, 1, "", "Jane Doe of Springfield at 38400bps"},
      {38400, 0, 0, "old reason", "Jane Doe of Springfield at 38400bps"},
  };
  for (const auto &c : aCases) {
    tODKrnlUIState state = State("HOLLOX");
    state.nRemoteBps = c.nRemote;
    state.nConnectBps = c.nConnect;
    state.bUserWantsChat = c.bWantsChat;
    char szText[160];
    ODFrameFormatStatusUser(&state, c.pszReason, szText, sizeof szText);
    EXPECT_STREQ(szText, c.pszWant);
  }
  tODKrnlUIState state = State("HOLLOX");
  char szNode[16];
  ODFrameFormatStatusNode(&state, szNode, sizeof szNode);
  EXPECT_STREQ(szNode, "Node 3");
}

TEST(FrameTexts, TimeBoxAndAboutName) {
  tODKrnlUIState state = State("DoorKit");
  char szTime[16];
  ODFrameFormatTimeBox(&state, szTime, sizeof szTime);
  EXPECT_STREQ(szTime, "42 min.");
  state.nUserTimeLeft = 1440;
  ODFrameFormatTimeBox(&state, szTime, sizeof szTime);
  EXPECT_STREQ(szTime, "1440 min.");
  EXPECT_STREQ(ODFrameAboutProgramName(&state), "");
  tODKrnlUIState game = State("HOLLOX");
  EXPECT_STREQ(ODFrameAboutProgramName(&game), "HOLLOX");
}

TEST(FrameTexts, MenuChecksFollowTheSnapshot) {
  tODKrnlUIState state = State("HOLLOX");
  /* A fresh session: inactivity timer on, keyboard on, no chat, no SysOp next. */
  EXPECT_TRUE(ODFrameCommandChecked(ID_USER_INACTIVITY, &state, 1, 1));
  EXPECT_FALSE(ODFrameCommandChecked(ID_DOOR_KEYBOARD, &state, 1, 1));
  EXPECT_FALSE(ODFrameCommandChecked(ID_DOOR_CHAT, &state, 1, 1));
  EXPECT_FALSE(ODFrameCommandChecked(ID_DOOR_SYSOPNEXT, &state, 1, 1));
  state.bInactivityDisabled = 1;
  state.bRemoteKeyboardOn = 0;
  state.bSysopChatActive = 1;
  state.bSysopNext = 1;
  EXPECT_FALSE(ODFrameCommandChecked(ID_USER_INACTIVITY, &state, 1, 1));
  EXPECT_TRUE(ODFrameCommandChecked(ID_DOOR_KEYBOARD, &state, 1, 1));
  EXPECT_TRUE(ODFrameCommandChecked(ID_DOOR_CHAT, &state, 1, 1));
  EXPECT_TRUE(ODFrameCommandChecked(ID_DOOR_SYSOPNEXT, &state, 1, 1));
  EXPECT_TRUE(ODFrameCommandChecked(ID_VIEW_TOOLBAR, &state, 1, 0));
  EXPECT_FALSE(ODFrameCommandChecked(ID_VIEW_STATUSBAR, &state, 1, 0));
  EXPECT_FALSE(ODFrameCommandChecked(ID_VIEW_TOOLBAR, &state, 0, 1));
  EXPECT_FALSE(ODFrameCommandChecked(ID_DOOR_HANGUP, &state, 1, 1));
}

/* The window's settings store: a missing value comes back as 1 and is created; values round-trip. */
TEST(FrameSettings, RoundTripAndMissingValuesDefaultToShown) {
  if (!ODFrameSettingsAvailable()) {
    uint32_t nValue = 7;
    EXPECT_EQ(ODFrameReadSetting("ToolBarOn", &nValue), 0);
    EXPECT_EQ(nValue, 7u);
    GTEST_SKIP() << "this build keeps no window settings";
  }
  /* A name of the test's own, so that windows of tests running meanwhile see no change. */
  for (uint32_t nValue : {0u, 1u, 0u}) {
    ASSERT_EQ(ODFrameWriteSetting("HolloxTestRoundTrip", nValue), 1);
    uint32_t nRead = 99;
    ASSERT_EQ(ODFrameReadSetting("HolloxTestRoundTrip", &nRead), 1);
    EXPECT_EQ(nRead, nValue);
  }
  /* A name not written before (new on every run): read as 1. */
  std::string missing = "HolloxTestMissing" + std::to_string((long long)time(nullptr));
  uint32_t nMissing = 99;
  ASSERT_EQ(ODFrameReadSetting(missing.c_str(), &nMissing), 1);
  EXPECT_EQ(nMissing, 1u);
}
