/*
 * Implements the test socket primitives with POSIX calls, a tTestSocket being the file descriptor
 * cast to an integer. Functions that create a socket write their out parameters only on success
 * and close a half-made socket on failure. A descriptor handed out belongs to the caller, who
 * releases it with TestSocketClose.
 */
#include "testnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static int WaitReadable(int fd, int nMs) {
  struct pollfd p = {fd, POLLIN, 0};
  int r;
  // A signal restarts the wait with the full nMs. A hangup or an error also makes poll return
  // above 0, so the receive that follows gets to report the end.
  do {
    r = poll(&p, 1, nMs);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

int TestListenOpen(tTestSocket *pListener, int *pnPort) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  struct sockaddr_in addr;
  // The zeroed port asks the kernel for a free one; getsockname then reads the chosen number back
  // into addr.
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(s, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(s, 1) != 0 ||
      getsockname(s, (struct sockaddr *)&addr, &len) != 0) {
    close(s);
    return 0;
  }
  *pListener = (tTestSocket)s;
  *pnPort = ntohs(addr.sin_port);
  return 1;
}

int TestListenAccept(tTestSocket listener, int nTimeoutMs, tTestSocket *pAccepted) {
  if (!WaitReadable((int)listener, nTimeoutMs)) return 0;
  int s = accept((int)listener, nullptr, nullptr);
  if (s < 0) return 0;
  *pAccepted = (tTestSocket)s;
  return 1;
}

int TestSocketConnectLoopback(int nPort, tTestSocket *pSocket) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((uint16_t)nPort);
  if (connect(s, (struct sockaddr *)&addr, sizeof addr) != 0) {
    close(s);
    return 0;
  }
  *pSocket = (tTestSocket)s;
  return 1;
}

void TestSocketClose(tTestSocket s) { close((int)s); }

int TestSocketSend(tTestSocket s, const void *pData, size_t nLength) {
  const char *p = (const char *)pData;
  while (nLength > 0) {
    // With MSG_NOSIGNAL a send on a broken connection returns an error instead of raising SIGPIPE,
    // whose default action ends the process. A short send just moves p on for the next round.
    ssize_t n = send((int)s, p, nLength, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    p += n;
    nLength -= (size_t)n;
  }
  return 1;
}

int TestSocketWaitReadable(tTestSocket s, int nMs) { return WaitReadable((int)s, nMs); }

long TestSocketReceive(tTestSocket s, void *pBuffer, size_t nSize) {
  ssize_t n;
  do {
    n = recv((int)s, pBuffer, nSize, 0);
  } while (n < 0 && errno == EINTR);
  return (long)n;
}

int TestSocketGetNoDelay(tTestSocket s) {
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt((int)s, IPPROTO_TCP, TCP_NODELAY, &v, &len) != 0) return -1;
  return v != 0;
}

int TestSocketSetNoDelay(tTestSocket s, int bOn) {
  int v = bOn ? 1 : 0;
  return setsockopt((int)s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
}

int TestSocketSetReceiveBuffer(tTestSocket s, int nBytes) {
  return setsockopt((int)s, SOL_SOCKET, SO_RCVBUF, &nBytes, sizeof nBytes) == 0;
}

int TestSocketSetSendBuffer(tTestSocket s, int nBytes) {
  return setsockopt((int)s, SOL_SOCKET, SO_SNDBUF, &nBytes, sizeof nBytes) == 0;
}

// Both descriptors refer to one socket, so closing either leaves the connection up until the other
// is closed too.
int TestSocketDuplicate(tTestSocket s, tTestSocket *pCopy) {
  int copy = dup((int)s);
  if (copy < 0) return 0;
  *pCopy = (tTestSocket)copy;
  return 1;
}

// Reads and discards pending data, since the end of the stream shows only after it. Each chunk
// starts the timeout anew; a line silent for nTimeoutMs gives 0.
int TestSocketPeerClosed(tTestSocket s, int nTimeoutMs) {
  char buf[256];
  while (WaitReadable((int)s, nTimeoutMs)) {
    ssize_t n = recv((int)s, buf, sizeof buf, 0);
    if (n <= 0) return 1;
  }
  return 0;
}
