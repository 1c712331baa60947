/*
** ODComPlat.h - what ODCom_posix.cpp and ODCom_win32.cpp offer the connection layer: the socket
** calls, each in one small function, so ODCom.cpp keeps the rules and never sees an OS header.
**
** A socket is carried as uintptr_t: a descriptor number on Linux, a SOCKET on Windows.
*/
#ifndef ODCOMPLAT_H
#define ODCOMPLAT_H

#include <cstddef>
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

/*
** Waits until the socket is readable (bWrite 0) or writable (bWrite 1). nMicroseconds < 0 waits
** without limit, 0 only polls. An error or hang-up condition counts as ready, so the next receive
** or send reports it.
*/
int ODComPlatWait(uintptr_t hSocket, int bWrite, int64_t nMicroseconds);

/*
** Receives up to nSize bytes (bPeek leaves them queued). Called after a readable wait; on Linux it
** never blocks at all.
*/
int ODComPlatReceive(uintptr_t hSocket, uint8_t *pbtBuffer, int nSize, int bPeek, int *pnReceived);

/*
** Sends up to nSize bytes after a writable wait; a send may take fewer. Never raises SIGPIPE; on
** Linux it never blocks, on Windows it sends in pieces small enough not to.
*/
int ODComPlatSend(uintptr_t hSocket, const uint8_t *pbtBuffer, size_t nSize, size_t *pnSent);

/* Bytes queued for reading (FIONREAD). 1 on success. */
int ODComPlatInbound(uintptr_t hSocket, int *pnWaiting);

/* The TCP_NODELAY option. 1 on success. */
int ODComPlatGetNoDelay(uintptr_t hSocket, int *pnValue);
int ODComPlatSetNoDelay(uintptr_t hSocket, int nValue);

void ODComPlatCloseSocket(uintptr_t hSocket);

/*
** DOOR32.DLL's entry points are kept in the handle as this generic type and converted to their real
** types by the platform file that calls them.
*/
typedef void (*tODComProc)(void);

#endif
