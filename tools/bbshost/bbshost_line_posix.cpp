/*
** bbshost_line_posix.cpp - the loopback pair and the pseudo-terminal of the relayed host modes,
** and the relay itself. Writes block until done: a test host serves callers that read.
*/
#include "bbshost_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

/* A connected TCP pair on 127.0.0.1, as Synchronet keeps one per node. Returns 1. */
static int HostLoopbackPair(int *phDoor, int *phHost, char *pszError, size_t nErrorSize) {
  int hListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t nLength = sizeof address;
  *phDoor = *phHost = -1;
  if (hListener >= 0 && bind(hListener, (struct sockaddr *)&address, sizeof address) == 0 &&
      listen(hListener, 1) == 0 && getsockname(hListener, (struct sockaddr *)&address, &nLength) == 0) {
    *phHost = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*phHost >= 0 && connect(*phHost, (struct sockaddr *)&address, sizeof address) == 0)
      *phDoor = accept4(hListener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int nError = errno;
  if (hListener >= 0) close(hListener);
  if (*phDoor >= 0) return 1;
  if (*phHost >= 0) close(*phHost);
  *phHost = -1;
  snprintf(pszError, nErrorSize, "cannot make the loopback pair: %s", strerror(nError));
  return 0;
}

/* A pty left as the kernel makes it (cooked, echo on), 80 x 25 as the hosts set it. Returns 1. */
static int HostPty(int *phTerminal, int *phMaster, char *pszError, size_t nErrorSize) {
  *phTerminal = -1;
  *phMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char szName[128];
  if (*phMaster >= 0 && grantpt(*phMaster) == 0 && unlockpt(*phMaster) == 0 &&
      ptsname_r(*phMaster, szName, sizeof szName) == 0)
    *phTerminal = open(szName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*phTerminal >= 0) {
    struct winsize size;
    memset(&size, 0, sizeof size);
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(*phMaster, TIOCSWINSZ, &size);
    return 1;
  }
  snprintf(pszError, nErrorSize, "cannot make a pseudo-terminal: %s", strerror(errno));
  if (*phMaster >= 0) close(*phMaster);
  *phMaster = -1;
  return 0;
}

int HostOpenDoorLine(tHostLine eLine, int hSocket, tHostDoorLine *pLine, char *pszError, size_t nErrorSize) {
  pLine->hDoor = hSocket;
  pLine->hRelay = -1;
  pLine->bPty = eLine == kHostLinePty;
  if (eLine == kHostLinePassthru) return HostLoopbackPair(&pLine->hDoor, &pLine->hRelay, pszError, nErrorSize);
  if (eLine == kHostLinePty) return HostPty(&pLine->hDoor, &pLine->hRelay, pszError, nErrorSize);
  return 1;
}

void HostCloseDoorEnd(const tHostDoorLine *pLine, int hSocket) {
  if (pLine->hDoor >= 0 && pLine->hDoor != hSocket) close(pLine->hDoor);
}

/* Writes every byte, waiting while the far side is full. Returns 0 when it has gone. */
static int HostWriteAll(int hOut, const uint8_t *pbtData, size_t nLength) {
  while (nLength > 0) {
    ssize_t n = send(hOut, pbtData, nLength, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(hOut, pbtData, nLength);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    pbtData += n;
    nLength -= (size_t)n;
  }
  return 1;
}

int HostRelay(tHostNode *pNode, int bFromCaller) {
  uint8_t abtIn[4096], abtOut[2 * sizeof abtIn];
  int hIn = bFromCaller ? pNode->hSocket : pNode->hRelay;
  ssize_t n;
  do {
    n = read(hIn, abtIn, sizeof abtIn);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 1;
  if (n <= 0) return 0; /* end of input, or EIO from a pty whose door side has closed */
  size_t nOut = bFromCaller ? HostTelnetFromCaller(&pNode->nTelnetState, abtIn, (size_t)n, abtOut)
                            : HostTelnetToCaller(abtIn, (size_t)n, abtOut);
  /* A caller that has gone shows at its next read; the door's lost line at the door. */
  (void)HostWriteAll(bFromCaller ? pNode->hRelay : pNode->hSocket, abtOut, nOut);
  return 1;
}

void HostRelayClose(tHostNode *pNode, int bPassOnRest) {
  if (pNode->hRelay < 0) return;
  struct pollfd Poll = {pNode->hRelay, POLLIN, 0};
  while (bPassOnRest && poll(&Poll, 1, 0) > 0 && (Poll.revents & POLLIN) && HostRelay(pNode, 0)) {
  }
  close(pNode->hRelay);
  pNode->hRelay = -1;
}
