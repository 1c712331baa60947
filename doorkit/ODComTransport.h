/*
** ODComTransport.h - inside the connection layer: the handle's fields and the table of operations
** every transport fills in. ODCom.cpp looks the transport up by the handle's method on each call
** and dispatches through the table; each transport keeps its own rules in its own file.
*/
#ifndef ODCOMTRANSPORT_H
#define ODCOMTRANSPORT_H

#include <cstddef>
#include <cstdint>

#include "ODCom.h"
#include "ODComDoor32Plat.h" /* the handle keeps the library's record */
#include "ODComGather.h"
#include "ODComStdio.h"

/* Serial read time-out modes, switched only when the wanted mode changes. */
enum { kReadTimeoutUnset = -1, kReadTimeoutReturnAtOnce = 0, kReadTimeoutBlock = 1 };

struct tPortInfo {
  int bIsOpen;
  int bIsClientHandle; /* handed over by the BBS: a serial one is not closed at the end */
  uint8_t btFlowControl;
  uint32_t nSpeed;
  uint8_t btPort;
  uint32_t nPortAddress;
  uint8_t btIRQLevel;
  uint8_t btWordFormat;
  uint32_t nReceiveBufferSize;
  uint32_t nTransmitBufferSize;
  uint8_t btFIFOSetting;
  int nMethod;
  void (*pfIdleCallback)(void);
  int bLineLost; /* a read or write found the caller gone: the carrier reads as lost from then on */

  /* Output gathered for all transports, and the lock the layer's calls hold (ODComGather.h). */
  tODComGather *pGather;

  /* Serial port (method 3). */
  uintptr_t hSerial;
  int nReadTimeoutMode;

  /* DOOR32.DLL (method 4): the module and its six entry points. */
  tODComDoor32 Door32;

  /* Socket (method 5). */
  uintptr_t hSocket;
  int bSocketLive;   /* 0 once hung up: the descriptor is closed and may already be reused */
  int bNoDelaySaved; /* the option could be read at adoption, so it is put back at close */
  int nOldNoDelay;
  int bTelnet;
  tTelnetReceive Telnet;

  /* Standard input and output (method 6). */
  tODComStdio Stdio;

  int bSocketLibraryStarted;
};

/*
** One transport's operations. Unless noted, ODCom.cpp has checked the arguments and the transport
** checks whether it is open (or, for a socket, still live) itself; results are the layer's codes.
*/
struct tODComTransport {
  int nMethod;
  /* Opens the transport by itself: 1 when open. Null when it can only be adopted. */
  int (*pfOpen)(tPortHandle hPort);
  /* Takes over a handle the BBS opened. Null when it cannot be handed over. */
  void (*pfAdopt)(tPortHandle hPort, uintptr_t hExisting);
  /* Lets go of an open transport (ODCom.cpp clears the open flag). */
  void (*pfClose)(tPortHandle hPort);
  /* Called on an open handle; *pbIsCarrier is 0 on entry. */
  int (*pfCarrier)(tPortHandle hPort, int *pbIsCarrier);
  int (*pfSetDTR)(tPortHandle hPort, int bHigh);
  /* *pnWaiting is 0 on entry. */
  int (*pfOutbound)(tPortHandle hPort, int *pnWaiting);
  int (*pfClearInbound)(tPortHandle hPort);
  int (*pfClearOutbound)(tPortHandle hPort);
  /* *pnWaiting is 0 on entry. */
  int (*pfInbound)(tPortHandle hPort, int *pnWaiting);
  /* Called on an open handle: 0 with a byte, 3 when nothing is waiting, 1 on error. */
  int (*pfGetByte)(tPortHandle hPort, uint8_t *pbtOut, int bWait);
  /* Called on an open handle, nMilliseconds >= 0: 0 when input is ready, else 3. */
  int (*pfWaitForInput)(tPortHandle hPort, int nMilliseconds);
  /* Called on an open handle with the finished bytes; nRetryMs is the socket's would-block sleep. */
  int (*pfWrite)(tPortHandle hPort, const uint8_t *pbtData, size_t nLength, uint32_t nRetryMs);
  /* Called on an open handle: 0 when a write can no longer succeed (a send then fails at once
  ** instead of being gathered). Null when only a write can tell. */
  int (*pfWritable)(tPortHandle hPort);
};

extern const tODComTransport kODComSerialTransport;
extern const tODComTransport kODComDoor32Transport;
extern const tODComTransport kODComSocketTransport;
extern const tODComTransport kODComStdioTransport;

/*
** Every transport reports here when a read or write finds the caller gone (end of input, a closed
** or failed connection, a write that could not be completed); the carrier then reads as lost.
*/
void ODComReportLineLost(tPortHandle hPort);

/* The answers of a transport that has no driver queues: nothing counted, 14. */
int ODComNoQueueCount(tPortHandle hPort, int *pnWaiting);
int ODComNoQueue(tPortHandle hPort);

#endif
