/*
** testpty_win32.cpp - the environment on Windows. There are no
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

/* The process environment block, not the C runtime's copy: the library reads it from there. */
int TestSetEnv(const char *pszName, const char *pszValue) {
  return SetEnvironmentVariableA(pszName, pszValue) != 0;
}

int TestPlatformHasDoor32(void) { return 1; }
