/*
** ODKrnlCarrier.cpp - the one way a lost caller ends a session. Whatever notices the loss first
** (the kernel's carrier check, od_carrier asked by the program, a send that could not be completed,
** a read that found the end of input) calls ODKrnlCarrierLost, so the BBS always gets the
** carrier-lost error level and the log its carrier-lost line, and the before-exit hook runs as on
** any other end the kit starts. An exit already chosen before the loss was noticed keeps its own
** reason.
*/
#include "ODCom.h"
#include "ODInEx.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "doorkit.h"

/* The kit watches the carrier only in a remote session, and not when the door switched it off. */
static int ODKrnlCarrierWatched(void) {
  return ODKitIsRemote() && hSerialPort != nullptr && !(od_control.disable_flags & DIS_CARRIERDETECT);
}

int ODKrnlCarrierGone(void) {
  if (!ODKrnlCarrierWatched()) return 0;
  int bCarrier = 1;
  /* A line whose state cannot be read (no modem lines) is not taken for a lost one. */
  return ODComCarrier(hSerialPort, &bCarrier) == kODRCSuccess && !bCarrier;
}

void ODKrnlCarrierLost(void) {
  if (!ODKrnlCarrierWatched() || ODExitUnderWay()) return;
  ODKrnlForceKitShutdown(kODReasonCarrierLost);
}

void ODKrnlSendFailed(void) {
  if (ODKrnlCarrierGone()) ODKrnlCarrierLost();
}

void ODKrnlExitOnLostLine(int *pnErrorLevel, int *pbTermCall) {
  if (btExitReason != 0 || !ODKrnlCarrierGone()) return;
  btExitReason = (uint8_t)(kODReasonCarrierLost - 1);
  *pnErrorLevel = ODKrnlErrorLevel(kODReasonCarrierLost);
  *pbTermCall = 0;
}
