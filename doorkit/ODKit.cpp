/*
** ODKit.cpp - the control block and the state several kit modules share.
*/
#include "ODKit.h"

#include "ODSync.h"
#include "doorkit.h"

tODControl od_control;

tPortHandle hSerialPort = nullptr;
tODInQueueHandle hODInputQueue = nullptr;

/* The control block, or null once the session has started ending. */
tODControl *od_control_get(void) {
  if (eODLifecycleState >= kODLifecycleExitPending) {
    od_control.error_code = ERR_GENERALFAILURE;
    return nullptr;
  }
  return &od_control;
}

int ODKitIsRemote(void) { return od_control.remote_bps != 0 && hSerialPort != nullptr; }
