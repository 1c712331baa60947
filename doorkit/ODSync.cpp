/*
** ODSync.cpp - the session lifecycle and the API nesting guard.
*/
#include "ODSync.h"

#include "ODKrnl.h"
#include "ODScrn.h"
#include "doorkit.h"

tODLifecycleState eODLifecycleState = kODLifecycleNotStarted;
int bODInitialized = 0;

int bODExitRequestedDuringInitialization = 0;
int nODPendingExitErrorLevel = 0;
int bODPendingExitTermCall = 0;
int bODPendingExitNoExit = 0;
int bODExitPrologueComplete = 0;
int bODBeforeExitHookRunning = 0;

int nAPILevel = 0;
int bSyncActive = 0;

/* Opens the guard for a new session; an open guard is left as it is. 0 is success. */
int ODSyncSessionInitialize(void) {
  if (bSyncActive) return 0;
  nAPILevel = 0;
  bSyncActive = 1;
  return 0;
}

void ODSyncSessionShutdown(void) {
  if (!bSyncActive) return;
  nAPILevel = 0;
  bSyncActive = 0;
}

/* For calls that only read or set a value: allowed until the session starts ending. */
int ODSyncPublicCallAllowed(void) {
  if (eODLifecycleState <= kODLifecycleRunning) return 1;
  od_control.error_code = ERR_GENERALFAILURE;
  return 0;
}

/* Counts one more public call; the outermost entry of a running session runs SysOp requests. */
void ODSyncAPIEntry(void) {
  int bOutermost = nAPILevel == 0;
  ++nAPILevel;
  if (bOutermost && eODLifecycleState == kODLifecycleRunning) ODKrnlDispatchPending();
}

/*
** Leaves one public call. The outermost exit carries out a deferred exit, runs SysOp requests and
** publishes the local screen.
*/
void ODSyncAPIExit(void) {
  if (nAPILevel == 0) return;
  if (nAPILevel > 1) {
    --nAPILevel;
    return;
  }
  if (eODLifecycleState == kODLifecycleExitPending) {
    eODLifecycleState = kODLifecycleExiting;
    od_exit(nODPendingExitErrorLevel, bODPendingExitTermCall);
    if (nAPILevel != 1) {
      if (nAPILevel > 0) --nAPILevel;
      return;
    }
  }
  if (eODLifecycleState == kODLifecycleRunning) {
    ODKrnlDispatchPending();
    if (nAPILevel != 1) {
      if (nAPILevel > 0) --nAPILevel;
      return;
    }
    if (eODLifecycleState == kODLifecycleRunning) ODScrnPublish();
  }
  /* A request carried out just now may have deferred an exit; nothing later would carry it out. */
  if (eODLifecycleState == kODLifecycleExitPending) {
    eODLifecycleState = kODLifecycleExiting;
    od_exit(nODPendingExitErrorLevel, bODPendingExitTermCall);
  }
  nAPILevel = 0;
  if (eODLifecycleState == kODLifecycleEnded) bSyncActive = 0;
}

/* Sets the nesting level aside for a blocking wait, so calls made from within it count as outermost. */
int ODSyncAPIRelease(void) {
  ODScrnPublish();
  int nLevel = nAPILevel;
  nAPILevel = 0;
  return nLevel;
}

void ODSyncAPIReacquire(int nLevel) { nAPILevel = nLevel; }

/* Used inside waiting loops; 0 tells the loop to stop because the session is no longer running. */
int ODSyncAPICheckpoint(void) {
  /* The session is ending; a wait inside the before-exit hook could last for ever on a lost line. */
  if (bODBeforeExitHookRunning) return 0;
  if (nAPILevel > 0) {
    ODScrnPublish();
    if (eODLifecycleState == kODLifecycleRunning) {
      ODKrnlDispatchPending();
      if (eODLifecycleState == kODLifecycleRunning) od_kernel();
    }
  }
  return eODLifecycleState == kODLifecycleRunning;
}

int ODSyncAPIIsNested(void) { return bSyncActive && nAPILevel > 0; }

ODAPIFrame::ODAPIFrame() : bEntered(false) {
  if (!bODInitialized) od_init();
  if (!bODInitialized || eODLifecycleState > kODLifecycleRunning) {
    od_control.error_code = ERR_GENERALFAILURE;
    return;
  }
  ODSyncAPIEntry();
  bEntered = true;
}

ODAPIFrame::~ODAPIFrame() {
  if (bEntered) ODSyncAPIExit();
}
