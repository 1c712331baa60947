/*
** ODFrame.h - the SysOp's local window of a Windows GUI door.
**
** The window runs in a thread of its own. It never touches the session: SysOp actions become
** kernel requests (ODKrnl.h) and what it shows comes from the kernel's UI state snapshot and the
** local window's text buffer (ODScrn.h). Local keys go into the input queue marked local.
**
** The Linux build has no local window: a local session started from a terminal shows the local
** screen in that terminal (ODFrameTerm.h); any other session runs as if silent. The portable part
** (what each command does, the texts shown) is shared.
*/
#ifndef ODFRAME_H
#define ODFRAME_H

#include <cstdint>

#include "ODKrnl.h"

/* ODFrameStart results. */
enum { kODFrameFailed = 0, kODFrameStarted = 1, kODFrameCancelled = 2 };

/*
** Starts the window thread and waits until the window is up. With bNamePrompt set (a local
** session) the local-mode name dialog is shown first, prefilled with pszName; on success pszName
** (nNameSize bytes) holds the typed name. kODFrameCancelled when the SysOp cancelled that dialog.
*/
int ODFrameStart(int bNamePrompt, char *pszName, int nNameSize);
/* Closes the window and waits for its thread to end. Safe when no window runs. */
void ODFrameShutdown(void);
/* 1 while the window is up (never on Linux, which has none). */
int ODFrameIsShown(void);
/* Asks the window to close without waiting (an exit that is carried out later). */
void ODFrameRequestShutdown(void);
/* The kernel's notice that the snapshot or the queue changed; the window re-reads the snapshot. */
void ODFrameControlStateChanged(void);
/* Shows pszText in the message dialog until ODFrameCloseMessage or the SysOp presses OK. */
void ODFramePostMessage(const char *pszText);
void ODFrameCloseMessage(void);

/* ---- window settings, kept per user ("ToolBarOn", "StatusBarOn") ---- */
/* 1 when this build keeps window settings at all. */
int ODFrameSettingsAvailable(void);
/* Reads a setting; a missing one is created with 1. 1 on success with *pnValue set. */
int ODFrameReadSetting(const char *pszName, uint32_t *pnValue);
/* Stores a setting. 1 on success. */
int ODFrameWriteSetting(const char *pszName, uint32_t nValue);

/* ---- commands ---- */
enum {
  kODFrameActChat,
  kODFrameActKeyboard,
  kODFrameActSysopNext,
  kODFrameActInactivity,
  kODFrameActTime,
  kODFrameActHangUp,
  kODFrameActLockout,
  kODFrameActExit,
  kODFrameActToolbar,
  kODFrameActStatusBar,
  kODFrameActAbout,
  kODFrameActHelp,
  kODFrameActConfigure
};

struct tODFrameCommand {
  int nCommand;            /* menu command number */
  int nAction;             /* kODFrameAct... */
  int nMinutes;            /* time adjustment of kODFrameActTime */
  const char *pszQuestion; /* asked (Yes/No) before the command is carried out, or null */
  const char *pszHelp;     /* status-bar help, or null */
};

/* The command's record, or null for a number that is no command of the window. */
const tODFrameCommand *ODFrameFindCommand(int nCommand);
/*
** Queues the kernel request of a command whose question (if any) was answered Yes. Exit to BBS
** queues nothing here: the window closes and ODFrameWindowDestroyed queues the exit. 1 when a
** request was queued.
*/
int ODFrameQueueRequest(int nCommand);
/* The frame is gone; when the SysOp closed it (not the kit) the caller returns to the BBS. */
void ODFrameWindowDestroyed(int bClosedByKit);
/* The up-down control beside the time box reported nDelta; the kernel is asked for -nDelta. */
void ODFrameUpDownChanged(int nDelta);

/*
** A key pressed in the local window, into the input queue marked local: a character, or with
** bExtended set an extended key (arrow, function key) as 0 followed by its scan code. Returns the
** queue's result (0 success).
*/
int ODFrameLocalKey(int bExtended, uint8_t btCode);

/* Whether a checkable menu item shows a check. */
int ODFrameCommandChecked(int nCommand, const tODKrnlUIState *pState, int bToolbarOn, int bStatusBarOn);

/* ---- texts (each buffer gets a zero-terminated text, cut to nSize - 1 characters) ---- */
/* The frame's title: the program name, with " - User Wants Chat" while the caller wants to chat. */
void ODFrameFormatTitle(const tODKrnlUIState *pState, char *pszOut, int nSize);
/* The toolbar's time box. */
void ODFrameFormatTimeBox(const tODKrnlUIState *pState, char *pszOut, int nSize);
/* The status bar's first part; pszChatReason may be null or empty when the caller gave none. */
void ODFrameFormatStatusUser(const tODKrnlUIState *pState, const char *pszChatReason, char *pszOut,
                             int nSize);
/* The status bar's second part. */
void ODFrameFormatStatusNode(const tODKrnlUIState *pState, char *pszOut, int nSize);
/* The About dialog's program line: empty for the kit's own default name. */
const char *ODFrameAboutProgramName(const tODKrnlUIState *pState);

/* System-menu commands as the window system numbers them, for their status-bar help. */
enum {
  kODFrameSysSize = 0xF000,
  kODFrameSysMove = 0xF010,
  kODFrameSysMinimize = 0xF020,
  kODFrameSysMaximize = 0xF030,
  kODFrameSysClose = 0xF060,
  kODFrameSysRestore = 0xF120
};
/* Status-bar help of a menu item: a window command or a system-menu command; null when none. */
const char *ODFrameMenuHelp(int nCommand, int bSystemMenu);

/* The up-down control's range and its acceleration (seconds held, step). */
enum { kODFrameMaxMinutes = 1440 };
struct tODFrameAccel {
  int nSeconds;
  int nStep;
};
extern const tODFrameAccel aODFrameUpDownAccel[3];

#endif
