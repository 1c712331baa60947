/*
** testpty_posix.cpp - pseudo-terminals, a loopback listener and the environment on Linux.
*/
#include "testpty.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

/* Both ends raw, so neither echo nor line editing changes the bytes a test sends. */
static int MakeRaw(int nFd) {
  struct termios Term;
  if (tcgetattr(nFd, &Term) != 0) return 0;
  cfmakeraw(&Term);
  return tcsetattr(nFd, TCSANOW, &Term) == 0;
}

int TestPtyOpen(int *pnLine, int *pnPeer) {
  // O_NOCTTY, here and for the line side, keeps the pseudo-terminal from becoming the controlling
  // terminal of the test process.
  int nPeer = posix_openpt(O_RDWR | O_NOCTTY);
  if (nPeer < 0) return 0;
  // The line side can be opened only after grantpt and unlockpt. ptsname may return a static
  // buffer, so the name is used at once.
  const char *pszName = (grantpt(nPeer) == 0 && unlockpt(nPeer) == 0) ? ptsname(nPeer) : nullptr;
  int nLine = pszName != nullptr ? open(pszName, O_RDWR | O_NOCTTY) : -1;
  if (nLine < 0 || !MakeRaw(nLine) || !MakeRaw(nPeer)) {
    if (nLine >= 0) close(nLine);
    close(nPeer);
    return 0;
  }
  *pnLine = nLine;
  *pnPeer = nPeer;
  return 1;
}

void TestPtyClose(int nFd) { close(nFd); }

int TestPtyWrite(int nFd, const void *pData, size_t nLength) {
  const char *p = (const char *)pData;
  while (nLength > 0) {
    ssize_t n = write(nFd, p, nLength);
    // An interrupted write is repeated from the same position; a short one moves p on and
    // continues with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    p += n;
    nLength -= (size_t)n;
  }
  return 1;
}

std::string TestPtyReadExactly(int nFd, size_t nWanted, int nTimeoutMs) {
  std::string out;
  // One deadline covers the whole read, however many chunks arrive. The steady clock keeps it
  // unaffected by changes to the system time.
  auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  while (out.size() < nWanted) {
    auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
    if (nLeft.count() <= 0) break;
    struct pollfd Poll = {nFd, POLLIN, 0};
    // A timeout or a signal leads back to the deadline check, which works out the time left
    // afresh.
    if (poll(&Poll, 1, (int)nLeft.count()) <= 0) continue;
    char buf[256];
    size_t nAsk = nWanted - out.size() < sizeof buf ? nWanted - out.size() : sizeof buf;
    ssize_t n = read(nFd, buf, nAsk);
    // A closed other side ends the read here, and the bytes gathered so far are returned.
    if (n <= 0) break;
    out.append(buf, (size_t)n);
  }
  return out;
}

int TestSetEnv(const char *pszName, const char *pszValue) { return setenv(pszName, pszValue, 1) == 0; }

int TestPlatformHasDoor32(void) { return 0; }
