/*
** ODKrnlRequest.cpp - SysOp requests from the local window's thread, queued under their own lock
** and carried out by the main thread at the boundaries of outermost kit calls, at checkpoints and
** in kernel passes. The UI state snapshot is what the window shows meanwhile; the main thread
** brings it up to date in every kernel pass and after carrying out requests, not at every call
** boundary, so that a screen drawn with many small calls pays nothing for it.
*/
#include <atomic>
#include <mutex>
#include <new>

#include "ODKrnl.h"
#include "ODLog.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

struct tODPendingRequest {
  tODPendingRequest *pNext;
  int nKind;
  int nValue;
  int nAmount;
  uint8_t btReason;
};

void (*pfODKrnlStateChanged)(void) = nullptr;

static std::mutex *pKernelStateLock = nullptr;
static tODPendingRequest *pPendingUIHead = nullptr;
static tODPendingRequest *pPendingUITail = nullptr;
static tODKrnlUIState UIState;

/*
** Set under the lock whenever the queue gains a request, so that the main thread sees an empty
** queue without taking the lock. A request seen late is carried out at the next boundary.
*/
static std::atomic<int> bRequestsQueued{0};

static void ODKrnlNotifyWindow(void) {
  if (pfODKrnlStateChanged != nullptr) pfODKrnlStateChanged();
}

static int16_t ODKrnlClampMinutes(int nMinutes) {
  if (nMinutes < 0) return 0;
  if (nMinutes > 1440) return 1440;
  return (int16_t)nMinutes;
}

/* Creates the lock once; the kernel does not start while requests are already queued. */
int ODKrnlRequestsInitialize(void) {
  if (pKernelStateLock == nullptr) pKernelStateLock = new (std::nothrow) std::mutex;
  if (pKernelStateLock == nullptr) return 0;
  std::lock_guard<std::mutex> hold(*pKernelStateLock);
  return pPendingUIHead == nullptr;
}

static void ODKrnlFreeList(tODPendingRequest *pRequest) {
  while (pRequest != nullptr) {
    tODPendingRequest *pNext = pRequest->pNext;
    delete pRequest;
    pRequest = pNext;
  }
}

/* Drops every queued request and destroys the lock. */
void ODKrnlRequestsShutdown(void) {
  if (pKernelStateLock == nullptr) return;
  tODPendingRequest *pList;
  {
    std::lock_guard<std::mutex> hold(*pKernelStateLock);
    pList = pPendingUIHead;
    pPendingUIHead = pPendingUITail = nullptr;
    bRequestsQueued.store(0, std::memory_order_relaxed);
  }
  ODKrnlFreeList(pList);
  delete pKernelStateLock;
  pKernelStateLock = nullptr;
}

int ODKrnlRequestsPending(void) {
  if (pKernelStateLock == nullptr) return 0;
  std::lock_guard<std::mutex> hold(*pKernelStateLock);
  return pPendingUIHead != nullptr;
}

/* Flips the snapshot's copy of a toggle so the window shows the requested state at once. */
static int ODKrnlFlipToggle(int nKind) {
  int *pbFlag = nKind == kODRequestChat       ? &UIState.bSysopChatActive
                : nKind == kODRequestKeyboard ? &UIState.bRemoteKeyboardOn
                : nKind == kODRequestSysopNext ? &UIState.bSysopNext
                                               : &UIState.bInactivityDisabled;
  *pbFlag = !*pbFlag;
  return *pbFlag;
}

/* Queues one request; accepted only while the session runs. */
static void ODKrnlQueue(int nKind, int nAmount, uint8_t btReason) {
  if (pKernelStateLock == nullptr || eODLifecycleState != kODLifecycleRunning) return;
  tODPendingRequest *pRequest = new (std::nothrow) tODPendingRequest;
  if (pRequest == nullptr) {
    ODPlatBeep();
    return;
  }
  *pRequest = {nullptr, nKind, 0, nAmount, btReason};
  {
    std::lock_guard<std::mutex> hold(*pKernelStateLock);
    if (nKind <= kODRequestInactivity) pRequest->nValue = ODKrnlFlipToggle(nKind);
    if (nKind == kODRequestTimeAdjust)
      UIState.nUserTimeLeft = ODKrnlClampMinutes(UIState.nUserTimeLeft + nAmount);
    if (pPendingUITail != nullptr)
      pPendingUITail->pNext = pRequest;
    else
      pPendingUIHead = pRequest;
    pPendingUITail = pRequest;
    bRequestsQueued.store(1, std::memory_order_release);
  }
  ODKrnlNotifyWindow();
}

void ODKrnlRequestChatToggle(void) { ODKrnlQueue(kODRequestChat, 0, 0); }
void ODKrnlRequestKeyboardToggle(void) { ODKrnlQueue(kODRequestKeyboard, 0, 0); }
void ODKrnlRequestSysopNextToggle(void) { ODKrnlQueue(kODRequestSysopNext, 0, 0); }
void ODKrnlRequestInactivityToggle(void) { ODKrnlQueue(kODRequestInactivity, 0, 0); }
void ODKrnlRequestTimeAdjustment(int nMinutes) { ODKrnlQueue(kODRequestTimeAdjust, nMinutes, 0); }
void ODKrnlRequestLockout(void) { ODKrnlQueue(kODRequestLockout, 0, kODReasonHangUp); }
void ODKrnlRequestShutdown(int nReason) { ODKrnlQueue(kODRequestShutdown, 0, (uint8_t)nReason); }

