/*
** ODKrnl.h - the kernel's internal interface: the housekeeping pass runs inside kit calls on the
** main thread; it has no thread of its own. SysOp actions from the local window's thread reach it
** through a locked queue of pending requests.
*/
#ifndef ODKRNL_H
#define ODKRNL_H

#include <cstdint>
#include <ctime>

#include "ODPlat.h"

/* Output calls run a pass only when this 250 ms timer has run out. */
extern tODTimer RunKernelTimer;
/* The longest a pass may wait in the connection for input; input waits raise it around a pass. */
extern int ODMaxMSToWait;
/* When the next minute is taken off the caller's time (seconds since 1970). */
extern time_t nNextTimeDeductTime;
/* Why the kernel ended the session: 1 carrier lost, 2 SysOp hang-up, 3 time used up, 4 inactivity,
** 5 returned to the BBS. */
extern uint8_t btExitReason;
/* A SysOp chat took place in this session. */
extern int bChatted;

/* Exit reasons as the local window and the request queue count them (from 1). */
enum {
  kODReasonStartupFailure = 1,
  kODReasonCarrierLost = 2,
  kODReasonHangUp = 3,
  kODReasonTimeUp = 4,
  kODReasonInactivity = 5,
  kODReasonReturnToBBS = 6
};

int ODKrnlInitialize(void);
void ODKrnlShutdown(void);
/* Runs od_kernel when RunKernelTimer has run out. */
void ODKrnlRunIfDue(void);
/* Ends the session at once for a reason counted from 1. */
void ODKrnlForceKitShutdown(int nReason);
/* The error level for a reason counted from 1 (from errorlevel_table when the door asks for it). */
int ODKrnlErrorLevel(int nReason);

/* ---- a lost caller (ODKrnlCarrier.cpp) ---- */
/* 1 when the kit watches the carrier and the connection says the caller is gone. */
int ODKrnlCarrierGone(void);
/*
** The one carrier-lost path, for whatever noticed the loss: ends the session with the carrier-lost
** error level and no hang-up, unless an exit is already under way (that exit keeps its reason).
*/
void ODKrnlCarrierLost(void);
/* What the output code calls after a send failed: when the line is gone, ODKrnlCarrierLost. */
void ODKrnlSendFailed(void);
/* An exit the program asked for on a line that is already gone becomes a carrier-lost one. */
void ODKrnlExitOnLostLine(int *pnErrorLevel, int *pbTermCall);

/* The session clock started by session start. */
void ODSessionTimeInitialize(void);

/* SysOp chat mode; runs until it is ended. */
void ODKrnlChatMode(void);

/* ---- pending SysOp requests (local window thread -> main thread) ---- */
enum {
  kODRequestChat = 0,
  kODRequestKeyboard = 1,
  kODRequestSysopNext = 2,
  kODRequestInactivity = 3,
  kODRequestTimeAdjust = 4,
  kODRequestLockout = 5,
  kODRequestShutdown = 6,
  kODRequestExit = 7
};

/* What the local window shows; the kernel's own copies of the toggles live here. */
struct tODKrnlUIState {
  char szProgramName[40];
  char szProgramVersion[40];
  char szUserName[36];
  char szUserLocation[26];
  uint32_t nRemoteBps;
  uint32_t nConnectBps;
  uint16_t nNodeNumber;
  int16_t nUserTimeLeft;
  int32_t nShowCommand;
  uint16_t nDisableFlags;
  int bUserWantsChat;
  int bInactivityDisabled;
  int bSysopNext;
  int bRemoteKeyboardOn;
  int bSysopChatActive;
  char szChatReason[80]; /* what the caller gave when paging the SysOp */
};

int ODKrnlRequestsInitialize(void);
void ODKrnlRequestsShutdown(void);
int ODKrnlRequestsPending(void);
void ODKrnlRequestChatToggle(void);
void ODKrnlRequestKeyboardToggle(void);
void ODKrnlRequestSysopNextToggle(void);
void ODKrnlRequestInactivityToggle(void);
void ODKrnlRequestTimeAdjustment(int nMinutes);
void ODKrnlRequestLockout(void);
void ODKrnlRequestShutdown(int nReason);
void ODKrnlRequestExit(int nErrorLevel, int bTermCall);
void ODKrnlDispatchPending(void);
int ODKrnlRefreshUIState(void);
void ODKrnlGetUIState(tODKrnlUIState *pDestination);
/* The local window's hook to learn that its controls must be refreshed; null without a window. */
extern void (*pfODKrnlStateChanged)(void);

#endif
