/*
** ODKrnl.cpp - the kernel: the housekeeping pass that runs inside kit calls on the main thread.
** It watches the caller's carrier and moves the bytes the caller sent into the input queue.
*/
#include "ODKrnl.h"

#include "ODInEx.h"
#include "ODKit.h"
#include "ODSync.h"
#include "doorkit.h"

tODTimer RunKernelTimer = {0, 0};
int ODMaxMSToWait = 1;

static int bKernelActive = 0;
static int bKernelStarted = 0;

/* The session clock, in 100-ns file-time ticks, and the last value handed out. */
static uint64_t nSessionStartTicks = 0;
static uint64_t nLastSessionTicks = 0;

void ODSessionTimeInitialize(void) {
  nSessionStartTicks = ODPlatFileTimeNow();
  nLastSessionTicks = 0;
}

int ODKrnlInitialize(void) {
  ODTimerStart(&RunKernelTimer, 0);
  od_control.status_line_on = 1;
  bKernelActive = 0;
  bKernelStarted = 1;
  return 1;
}

void ODKrnlShutdown(void) { bKernelStarted = 0; }

/* SysOp requests arrive only from the local window, which queues them under its own lock. */
void ODKrnlDispatchPending(void) {}

void ODKrnlRunIfDue(void) {
  if (ODTimerElapsed(&RunKernelTimer)) od_kernel();
}

/* Ends the session because the caller's line dropped. */
static void ODKrnlCarrierLost(void) {
  int nLevel = od_control.custom_errorlevels ? od_control.errorlevel_table[1] : 1;
  od_exit(nLevel, 0);
}

/*
** Moves what the caller sent into the input queue without blocking, except that an input wait may
** let the connection sleep up to ODMaxMSToWait for the first byte. While the caller's keyboard is
** off, the bytes are read and thrown away.
*/
static void ODKrnlDrainConnection(void) {
  if (ODMaxMSToWait > 1) ODComWaitForInput(hSerialPort, ODMaxMSToWait);
  for (;;) {
    int bReserved = od_control.remote_keyboard_on &&
                    ODInQueueReserveEvent(hODInputQueue) == kODQSuccess;
    char chByte = 0;
    if (ODComGetByte(hSerialPort, &chByte, 0) != kODRCSuccess) {
      if (bReserved) ODInQueueCancelReservedEvent(hODInputQueue);
      return;
    }
    if (!od_control.remote_keyboard_on) continue;
    tODInputEvent event = {EVENT_CHARACTER, 1, (uint8_t)chByte};
    if (bReserved)
      ODInQueueCommitReservedEvent(hODInputQueue, &event);
    else
      ODInQueueAddEvent(hODInputQueue, &event); /* full: the key is lost and the bell rings */
  }
}

/* One housekeeping pass; a nested call does nothing. */
void od_kernel(void) {
  ODAPIFrame frame;
  if (!frame.ok() || bKernelActive || !bKernelStarted) return;
  bKernelActive = 1;
  if (eODLifecycleState == kODLifecycleRunning && od_control.kernel_hook != nullptr)
    od_control.kernel_hook();
  if (eODLifecycleState == kODLifecycleRunning && ODKitIsRemote()) {
    int bCarrier = 1;
    if (!(od_control.disable_flags & DIS_CARRIERDETECT) &&
        ODComCarrier(hSerialPort, &bCarrier) == kODRCSuccess && !bCarrier) {
      bKernelActive = 0;
      ODKrnlCarrierLost();
      return;
    }
    if (eODLifecycleState == kODLifecycleRunning) ODKrnlDrainConnection();
  }
  ODTimerStart(&RunKernelTimer, 250);
  bKernelActive = 0;
}

/* Whether the caller is still connected; it does not run a kernel pass. */
int od_carrier(void) {
  if (!bODInitialized) od_init();
  if (!bODInitialized || eODLifecycleState > kODLifecycleRunning) {
    od_control.error_code = ERR_GENERALFAILURE;
    return 0;
  }
  if (od_control.remote_bps == 0 || hSerialPort == nullptr) {
    od_control.error_code = ERR_NOREMOTE;
    return 0;
  }
  int bCarrier = 0;
  if (ODComCarrier(hSerialPort, &bCarrier) != kODRCSuccess) {
    od_control.error_code = ERR_GENERALFAILURE;
    return 0;
  }
  return bCarrier;
}

void od_set_dtr(int bHigh) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (!ODKitIsRemote()) {
    od_control.error_code = ERR_NOREMOTE;
    return;
  }
  if (ODComSetDTR(hSerialPort, bHigh) != kODRCSuccess) od_control.error_code = ERR_GENERALFAILURE;
}

/* Sleeps inside the guard, with the nesting level set aside; 0 only yields. */
void od_sleep(uint32_t nMilliseconds) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  int nLevel = ODSyncAPIRelease();
  ODPlatSleep(nMilliseconds);
  ODSyncAPIReacquire(nLevel);
}

/* Time since the session clock started; it never runs backwards. */
void od_get_time(uint32_t *pnSeconds, uint16_t *pnMilliseconds) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (pnSeconds == nullptr && pnMilliseconds == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  uint64_t nNow = ODPlatFileTimeNow();
  uint64_t nTicks = nNow > nSessionStartTicks ? nNow - nSessionStartTicks : 0;
  if (nTicks < nLastSessionTicks) nTicks = nLastSessionTicks;
  nLastSessionTicks = nTicks;
  uint64_t nMs = nTicks / 10000;
  if (pnSeconds != nullptr) *pnSeconds = (uint32_t)(nMs / 1000);
  if (pnMilliseconds != nullptr) *pnMilliseconds = (uint16_t)(nMs % 1000);
}
