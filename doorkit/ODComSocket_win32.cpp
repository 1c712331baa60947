/*
** ODComSocket_win32.cpp - the socket transport's calls on Windows, in Winsock 1.1: select, recv,
** send, ioctlsocket, getsockopt/setsockopt and closesocket. The socket stays in the mode the BBS
** gave it (blocking), so each receive and send comes after a select that says it will not wait.
*/
#include "ODComSocketPlat.h"

#include <winsock.h>

/*
** A blocking send that finds less room than it carries may wait for the peer to read (Wine does so
** for the part that did not fit). A writable socket always takes this much at once, so sending in
** such pieces keeps every stall inside the caller's one-second writability wait.
*/
static const size_t kSendPiece = 1024;

int ODComPlatStartup(void) {
  WSADATA WSAData;
  return WSAStartup(MAKEWORD(1, 1), &WSAData) == 0;
}

void ODComPlatCleanup(void) { WSACleanup(); }

int ODComPlatWait(uintptr_t hSocket, int bWrite, int64_t nMicroseconds) {
  SOCKET Socket = (SOCKET)hSocket;
  fd_set Set;
  FD_ZERO(&Set);
  FD_SET(Socket, &Set);

  struct timeval Timeout;
  struct timeval *pTimeout = nullptr;
  if (nMicroseconds >= 0) {
    Timeout.tv_sec = (long)(nMicroseconds / 1000000);
    Timeout.tv_usec = (long)(nMicroseconds % 1000000);
    pTimeout = &Timeout;
  }

  /* No exception set: out-of-band data would mark it ready while a plain recv still blocks. */
  int nResult = select(0, bWrite ? nullptr : &Set, bWrite ? &Set : nullptr, nullptr, pTimeout);
  if (nResult == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? kComWaitInterrupted : kComWaitFailed;
  return nResult == 0 ? kComWaitTimeout : kComWaitReady;
}

/* Sorts a Winsock error from recv or send into the layer's outcomes. */
static int ClassifyError(int nError) {
  if (nError == WSAEWOULDBLOCK) return kComIOWouldBlock;
  if (nError == WSAEINTR) return kComIOInterrupted;
  if (nError == WSAECONNRESET || nError == WSAECONNABORTED || nError == WSAESHUTDOWN) return kComIOClosed;
  return kComIOFailed;
}

int ODComPlatReceive(uintptr_t hSocket, uint8_t *pbtBuffer, int nSize, int bPeek, int *pnReceived) {
  *pnReceived = 0;
  int nResult = recv((SOCKET)hSocket, (char *)pbtBuffer, nSize, bPeek ? MSG_PEEK : 0);
  if (nResult == SOCKET_ERROR) return ClassifyError(WSAGetLastError());
  if (nResult == 0) return kComIOClosed;
  *pnReceived = nResult;
  return kComIODone;
}

int ODComPlatSend(uintptr_t hSocket, const uint8_t *pbtBuffer, size_t nSize, size_t *pnSent) {
  *pnSent = 0;
  if (nSize > kSendPiece) nSize = kSendPiece;
  int nResult = send((SOCKET)hSocket, (const char *)pbtBuffer, (int)nSize, 0);
  if (nResult == SOCKET_ERROR) return ClassifyError(WSAGetLastError());
  if (nResult == 0) return kComIOFailed;
  *pnSent = (size_t)nResult;
  return kComIODone;
}

int ODComPlatInbound(uintptr_t hSocket, int *pnWaiting) {
  u_long nWaiting = 0;
  if (ioctlsocket((SOCKET)hSocket, FIONREAD, &nWaiting) != 0) return 0;
  *pnWaiting = nWaiting > 0x7FFFFFFFul ? 0x7FFFFFFF : (int)nWaiting;
  return 1;
}

int ODComPlatGetNoDelay(uintptr_t hSocket, int *pnValue) {
  /* Winsock fills a BOOL-sized value, possibly only its first byte: start from zero. */
  int nValue = 0;
  int nLength = sizeof nValue;
  if (getsockopt((SOCKET)hSocket, IPPROTO_TCP, TCP_NODELAY, (char *)&nValue, &nLength) != 0) return 0;
  *pnValue = nLength == 1 ? (nValue & 0xFF) : nValue;
  return 1;
}

int ODComPlatSetNoDelay(uintptr_t hSocket, int nValue) {
  return setsockopt((SOCKET)hSocket, IPPROTO_TCP, TCP_NODELAY, (const char *)&nValue, sizeof nValue) == 0;
}

void ODComPlatCloseSocket(uintptr_t hSocket) { closesocket((SOCKET)hSocket); }

/*
** Windows hosts say which socket is the caller's with comm type 2 (or -SOCKET); a "local" drop
** file stays local here, as it always has.
*/
int ODComPlatIsConnectedSocket(uintptr_t) { return 0; }

/* Nothing to do: every process the door and the game start is created without inherited handles. */
void ODComPlatKeepFromChildren(uintptr_t) {}
