/*
** ODComSocket_posix.cpp - the socket transport's calls on Linux. The BBS hands the door its
** caller's TCP socket as a descriptor; it stays in the mode the BBS gave it (blocking), so every
** receive and send here asks not to wait itself (MSG_DONTWAIT) and the waiting is done by poll.
*/
#include "ODComSocketPlat.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

int ODComPlatStartup(void) { return 0; }

void ODComPlatCleanup(void) {}

int ODComPlatWait(uintptr_t hSocket, int bWrite, int64_t nMicroseconds) {
  struct pollfd Poll;
  Poll.fd = (int)hSocket;
  Poll.events = bWrite ? POLLOUT : POLLIN;
  Poll.revents = 0;

  /* ppoll, because the kernel's 100 microsecond wait is finer than poll's milliseconds. */
  struct timespec Timeout;
  struct timespec *pTimeout = nullptr;
  if (nMicroseconds >= 0) {
    Timeout.tv_sec = (time_t)(nMicroseconds / 1000000);
    Timeout.tv_nsec = (long)(nMicroseconds % 1000000) * 1000;
    pTimeout = &Timeout;
  }

  int nResult = ppoll(&Poll, 1, pTimeout, nullptr);
  if (nResult < 0) return errno == EINTR ? kComWaitInterrupted : kComWaitFailed;
  if (nResult == 0) return kComWaitTimeout;
  if (Poll.revents & POLLNVAL) return kComWaitFailed;
  return kComWaitReady;
}

/* Sorts an errno from recv or send into the layer's outcomes. */
static int ClassifyError(int nError) {
  if (nError == EAGAIN || nError == EWOULDBLOCK) return kComIOWouldBlock;
  if (nError == EINTR) return kComIOInterrupted;
  if (nError == ECONNRESET || nError == EPIPE) return kComIOClosed;
  return kComIOFailed;
}

int ODComPlatReceive(uintptr_t hSocket, uint8_t *pbtBuffer, int nSize, int bPeek, int *pnReceived) {
  *pnReceived = 0;
  ssize_t nResult = recv((int)hSocket, pbtBuffer, (size_t)nSize, MSG_DONTWAIT | (bPeek ? MSG_PEEK : 0));
  if (nResult < 0) return ClassifyError(errno);
  if (nResult == 0) return kComIOClosed;
  *pnReceived = (int)nResult;
  return kComIODone;
}

int ODComPlatSend(uintptr_t hSocket, const uint8_t *pbtBuffer, size_t nSize, size_t *pnSent) {
  *pnSent = 0;
  ssize_t nResult = send((int)hSocket, pbtBuffer, nSize, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (nResult < 0) return ClassifyError(errno);
  if (nResult == 0) return kComIOFailed;
  *pnSent = (size_t)nResult;
  return kComIODone;
}

int ODComPlatInbound(uintptr_t hSocket, int *pnWaiting) {
  int nWaiting = 0;
  if (ioctl((int)hSocket, FIONREAD, &nWaiting) != 0) return 0;
  *pnWaiting = nWaiting;
  return 1;
}

int ODComPlatGetNoDelay(uintptr_t hSocket, int *pnValue) {
  int nValue = 0;
  socklen_t nLength = sizeof nValue;
  if (getsockopt((int)hSocket, IPPROTO_TCP, TCP_NODELAY, &nValue, &nLength) != 0) return 0;
  *pnValue = nValue;
  return 1;
}

int ODComPlatSetNoDelay(uintptr_t hSocket, int nValue) {
  return setsockopt((int)hSocket, IPPROTO_TCP, TCP_NODELAY, &nValue, sizeof nValue) == 0;
}

/* Not retried on EINTR: on Linux the descriptor is gone either way. */
void ODComPlatCloseSocket(uintptr_t hSocket) { close((int)hSocket); }

/*
** A stream socket with a peer. Stream, because a datagram socket cannot carry a caller; a peer,
** because a listening or never-connected socket has none (getpeername answers ENOTCONN).
*/
int ODComPlatIsConnectedSocket(uintptr_t hSocket) {
  if (hSocket > (uintptr_t)INT_MAX) return 0;
  int hDescriptor = (int)hSocket;
  int nType = 0;
  socklen_t nLength = sizeof nType;
  if (getsockopt(hDescriptor, SOL_SOCKET, SO_TYPE, &nType, &nLength) != 0 || nType != SOCK_STREAM)
    return 0;
  struct sockaddr_storage Peer;
  socklen_t nPeerLength = sizeof Peer;
  return getpeername(hDescriptor, (struct sockaddr *)&Peer, &nPeerLength) == 0;
}

/* Close-on-exec: a child must never hold the caller's line open after the door lets it go. */
void ODComPlatKeepFromChildren(uintptr_t hHandle) {
  int nFlags = fcntl((int)hHandle, F_GETFD);
  if (nFlags >= 0) fcntl((int)hHandle, F_SETFD, nFlags | FD_CLOEXEC);
}
