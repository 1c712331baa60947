/*
** ODComSocketPlat.h - the socket calls the OS halves (ODComSocket_*.cpp) offer the socket transport,
** each in one small function, so ODComSocket.cpp keeps the rules and never sees an OS header.
**
** A socket is carried as uintptr_t: a descriptor number on Linux, a SOCKET on Windows.
*/
#ifndef ODCOMSOCKETPLAT_H
#define ODCOMSOCKETPLAT_H

#include <cstddef>
#include <cstdint>

#include "ODComPlat.h"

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

/* 1 when the value is an open, connected (not listening) stream socket of this process. */
int ODComPlatIsConnectedSocket(uintptr_t hSocket);

#endif
