/*
** ODKrnl.cpp - the kernel: the housekeeping pass that runs inside kit calls on the main thread. It
** watches the caller's carrier, moves what the caller sent into the input queue, counts the
** caller's minutes down and enforces the inactivity limit.
*/
#include "ODKrnl.h"

#include <cstdio>

#include "ODCore.h"
#include "ODFormat.h"
#include "ODKit.h"
#include "ODStat.h"
#include "ODSync.h"
#include "doorkit.h"

tODTimer RunKernelTimer = {0, 0};
int ODMaxMSToWait = 1;
time_t nNextTimeDeductTime = 0;
uint8_t btExitReason = 0;
int bChatted = 0;

static int bKernelActive = 0;
static int bKernelStarted = 0;
static time_t nNextStatusUpdateTime = 0;
static int bForceStatusUpdate = 0;
static int bWarnedAboutInactivity = 0;
static int16_t nLastInactivitySetting = 0;

/* The session clock, in 100-ns file-time ticks, and the last value handed out. */
static uint64_t nSessionStartTicks = 0;
static uint64_t nLastSessionTicks = 0;

/* The Enter trace, a debugging aid: written only when the SysOp sets HOLLOX_KEY_TRACE to 1, and
** left alone once it reaches its size limit (every node appends to the one file). */
static const char szTraceFile[] = "hollox-raw-enter.log";
static const char szTraceSwitch[] = "HOLLOX_KEY_TRACE";
static const long kTraceMaxBytes = 64L * 1024;
static int bTraceWanted = 0;

void ODSessionTimeInitialize(void) {
  nSessionStartTicks = ODPlatFileTimeNow();
  nLastSessionTicks = 0;
}

static void ODKrnlDefaultTexts(void) {
  if (!od_control.time_warning_text)
    od_control.time_warning_text =
        "\r\nWARNING: You only have %d minute(s) remaining for this session.\r\n\r\n";
  if (!od_control.time_up_text)
    od_control.time_up_text = "\r\nSorry, you have used up all of your time for this session.\r\n\r\n";
  if (!od_control.inactivity_warning_text)
    od_control.inactivity_warning_text =
        "\r\nWARNING: Inactivity timeout in 10 seconds, press a key now to remain online.\r\n\r\n";
  if (!od_control.inactivity_timeout_text)
    od_control.inactivity_timeout_text =
        "\r\nMaximum user inactivity time has elapsed, please call again.\r\n\r\n";
  if (!od_control.chat_start_text)
    od_control.chat_start_text =
        "\r\nThe system operator has placed you in chat mode to talk with you:\r\n\r\n";
  if (!od_control.chat_end_text) od_control.chat_end_text = "\r\nChat mode ended.\r\n\r\n";
  if (!od_control.chat_sysop_colour) od_control.chat_sysop_colour = 12;
  if (!od_control.chat_user_colour) od_control.chat_user_colour = 15;
}

/* Starts the kernel; fails when SysOp requests are already queued. */
int ODKrnlInitialize(void) {
  time_t nNow = time(nullptr);
  nNextStatusUpdateTime = nNow + 3;
  od_control.status_line_on = 1;
  nNextTimeDeductTime = nNow + 60;
  bKernelActive = 0;
  btExitReason = 0;
  bWarnedAboutInactivity = 0;
  nLastInactivitySetting = od_control.inactivity_seconds;
  ODKrnlDefaultTexts();
  const char *pszTrace = ODPlatGetEnv(szTraceSwitch);
  bTraceWanted = pszTrace != nullptr && pszTrace[0] == '1' && pszTrace[1] == '\0';
  ODTimerStart(&RunKernelTimer, 0);
  if (!ODKrnlRequestsInitialize()) return 0;
  bKernelStarted = 1;
  return 1;
}

void ODKrnlShutdown(void) {
  ODKrnlRequestsShutdown();
  bKernelStarted = 0;
}

