/*
** ODCom.h - the connection layer: the only code that talks to the caller's line.
**
** One handle hides four transports: a socket handed over by the BBS (optionally speaking telnet),
** a serial port, the outside DOOR32.DLL library, and the door's own standard input and output.
** Results are the layer's own small codes.
*/
#ifndef ODCOM_H
#define ODCOM_H

#include <cstddef>
#include <cstdint>

enum {
  kODRCSuccess = 0,
  kODRCGeneralFailure = 1,
  kODRCNoMemory = 2,
  kODRCNothingWaiting = 3,
  kODRCUnsupported = 14
};

/* Methods as stored in the handle; 7 is accepted by ODComSetPreferredMethod only. */
enum {
  kComMethodUnspecified = 0,
  kComMethodSerial = 3,
  kComMethodDoor32 = 4,
  kComMethodSocket = 5,
  kComMethodStdio = 6,
  kComMethodSocketTelnet = 7
};

struct tPortInfo;
typedef tPortInfo *tPortHandle;

int ODComAlloc(tPortHandle *phPort);
void ODComFree(tPortHandle hPort);

int ODComSetFlowControl(tPortHandle hPort, uint8_t btFlowControlSetting);
int ODComSetSpeed(tPortHandle hPort, uint32_t lSpeed);
int ODComSetPort(tPortHandle hPort, uint8_t btPort);
int ODComSetPortAddress(tPortHandle hPort, uint32_t nPortAddress);
int ODComSetIRQ(tPortHandle hPort, uint8_t btIRQLevel);
int ODComSetWordFormat(tPortHandle hPort, uint8_t btWordFormat);
int ODComSetRXBuf(tPortHandle hPort, uint32_t nReceiveBufferSize);
int ODComSetTXBuf(tPortHandle hPort, uint32_t nTransmitBufferSize);
int ODComSetFIFO(tPortHandle hPort, uint8_t btFIFOSetting);
int ODComSetIdleFunction(tPortHandle hPort, void (*pfCallback)(void));
int ODComSetPreferredMethod(tPortHandle hPort, int nMethod);
int ODComGetMethod(tPortHandle hPort, int *pnMethod);

int ODComOpen(tPortHandle hPort);
int ODComOpenFromExistingHandle(tPortHandle hPort, uintptr_t dwExistingHandle);
/*
** 1 when the value names an open, connected stream socket of this process (never a listening
** one): what a host that writes "local" beside a live socket has handed over. Always 0 on Windows.
*/
int ODComIsConnectedSocket(uintptr_t hHandle);
int ODComClose(tPortHandle hPort);

int ODComCarrier(tPortHandle hPort, int *pbIsCarrier);
/* 1 once a read or write of this handle found the caller gone. */
int ODComLineLost(tPortHandle hPort);
int ODComSetDTR(tPortHandle hPort, int bHigh);
int ODComOutbound(tPortHandle hPort, int *pnOutboundWaiting);
int ODComClearInbound(tPortHandle hPort);
int ODComClearOutbound(tPortHandle hPort);
int ODComInbound(tPortHandle hPort, int *pnInboundWaiting);

int ODComGetByte(tPortHandle hPort, char *pbtNext, int bWait);
int ODComGetBuffer(tPortHandle hPort, uint8_t *pbtBuffer, int nSize, int *pnBytesRead);
int ODComSendByte(tPortHandle hPort, uint8_t btToSend);
int ODComSendBuffer(tPortHandle hPort, const uint8_t *pbtBuffer, int nSize);
/* The same for control bytes (AVATAR codes and their parameters): never converted to UTF-8, only
** escaped for telnet. */
int ODComSendControl(tPortHandle hPort, const uint8_t *pbtBuffer, int nSize);
/*
** Sends are gathered and written together (ODComGather.h): before any wait for input, hang-up or
** close (the kit also flushes at each kernel pass and before it sleeps), when the buffer fills,
** and a few milliseconds after the first gathered byte at the latest. A failed write fails the
** send that made it, or, when the flusher thread made it, the next send or ODComFlush.
** ODComFlush writes what is gathered now.
*/
int ODComFlush(tPortHandle hPort);

/*
** Waits up to nMilliseconds for input to become readable (or, in telnet mode, for a pending byte
** or carriage return to be ready). kODRCSuccess when something is waiting, kODRCNothingWaiting
** otherwise. The kernel uses it to sleep in the connection instead of spinning.
*/
int ODComWaitForInput(tPortHandle hPort, int nMilliseconds);

/* CP437 to UTF-8. The returned buffer is malloc()ed; the caller frees it. */
uint8_t *ODComCP437ToUnicode(const uint8_t *pbtBuffer, int *pnLength);
int ODComCP437ToUnicodeLen(const uint8_t *pbtBuffer, int nLength, int *pnUnicodeLength);
/* One character of the Basic Multilingual Plane as UTF-8 into pbtOut (room for 3); the byte count. */
int ODComPutUtf8(uint16_t wCode, uint8_t *pbtOut);
extern const uint16_t cp437_unicode_table[128];

#include "ODComTelnet.h"

#endif
