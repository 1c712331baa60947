/*
** testpty.h - test lines other than a socket pair: a pseudo-terminal standing in for a serial port
** (Linux only), and the environment a library in the door's process reads.
*/
#ifndef TESTPTY_H
#define TESTPTY_H

#include <cstdint>

#include "testnet.h"

/*
** Opens a pseudo-terminal pair in raw mode: *pnLine is the terminal side, handed to the door as its
** serial line; *pnPeer is the other side, where the test plays the caller. Returns 1 on success,
** 0 where the platform has no pseudo-terminals.
*/
int TestPtyOpen(int *pnLine, int *pnPeer);
void TestPtyClose(int nFd);
/* Writes every byte. Returns 1 on success. */
int TestPtyWrite(int nFd, const void *pData, size_t nLength);
/* Reads until nWanted bytes arrived or nTimeoutMs passed. */
std::string TestPtyReadExactly(int nFd, size_t nWanted, int nTimeoutMs);

/* 1 where the platform can load a DOOR32.DLL (the test one sits beside the test executables). */
int TestPlatformHasDoor32(void);

/* Sets an environment variable of this process, seen by libraries loaded afterwards. */
int TestSetEnv(const char *pszName, const char *pszValue);

#endif