void ODKrnlRunIfDue(void) {
  if (ODTimerElapsed(&RunKernelTimer)) od_kernel();
}

int ODKrnlErrorLevel(int nReason) {
  int nIndex = nReason - 1;
  if (od_control.custom_errorlevels && nIndex >= 0 && nIndex < OD_ERRORLEVEL_COUNT)
    return od_control.errorlevel_table[nIndex];
  return nIndex;
}

void ODKrnlForceKitShutdown(int nReason) {
  btExitReason = (uint8_t)(nReason - 1);
  od_exit(ODKrnlErrorLevel(nReason), nReason == kODReasonHangUp || nReason == kODReasonInactivity);
}

/* Shows a kernel message; 0 when the session ended meanwhile and the pass must stop. */
static int ODKrnlShow(const char *pszMessage) {
  if (od_control.kernel_message_hook != nullptr)
    od_control.kernel_message_hook();
  else
    od_disp_str(pszMessage);
  return eODLifecycleState == kODLifecycleRunning;
}

/* Appends one record per carriage return or line feed the caller sent, while the trace is on and
** the file is below its limit. */
static void ODKrnlTraceEnter(uint8_t btKey) {
  if (!bTraceWanted) return;
  FILE *pFile = fopen(szTraceFile, "ab");
  if (pFile == nullptr) return;
  if (fseek(pFile, 0, SEEK_END) == 0 && ftell(pFile) < kTraceMaxBytes)
    fprintf(pFile, "raw incoming key=%u\\n", (unsigned)btKey);
  fclose(pFile);
}

/*
** Moves what the caller sent into the input queue without blocking, except that an input wait may
** let the connection sleep up to ODMaxMSToWait for the first byte. A full queue stops the move:
** the rest stays in the connection until the game has read keys. While the caller's keyboard is
** off, the bytes are read and thrown away.
*/
static void ODKrnlDrainConnection(void) {
  if (ODMaxMSToWait > 1) ODComWaitForInput(hSerialPort, ODMaxMSToWait);
  for (;;) {
    int bReserved = 0;
    if (od_control.remote_keyboard_on) {
      if (ODInQueueReserveEvent(hODInputQueue) != kODQSuccess) return;
      bReserved = 1;
    }
    char chByte = 0;
    if (ODComGetByte(hSerialPort, &chByte, 0) != kODRCSuccess) {
      if (bReserved) ODInQueueCancelReservedEvent(hODInputQueue);
      return;
    }
    uint8_t btKey = (uint8_t)chByte;
    if (btKey == '\r' || btKey == '\n') ODKrnlTraceEnter(btKey);
    if (!bReserved) continue;
    tODInputEvent event = {EVENT_CHARACTER, 1, btKey};
    ODInQueueCommitReservedEvent(hODInputQueue, &event);
  }
}

/* Gathered output, carrier and received bytes; 0 when the session ended. A drain that met the end
** of input ends the session at once rather than at the next pass. */
static int ODKrnlServeConnection(void) {
  ODCoreFlushRemote();
  if (eODLifecycleState != kODLifecycleRunning) return 0;
  if (ODKrnlCarrierGone()) {
    ODKrnlCarrierLost();
    return eODLifecycleState == kODLifecycleRunning;
  }
  ODKrnlDrainConnection();
  if (ODComLineLost(hSerialPort)) {
    ODKrnlCarrierLost();
    return eODLifecycleState == kODLifecycleRunning;
  }
  return 1;
}

