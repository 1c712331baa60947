/*
** ODFrameCmd.cpp - the portable half of the local SysOp window: what each command asks and which
** kernel request it queues, the menu checks, and the texts of the title, time box, status bar and
** About dialog. The window thread calls these; nothing here touches a window.
*/
#include <cstring>

#include "ODFormat.h"
#include "ODFrame.h"
#include "ODFrameRes.h"
#include "ODInQue.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODUtil.h"

static constexpr char szAskHangUp[] = "You are about to disconnect this user. Do you wish to proceed?";
static constexpr char szAskLockout[] = "You are about to lock out this user. Do you wish to proceed?";
static constexpr char szAskExit[] =
    "You are about to terminate this session and return the user to the BBS.\nDo you wish to proceed?";

static constexpr tODFrameCommand aCommands[] = {
    {ID_DOOR_CHAT, kODFrameActChat, 0, nullptr, OD_HELP_CHAT},
    {ID_DOOR_KEYBOARD, kODFrameActKeyboard, 0, nullptr, OD_HELP_KEYBOARD},
    {ID_DOOR_SYSOPNEXT, kODFrameActSysopNext, 0, nullptr, OD_HELP_SYSOPNEXT},
    {ID_DOOR_HANGUP, kODFrameActHangUp, 0, szAskHangUp, OD_HELP_HANGUP},
    {ID_USER_ADD1, kODFrameActTime, 1, nullptr, OD_HELP_ADD1},
    {ID_USER_ADD5, kODFrameActTime, 5, nullptr, OD_HELP_ADD5},
    {ID_USER_SUB1, kODFrameActTime, -1, nullptr, OD_HELP_SUB1},
    {ID_USER_SUB5, kODFrameActTime, -5, nullptr, OD_HELP_SUB5},
    {ID_USER_INACTIVITY, kODFrameActInactivity, 0, nullptr, OD_HELP_INACTIVITY},
    {ID_HELP_ABOUT, kODFrameActAbout, 0, nullptr, OD_HELP_ABOUT},
    {ID_HELP_CONTENTS, kODFrameActHelp, 0, nullptr, nullptr},
    {ID_VIEW_TOOLBAR, kODFrameActToolbar, 0, nullptr, OD_HELP_TOOLBAR},
    {ID_DOOR_EXIT, kODFrameActExit, 0, szAskExit, OD_HELP_EXIT},
    {ID_DOOR_LOCKOUT, kODFrameActLockout, 0, szAskLockout, OD_HELP_LOCKOUT},
    {ID_VIEW_STATUSBAR, kODFrameActStatusBar, 0, nullptr, OD_HELP_STATUSBAR},
    {ID_DOOR_CONFIG, kODFrameActConfigure, 0, nullptr, nullptr},
};

struct tODFrameSysHelp {
  int nCommand;
  const char *pszHelp;
};
static constexpr tODFrameSysHelp aSystemMenuHelp[] = {
    {kODFrameSysSize, "Resizes this window."},
    {kODFrameSysMove, "Moves this window."},
    {kODFrameSysMinimize, "Collapses this window to an icon."},
    {kODFrameSysMaximize, "Expands this window to fill the screen."},
    {kODFrameSysClose, "Closes this window, and returns the user to the BBS."},
    {kODFrameSysRestore, "Restores this window to normal size."},
};

/* Held for 2 seconds the up-down control steps by 5, after 5 seconds by 10. */
const tODFrameAccel aODFrameUpDownAccel[3] = {{0, 1}, {2, 5}, {5, 10}};

const tODFrameCommand *ODFrameFindCommand(int nCommand) {
  for (const tODFrameCommand &command : aCommands)
    if (command.nCommand == nCommand) return &command;
  return nullptr;
}

/* Queues the request of a command; the window itself handles views, dialogs and closing. */
int ODFrameQueueRequest(int nCommand) {
  const tODFrameCommand *pCommand = ODFrameFindCommand(nCommand);
  if (pCommand == nullptr) return 0;
  switch (pCommand->nAction) {
  case kODFrameActChat: ODKrnlRequestChatToggle(); return 1;
  case kODFrameActKeyboard: ODKrnlRequestKeyboardToggle(); return 1;
  case kODFrameActSysopNext: ODKrnlRequestSysopNextToggle(); return 1;
  case kODFrameActInactivity: ODKrnlRequestInactivityToggle(); return 1;
  case kODFrameActTime: ODKrnlRequestTimeAdjustment(pCommand->nMinutes); return 1;
  case kODFrameActHangUp: ODKrnlRequestShutdown(kODReasonHangUp); return 1;
  case kODFrameActLockout: ODKrnlRequestLockout(); return 1;
  default: return 0;
  }
}

