/*
 * Implements the test socket primitives on Winsock, a tTestSocket being the SOCKET handle cast to
 * an integer. Opening a listener or connecting starts Winsock on first use; the other functions
 * take a socket that already exists and so rely on that having happened. Out parameters are
 * written only on success, and the caller closes the sockets it receives with TestSocketClose.
 */
#include "testnet.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// Runs WSAStartup until it succeeds once and remembers that in bStarted, so a failed start is
// tried again by the next call. Winsock then stays up for the life of the process.
static int StartWinsock(void) {
  static int bStarted = 0;
  if (!bStarted) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    bStarted = 1;
  }
  return 1;
}

static int WaitReadable(SOCKET s, int nMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Splits the time into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Winsock
  // ignores the first argument of select, hence the 0.
  struct timeval tv = {nMs / 1000, (nMs % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &tv) > 0;
}

int TestListenOpen(tTestSocket *pListener, int *pnPort) {
  if (!StartWinsock()) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return 0;
  struct sockaddr_in addr;
  // The zeroed port lets the system pick a free one, which getsockname reads back below.
  ZeroMemory(&addr, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(s, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(s, 1) != 0 ||
      getsockname(s, (struct sockaddr *)&addr, &len) != 0) {
    closesocket(s);
    return 0;
  }
  *pListener = (tTestSocket)s;
  *pnPort = ntohs(addr.sin_port);
  return 1;
}

int TestListenAccept(tTestSocket listener, int nTimeoutMs, tTestSocket *pAccepted) {
  if (!WaitReadable((SOCKET)listener, nTimeoutMs)) return 0;
  SOCKET s = accept((SOCKET)listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) return 0;
  *pAccepted = (tTestSocket)s;
  return 1;
}

int TestSocketConnectLoopback(int nPort, tTestSocket *pSocket) {
  if (!StartWinsock()) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return 0;
  struct sockaddr_in addr;
  ZeroMemory(&addr, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((u_short)nPort);
  if (connect(s, (struct sockaddr *)&addr, sizeof addr) != 0) {
    closesocket(s);
    return 0;
  }
  *pSocket = (tTestSocket)s;
  return 1;
}

void TestSocketClose(tTestSocket s) { closesocket((SOCKET)s); }

int TestSocketSend(tTestSocket s, const void *pData, size_t nLength) {
  const char *p = (const char *)pData;
  while (nLength > 0) {
    int n = send((SOCKET)s, p, (int)nLength, 0);
    // SOCKET_ERROR is -1, so one test covers failure; a partial send goes round again with the
    // rest.
    if (n <= 0) return 0;
    p += n;
    nLength -= (size_t)n;
  }
  return 1;
}

int TestSocketWaitReadable(tTestSocket s, int nMs) { return WaitReadable((SOCKET)s, nMs); }

long TestSocketReceive(tTestSocket s, void *pBuffer, size_t nSize) {
  return recv((SOCKET)s, (char *)pBuffer, (int)nSize, 0);
}

int TestSocketGetNoDelay(tTestSocket s) {
  BOOL v = FALSE;
  int len = sizeof v;
  if (getsockopt((SOCKET)s, IPPROTO_TCP, TCP_NODELAY, (char *)&v, &len) != 0) return -1;
  return v != 0;
}

int TestSocketSetNoDelay(tTestSocket s, int bOn) {
  BOOL v = bOn ? TRUE : FALSE;
  return setsockopt((SOCKET)s, IPPROTO_TCP, TCP_NODELAY, (const char *)&v, sizeof v) == 0;
}

int TestSocketSetReceiveBuffer(tTestSocket s, int nBytes) {
  return setsockopt((SOCKET)s, SOL_SOCKET, SO_RCVBUF, (const char *)&nBytes, sizeof nBytes) == 0;
}

int TestSocketSetSendBuffer(tTestSocket s, int nBytes) {
  return setsockopt((SOCKET)s, SOL_SOCKET, SO_SNDBUF, (const char *)&nBytes, sizeof nBytes) == 0;
}

// WSADuplicateSocketA describes the socket for a given process, here this same one, and WSASocketA
// turns that description into a second handle. The underlying connection stays open until both
// handles are closed.
int TestSocketDuplicate(tTestSocket s, tTestSocket *pCopy) {
  WSAPROTOCOL_INFOA info;
  if (WSADuplicateSocketA((SOCKET)s, GetCurrentProcessId(), &info) != 0) return 0;
  SOCKET copy = WSASocketA(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
  if (copy == INVALID_SOCKET) return 0;
  *pCopy = (tTestSocket)copy;
  return 1;
}

// Pending data has to be read away before the end of the stream can show, so the bytes are thrown
// out and the wait starts anew after each chunk. Both an orderly close (0) and a receive error
// such as a reset count as closed.
int TestSocketPeerClosed(tTestSocket s, int nTimeoutMs) {
  char buf[256];
  while (WaitReadable((SOCKET)s, nTimeoutMs)) {
    int n = recv((SOCKET)s, buf, sizeof buf, 0);
    if (n <= 0) return 1;
  }
  return 0;
}