/* The inactivity warning and limit; 0 when the session ended. */
static int ODKrnlCheckInactivity(time_t nNow) {
  int16_t nLimit = od_control.inactivity_seconds;
  if (nLastInactivitySetting == 0 && nLimit != 0) ODInQueueResetLastActivity(hODInputQueue);
  nLastInactivitySetting = nLimit;
  time_t nLast = ODInQueueGetLastActivity(hODInputQueue);
  if (nLast + nLimit < nNow && nLimit != 0 && !od_control.inactivity_disabled) {
    if (!ODKrnlShow(od_control.inactivity_timeout_text)) return 0;
    ODKrnlForceKitShutdown(kODReasonInactivity);
    return 0;
  }
  if (nLast + nLimit < nNow + od_control.inactivity_warning_seconds) {
    if (nLimit != 0 && !bWarnedAboutInactivity && !od_control.inactivity_disabled) {
      bWarnedAboutInactivity = 1;
      if (!ODKrnlShow(od_control.inactivity_warning_text)) return 0;
    }
  } else {
    bWarnedAboutInactivity = 0;
  }
  return 1;
}

/* Minute countdown, its warnings and the end of the caller's time; 0 when the session ended. */
static int ODKrnlCountMinutes(time_t nNow) {
  if (od_control.sysop_chat_active) nNextTimeDeductTime = nNow + 60;
  int bTimed = !(od_control.disable_flags & DIS_TIMEOUT);
  while (nNextTimeDeductTime <= nNow) {
    bForceStatusUpdate = 1;
    nNextTimeDeductTime += 60;
    --od_control.user_time_left;
    int nLeft = od_control.user_time_left;
    if (bTimed && nLeft >= 1 && nLeft <= 3) {
      char szMessage[160];
      ODFormatBounded(szMessage, sizeof szMessage, od_control.time_warning_text, nLeft);
      if (!ODKrnlShow(szMessage)) return 0;
    }
  }
  if (od_control.user_time_left < 1 && bTimed) {
    if (!ODKrnlShow(od_control.time_up_text)) return 0;
    ODKrnlForceKitShutdown(kODReasonTimeUp);
    return 0;
  }
  return 1;
}

/* One housekeeping pass; a nested call does nothing. */
void od_kernel(void) {
  ODAPIFrame frame;
  /* Inside the before-exit hook a pass could only start a second exit or change its reason. */
  if (!frame.ok() || bKernelActive || !bKernelStarted || bODBeforeExitHookRunning) return;
  bKernelActive = 1;
  int bGoOn = 1;
  if (eODLifecycleState == kODLifecycleRunning && od_control.kernel_hook != nullptr) {
    od_control.kernel_hook();
    bGoOn = eODLifecycleState == kODLifecycleRunning;
  }
  if (bGoOn && ODKitIsRemote()) bGoOn = ODKrnlServeConnection();
  time_t nNow = time(nullptr);
  if (bGoOn && eODLifecycleState == kODLifecycleRunning) bGoOn = ODKrnlCheckInactivity(nNow);
  if (bGoOn && eODLifecycleState == kODLifecycleRunning) ODKrnlCountMinutes(nNow);
  /* Queued requests are left to the call boundary, outside the pass, which refreshes after them. */
  if (eODLifecycleState == kODLifecycleRunning) ODKrnlRefreshUIState();
  if (eODLifecycleState == kODLifecycleRunning) ODStatRefresh();
  ODTimerStart(&RunKernelTimer, 250);
  bKernelActive = 0;
}

/* Whether the caller is still connected; it does not run a kernel pass, but a caller found gone
** ends the session as the kernel would. */
int od_carrier(void) {
  if (!bODInitialized) od_init();
  if (!bODInitialized || eODLifecycleState > kODLifecycleRunning) {
    od_control.error_code = ERR_GENERALFAILURE;
    return 0;
  }
  if (!ODKitIsRemote()) {
    od_control.error_code = ERR_NOREMOTE;
    return 0;
  }
  int bCarrier = 0;
  if (ODComCarrier(hSerialPort, &bCarrier) != kODRCSuccess) {
    od_control.error_code = ERR_GENERALFAILURE;
    return 0;
  }
  /* A program that sees the loss first must not turn it into a normal exit. */
  if (!bCarrier) ODKrnlCarrierLost();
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
  ODCoreFlushRemote(); /* what the door drew before its pause is seen during it */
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

void od_chat(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  ODKrnlChatMode();
}
