/*
** ODComPlat.h - what the OS halves of all transports share: how a wait and a receive or send ended,
** starting the socket library, and keeping an adopted line from child programs. Each transport's
** own calls are in ODComSocketPlat.h, ODComSerialPlat.h and ODComDoor32Plat.h.
*/
#ifndef ODCOMPLAT_H
#define ODCOMPLAT_H

#include <cstdint>

/* How a wait ended. */
enum {
  kComWaitReady = 0,
  kComWaitTimeout,
  kComWaitInterrupted,
  kComWaitFailed
};

/* How a receive or send ended. */
enum {
  kComIODone = 0,     /* some bytes moved; the count is stored */
  kComIOWouldBlock,
  kComIOInterrupted,
  kComIOClosed,       /* the peer closed (or reset) the connection */
  kComIOFailed
};

/* Starts the socket library (Winsock 1.1 on Windows). 1 when a matching cleanup is owed. */
int ODComPlatStartup(void);
void ODComPlatCleanup(void);

/* Keeps an adopted socket or port out of every program the door starts later. */
void ODComPlatKeepFromChildren(uintptr_t hHandle);

#endif