void ODKrnlRequestExit(int nErrorLevel, int bTermCall) {
  ODKrnlQueue(kODRequestExit, nErrorLevel, (uint8_t)(bTermCall ? 1 : 0));
}

/* Carries out one request on the main thread. */
static void ODKrnlCarryOut(const tODPendingRequest *pRequest) {
  switch (pRequest->nKind) {
  case kODRequestChat:
    if (pRequest->nValue && !od_control.sysop_chat_active)
      ODKrnlChatMode();
    else if (!pRequest->nValue)
      od_control.sysop_chat_active = 0;
    break;
  case kODRequestKeyboard: od_control.remote_keyboard_on = pRequest->nValue; break;
  case kODRequestSysopNext: od_control.sysop_next = (uint8_t)pRequest->nValue; break;
  case kODRequestInactivity: od_control.inactivity_disabled = pRequest->nValue; break;
  case kODRequestTimeAdjust:
    od_control.user_time_left = ODKrnlClampMinutes(od_control.user_time_left + pRequest->nAmount);
    break;
  case kODRequestLockout:
    od_control.user_security = 0;
    ODKrnlForceKitShutdown(pRequest->btReason);
    break;
  case kODRequestShutdown: ODKrnlForceKitShutdown(pRequest->btReason); break;
  case kODRequestExit: od_exit(pRequest->nAmount, pRequest->btReason); break;
  }
}

/* Takes the whole queue under the lock. */
static tODPendingRequest *ODKrnlTakeAll(void) {
  std::lock_guard<std::mutex> hold(*pKernelStateLock);
  tODPendingRequest *pList = pPendingUIHead;
  pPendingUIHead = pPendingUITail = nullptr;
  bRequestsQueued.store(0, std::memory_order_relaxed);
  return pList;
}

/*
** Carries out the queued requests in order. Once the session stops running the rest are freed
** unseen; with nothing left the snapshot is refreshed (which fails, and the loop goes on, when new
** requests arrived in between). An empty queue costs one load and leaves the snapshot to the
** kernel pass.
*/
void ODKrnlDispatchPending(void) {
  if (pKernelStateLock == nullptr || !bRequestsQueued.load(std::memory_order_acquire)) return;
  for (;;) {
    tODPendingRequest *pList = ODKrnlTakeAll();
    if (pList == nullptr) {
      if (ODKrnlRefreshUIState()) return;
      continue;
    }
    while (pList != nullptr) {
      tODPendingRequest *pNext = pList->pNext;
      if (eODLifecycleState == kODLifecycleRunning) ODKrnlCarryOut(pList);
      delete pList;
      pList = pNext;
    }
    if (eODLifecycleState != kODLifecycleRunning) return;
  }
}

static void ODKrnlCopySnapshot(void) {
  ODStringCopy(UIState.szProgramName, od_control.program_name, sizeof UIState.szProgramName);
  ODStringCopy(UIState.szProgramVersion, od_control.program_version,
               sizeof UIState.szProgramVersion);
  ODStringCopy(UIState.szUserName, od_control.user_name, sizeof UIState.szUserName);
  ODStringCopy(UIState.szUserLocation, od_control.user_location, sizeof UIState.szUserLocation);
  UIState.nRemoteBps = od_control.remote_bps;
  UIState.nConnectBps = od_control.connect_bps;
  UIState.nNodeNumber = od_control.node_number;
  UIState.nUserTimeLeft = od_control.user_time_left;
  UIState.nShowCommand = od_control.show_command;
  UIState.nDisableFlags = od_control.disable_flags;
  UIState.bUserWantsChat = od_control.user_wants_chat;
  UIState.bInactivityDisabled = od_control.inactivity_disabled;
  UIState.bSysopNext = od_control.sysop_next;
  UIState.bRemoteKeyboardOn = od_control.remote_keyboard_on;
  UIState.bSysopChatActive = od_control.sysop_chat_active;
  ODStringCopy(UIState.szChatReason, szODLogChatReason, sizeof UIState.szChatReason);
}

/* Copies the control block into the snapshot, only while no request is queued. */
int ODKrnlRefreshUIState(void) {
  if (pKernelStateLock == nullptr) return 0;
  {
    std::lock_guard<std::mutex> hold(*pKernelStateLock);
    if (pPendingUIHead != nullptr) return 0;
    ODKrnlCopySnapshot();
  }
  ODKrnlNotifyWindow();
  return 1;
}

void ODKrnlGetUIState(tODKrnlUIState *pDestination) {
  if (pKernelStateLock == nullptr) return;
  std::lock_guard<std::mutex> hold(*pKernelStateLock);
  *pDestination = UIState;
}
