/*
** ODCore.h - the output core's internal calls.
*/
#ifndef ODCORE_H
#define ODCORE_H

#include <cstdint>

/* Send to the caller with the API guard released around the send; connection-layer results. */
int ODCoreSendRemoteByte(uint8_t btToSend);
int ODCoreSendRemoteBuffer(const uint8_t *pbtBuffer, int nSize);

/* Sends to the caller only when the session is remote. */
void ODCoreSendIfRemote(const char *pchBuffer, int nSize);
/* What an output call does where it sends: a kernel pass when its timer ran out, then the send. */
void ODCoreSendOutput(const char *pchBuffer, int nSize);
/* The same two for control codes and their parameter bytes, which are never converted to UTF-8. */
void ODCoreSendControlIfRemote(const char *pchBuffer, int nSize);
void ODCoreSendControlOutput(const char *pchBuffer, int nSize);

/*
** Sends what the connection has gathered, in a remote session, by the path every send takes (a
** failed write is a failed send). Done at each kernel pass (before its carrier check, so a line
** found dead there is the kernel's to end) and before the kit sleeps or lets the line go.
*/
void ODCoreFlushRemote(void);

/* Waits until the connection's outbound queue is empty; nTimeoutMs -1 waits without limit. */
void ODWaitDrain(int32_t nTimeoutMs);

/* A shared work string used by od_repeat and od_clr_line. */
extern char szODWorkString[1028];

#endif
