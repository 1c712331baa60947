/*
** testpty_win32.cpp - a loopback listener and the environment on Windows. There are no
** pseudo-terminals here.
*/
#include "testpty.h"

#include <winsock2.h>
#include <ws2tcpip.h>

int TestPtyOpen(int *pnLine, int *pnPeer) {
  (void)pnLine;
  (void)pnPeer;
  return 0;
}

void TestPtyClose(int nFd) { (void)nFd; }

int TestPtyWrite(int nFd, const void *pData, size_t nLength) {
  (void)nFd;
  (void)pData;
  (void)nLength;
  return 0;
}

std::string TestPtyReadExactly(int nFd, size_t nWanted, int nTimeoutMs) {
  (void)nFd;
  (void)nWanted;
  (void)nTimeoutMs;
  return std::string();
}

static int StartWinsock(void) {
  static int bStarted = 0;
  if (!bStarted) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    bStarted = 1;
  }
  return 1;
}

int TestListenOpen(tTestSocket *pListener, int *pnPort) {
  if (!StartWinsock()) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return 0;
  struct sockaddr_in addr;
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
  fd_set set;
  FD_ZERO(&set);
  FD_SET((SOCKET)listener, &set);
  struct timeval tv = {nTimeoutMs / 1000, (nTimeoutMs % 1000) * 1000};
  if (select(0, &set, nullptr, nullptr, &tv) <= 0) return 0;
  SOCKET s = accept((SOCKET)listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) return 0;
  *pAccepted = (tTestSocket)s;
  return 1;
}

/* The process environment block, not the C runtime's copy: the library reads it from there. */
int TestSetEnv(const char *pszName, const char *pszValue) {
  return SetEnvironmentVariableA(pszName, pszValue) != 0;
}

int TestPlatformHasDoor32(void) { return 1; }
