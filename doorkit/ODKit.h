/*
** ODKit.h - the state that several kit modules share for the one session of the process.
*/
#ifndef ODKIT_H
#define ODKIT_H

#include "ODCom.h"
#include "ODInQue.h"

/* The caller's connection; null in a local session. */
extern tPortHandle hSerialPort;
/* The input event queue; null outside a session. */
extern tODInQueueHandle hODInputQueue;

/* True when the session sends to a remote connection (remote_bps is not 0 and a port is open). */
int ODKitIsRemote(void);

#endif
