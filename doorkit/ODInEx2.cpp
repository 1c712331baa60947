/*
** ODInEx2.cpp - session end: od_exit hands unused time back, lets go of the line (or hangs up),
** shuts the session down and, unless no_exit is set, ends the process.
*/
#include "ODCore.h"
#include "ODInEx.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODPlat.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "doorkit.h"

static int bODExitRunning = 0;

/* The prologue runs once per session, even when the exit has to wait for the outermost call. */
static void ODExitPrologue(int nErrorLevel, int bTermCall) {
  od_control.user_time_left = (int16_t)(od_control.user_time_left + od_control.time_withheld);
  od_control.time_withheld = 0;
  od_control.remote_bps = nODDropFileSpeed;
  if (od_control.before_exit_hook != nullptr) od_control.before_exit_hook();
  nODPendingExitErrorLevel = nErrorLevel;
  bODPendingExitTermCall = bTermCall;
  bODPendingExitNoExit = od_control.no_exit;
  bODExitPrologueComplete = 1;
}

/* Hanging up: let the output drain, drop DTR, wait for the carrier to go, raise DTR again. */
static void ODExitHangUp(void) {
  ODWaitDrain(10000);
  int nLevel = ODSyncAPIRelease();
  ODComSetDTR(hSerialPort, 0);
  tODTimer timer;
  ODTimerStart(&timer, 5000);
  int bCarrier = 1;
  while (!ODTimerElapsed(&timer) && ODComCarrier(hSerialPort, &bCarrier) == kODRCSuccess &&
         bCarrier)
    ODPlatSleep(10);
  ODComSetDTR(hSerialPort, 1);
  ODSyncAPIReacquire(nLevel);
}

/* Stops everything the session started, with the guard set aside. */
static void ODExitShutdown(void) {
  int nLevel = ODSyncAPIRelease();
  ODKrnlShutdown();
  ODSessionScreenShutdown();
  ODScrnShutdown();
  if (hSerialPort != nullptr) {
    ODComClose(hSerialPort);
    ODComFree(hSerialPort);
    hSerialPort = nullptr;
  }
  if (hODInputQueue != nullptr) {
    ODInQueueFree(hODInputQueue);
    hODInputQueue = nullptr;
  }
  ODSyncAPIReacquire(nLevel);
}

/*
** Ends the session with the error level nErrorLevel, hanging up when bTermCall is set. Does not
** return unless no_exit is set.
*/
void od_exit(int nErrorLevel, int bTermCall) {
  if (eODLifecycleState == kODLifecycleStarting) {
    if (bODExitRequestedDuringInitialization) return;
    bODExitRequestedDuringInitialization = 1;
    nODPendingExitErrorLevel = nErrorLevel;
    bODPendingExitTermCall = bTermCall;
    return;
  }
  if (eODLifecycleState == kODLifecycleExitPending || eODLifecycleState == kODLifecycleEnded) {
    od_control.error_code = ERR_GENERALFAILURE;
    return;
  }
  if (bODExitRunning) return;
  bODExitRunning = 1;

  if (!bODInitialized) {
    bODExitRequestedDuringInitialization = 1;
    nODPendingExitErrorLevel = nErrorLevel;
    bODPendingExitTermCall = bTermCall;
    bODExitRunning = 0;
    od_init();
    return;
  }
  if (eODLifecycleState == kODLifecycleEnded) {
    bODExitRunning = 0;
    return;
  }

  int bNested = ODSyncAPIIsNested();
  ODSyncAPIEntry();
  if (!bODExitPrologueComplete) {
    ODExitPrologue(nErrorLevel, bTermCall);
    if (bODPendingExitNoExit && bNested) {
      eODLifecycleState = kODLifecycleExitPending;
      bODExitRunning = 0;
      ODSyncAPIExit();
      return;
    }
  }

  eODLifecycleState = kODLifecycleExiting;
  if (ODKitIsRemote() && bODPendingExitTermCall) ODExitHangUp();
  ODExitShutdown();

  bODInitialized = 0;
  eODLifecycleState = kODLifecycleEnded;
  bODExitPrologueComplete = 0;
  bODExitRunning = 0;

  if (!bODPendingExitNoExit) ODPlatExitProcess(nODPendingExitErrorLevel);
  ODSyncAPIExit();
}