void ODFrameWindowDestroyed(int bClosedByKit) {
  if (!bClosedByKit) ODKrnlRequestShutdown(kODReasonReturnToBBS);
}

void ODFrameUpDownChanged(int nDelta) {
  if (nDelta != 0) ODKrnlRequestTimeAdjustment(-nDelta);
}

int ODFrameLocalKey(int bExtended, uint8_t btCode) {
  tODInputEvent aEvents[2] = {{EVENT_CHARACTER, 0, 0}, {EVENT_CHARACTER, 0, btCode}};
  if (bExtended) return ODInQueueAddEvents(hODInputQueue, aEvents, 2);
  return ODInQueueAddEvents(hODInputQueue, &aEvents[1], 1);
}

int ODFrameCommandChecked(int nCommand, const tODKrnlUIState *pState, int bToolbarOn, int bStatusBarOn) {
  switch (nCommand) {
  case ID_VIEW_TOOLBAR: return bToolbarOn != 0;
  case ID_VIEW_STATUSBAR: return bStatusBarOn != 0;
  case ID_USER_INACTIVITY: return !pState->bInactivityDisabled;
  case ID_DOOR_SYSOPNEXT: return pState->bSysopNext != 0;
  case ID_DOOR_KEYBOARD: return !pState->bRemoteKeyboardOn;
  case ID_DOOR_CHAT: return pState->bSysopChatActive != 0;
  default: return 0;
  }
}

void ODFrameFormatTitle(const tODKrnlUIState *pState, char *pszOut, int nSize) {
  if (pState->bUserWantsChat)
    ODFormatBounded(pszOut, (size_t)nSize, "%s - User Wants Chat", pState->szProgramName);
  else
    ODStringCopy(pszOut, pState->szProgramName, (size_t)nSize);
}

void ODFrameFormatTimeBox(const tODKrnlUIState *pState, char *pszOut, int nSize) {
  ODFormatBounded(pszOut, (size_t)nSize, "%d min.", (int)pState->nUserTimeLeft);
}

/* A remote session shows the caller's speed; with no remote speed the session is local. */
void ODFrameFormatStatusUser(const tODKrnlUIState *pState, const char *pszChatReason, char *pszOut,
                             int nSize) {
  int nUsed;
  if (pState->nRemoteBps == 0) {
    nUsed = ODFormatBounded(pszOut, (size_t)nSize, "%s of %s in local mode", pState->szUserName,
                            pState->szUserLocation);
  } else {
    uint32_t nBps = pState->nConnectBps != 0 ? pState->nConnectBps : pState->nRemoteBps;
    nUsed = ODFormatBounded(pszOut, (size_t)nSize, "%s of %s at %ldbps", pState->szUserName,
                            pState->szUserLocation, (long)nBps);
  }
  if (!pState->bUserWantsChat || pszChatReason == nullptr || pszChatReason[0] == '\0') return;
  if (nUsed < 0 || nUsed >= nSize) return;
  ODFormatBounded(pszOut + nUsed, (size_t)(nSize - nUsed), " (Reason for chat: \"%s\")", pszChatReason);
}

void ODFrameFormatStatusNode(const tODKrnlUIState *pState, char *pszOut, int nSize) {
  ODFormatBounded(pszOut, (size_t)nSize, "Node %d", (int)pState->nNodeNumber);
}

const char *ODFrameAboutProgramName(const tODKrnlUIState *pState) {
  return strcmp(pState->szProgramName, "DoorKit") == 0 ? "" : pState->szProgramName;
}

const char *ODFrameMenuHelp(int nCommand, int bSystemMenu) {
  if (bSystemMenu) {
    for (const tODFrameSysHelp &item : aSystemMenuHelp)
      if (item.nCommand == nCommand) return item.pszHelp;
    return nullptr;
  }
  const tODFrameCommand *pCommand = ODFrameFindCommand(nCommand);
  return pCommand != nullptr ? pCommand->pszHelp : nullptr;
}
