/*
** testnet.h - real loopback TCP connections for tests: one end is handed to the door as the
** caller's line, the test acts as the caller on the other.
*/
#ifndef TESTNET_H
#define TESTNET_H

#include <cstddef>
#include <cstdint>
#include <string>

typedef uintptr_t tTestSocket;

/* Listens on 127.0.0.1 on a free port, stored in *pnPort. Returns 1 on success. */
int TestListenOpen(tTestSocket *pListener, int *pnPort);
/* Accepts one connection within nTimeoutMs. Returns 1 on success. */
int TestListenAccept(tTestSocket listener, int nTimeoutMs, tTestSocket *pAccepted);
/* Connects to 127.0.0.1 on nPort. Returns 1 on success. */
int TestSocketConnectLoopback(int nPort, tTestSocket *pSocket);

/* Opens a connected loopback TCP pair. Returns 1 on success. */
int TestSocketPairOpen(tTestSocket *pDoorSide, tTestSocket *pPeerSide);
void TestSocketClose(tTestSocket s);
/* Sends every byte (blocking). Returns 1 on success. */
int TestSocketSend(tTestSocket s, const void *pData, size_t nLength);
int TestSocketSendText(tTestSocket s, const std::string &text);
/*
** Reads what arrives: waits up to nFirstMs for a first byte, then keeps reading until nothing
** more arrives for nQuietMs.
*/
std::string TestSocketRead(tTestSocket s, int nFirstMs, int nQuietMs);
/* Reads until nWanted bytes arrived or nTimeoutMs passed. */
std::string TestSocketReadExactly(tTestSocket s, size_t nWanted, int nTimeoutMs);
/* The two primitives the readers are built on: a readability wait and one receive (<= 0 at the end). */
int TestSocketWaitReadable(tTestSocket s, int nMs);
long TestSocketReceive(tTestSocket s, void *pBuffer, size_t nSize);
/* TCP_NODELAY as the socket reports it (0 or 1), -1 on error. */
int TestSocketGetNoDelay(tTestSocket s);
int TestSocketSetNoDelay(tTestSocket s, int bOn);
/* Makes the receive buffer small so a peer that stops reading stalls the sender quickly. */
int TestSocketSetReceiveBuffer(tTestSocket s, int nBytes);
int TestSocketSetSendBuffer(tTestSocket s, int nBytes);
/*
** A second handle on the same socket, so a test can look at it after the door closed its own.
** Returns 1 on success.
*/
int TestSocketDuplicate(tTestSocket s, tTestSocket *pCopy);
/* 1 when the socket is still open on this side (for checks that the door closed its end). */
int TestSocketPeerClosed(tTestSocket s, int nTimeoutMs);

#endif
