/*
** ODComPlat.h - what the OS halves offer the connection layer's transports: the socket
** (ODComSocket_*.cpp), serial port (ODComSerial_*.cpp) and DOOR32.DLL (ODComDoor32_*.cpp) calls,
** each in one small function, so the transports keep the rules and never see an OS header.
**
** A socket is carried as uintptr_t: a descriptor number on Linux, a SOCKET on Windows.
*/
#ifndef ODCOMPLAT_H
#define ODCOMPLAT_H

#include <cstddef>
#include <cstdint>

/* How a wait ended. */
enum {
  kComWaitReady = 0,
  kComWaitTimeout,
  kComWaitInterrupted,
  kComWaitFailed
};

/* How a receive or send ended. */
enum {
  kComIODone = 0,     /* some bytes moved; the count is stored */
  kComIOWouldBlock,
  kComIOInterrupted,
  kComIOClosed,       /* the peer closed (or reset) the connection */
  kComIOFailed
};

/* Starts the socket library (Winsock 1.1 on Windows). 1 when a matching cleanup is owed. */
int ODComPlatStartup(void);
void ODComPlatCleanup(void);

/*
** Waits until the socket is readable (bWrite 0) or writable (bWrite 1). nMicroseconds < 0 waits
** without limit, 0 only polls. An error or hang-up condition counts as ready, so the next receive
** or send reports it.
*/
int ODComPlatWait(uintptr_t hSocket, int bWrite, int64_t nMicroseconds);

/*
** Receives up to nSize bytes (bPeek leaves them queued). Called after a readable wait; on Linux it
** never blocks at all.
*/
int ODComPlatReceive(uintptr_t hSocket, uint8_t *pbtBuffer, int nSize, int bPeek, int *pnReceived);

/*
** Sends up to nSize bytes after a writable wait; a send may take fewer. Never raises SIGPIPE; on
** Linux it never blocks, on Windows it sends in pieces small enough not to.
*/
int ODComPlatSend(uintptr_t hSocket, const uint8_t *pbtBuffer, size_t nSize, size_t *pnSent);

/* Bytes queued for reading (FIONREAD). 1 on success. */
int ODComPlatInbound(uintptr_t hSocket, int *pnWaiting);

/* The TCP_NODELAY option. 1 on success. */
int ODComPlatGetNoDelay(uintptr_t hSocket, int *pnValue);
int ODComPlatSetNoDelay(uintptr_t hSocket, int nValue);

void ODComPlatCloseSocket(uintptr_t hSocket);

/* 1 when the value is an open, connected (not listening) stream socket of this process. */
int ODComPlatIsConnectedSocket(uintptr_t hSocket);

/* Keeps an adopted socket or port out of every program the door starts later. */
void ODComPlatKeepFromChildren(uintptr_t hHandle);

/* ------------------------------------------------------------------------------------------------
** Serial port. A port is carried as uintptr_t: a descriptor number on Linux, a HANDLE on Windows.
*/

/* What the layer asks of a port it opens itself. */
struct tODComSerialSettings {
  uint32_t nSpeed;        /* bits per second; 0 leaves the driver's speed */
  uint8_t btFlowControl;  /* 128 leaves it; bit value 2 RTS/CTS; anything else RTS on, CTS not watched */
  uint8_t btWordFormat;   /* bits 0-1 data bits - 5; bit 2 two stop bits; bits 3-4 parity 0, 8 odd, 24 even */
  uint32_t nReceiveBufferSize;
  uint32_t nTransmitBufferSize;
};

/*
** Opens serial port nPort (0 is the first: COM1, /dev/ttyS0) for reading and writing, exclusive,
** with the settings applied and DTR raised. 1 on success; on any failure the port is closed again.
*/
int ODComPlatSerialOpen(unsigned nPort, const tODComSerialSettings *pSettings, uintptr_t *phSerial);
void ODComPlatSerialClose(uintptr_t hSerial);

/* The modem's carrier detect line. 1 when the status could be read. */
int ODComPlatSerialCarrier(uintptr_t hSerial, int *pbCarrier);
/* Raises (bHigh 1) or drops DTR. 1 on success. */
int ODComPlatSerialSetDTR(uintptr_t hSerial, int bHigh);

/* Sets reads to block until a byte arrives (bBlock 1) or to return at once. 1 on success. */
int ODComPlatSerialSetReadMode(uintptr_t hSerial, int bBlock);
/*
** Reads at most one byte: kComIODone with *pnRead 0 or 1, kComIOClosed after a hang-up, or a failure.
** bWait repeats the read mode last set, for a platform that waits by other means.
*/
int ODComPlatSerialRead(uintptr_t hSerial, int bWait, uint8_t *pbtByte, int *pnRead);
/* One blocking write of every byte. 1 when all were written; else the port's error state is cleared. */
int ODComPlatSerialWrite(uintptr_t hSerial, const uint8_t *pbtBuffer, size_t nSize);

/* Bytes waiting in the driver's send (Outbound) and receive (Inbound) queues. 1 on success. */
int ODComPlatSerialOutbound(uintptr_t hSerial, int *pnWaiting);
int ODComPlatSerialInbound(uintptr_t hSerial, int *pnWaiting);
/* Drops unread input or unsent output. 1 on success. */
int ODComPlatSerialClearInbound(uintptr_t hSerial);
int ODComPlatSerialClearOutbound(uintptr_t hSerial);

/* ------------------------------------------------------------------------------------------------
** DOOR32.DLL. Only Windows has it; elsewhere loading always fails.
*/

/*
** The entry points are kept as this generic type and converted to their real types by the platform
** file that calls them.
*/
typedef void (*tODComProc)(void);

struct tODComDoor32 {
  void *hModule;
  tODComProc pfInitialize;
  tODComProc pfShutdown;
  tODComProc pfWrite;
  tODComProc pfRead;
  tODComProc pfGetAvailableEventHandle;
  tODComProc pfGetOfflineEventHandle;
};

/* Loads the library and finds all six entry points. 1 on success; else nothing stays loaded. */
int ODComPlatDoor32Load(tODComDoor32 *pDoor32);
void ODComPlatDoor32Unload(tODComDoor32 *pDoor32);
/* DoorInitialize / DoorShutdown: 1 when the library reports success. */
int ODComPlatDoor32Initialize(const tODComDoor32 *pDoor32);
void ODComPlatDoor32Shutdown(const tODComDoor32 *pDoor32);
/* 1 when the offline event is signalled (the caller has gone). */
int ODComPlatDoor32Offline(const tODComDoor32 *pDoor32);
/*
** Waits up to nMilliseconds (< 0 without limit, 0 only looks) for the available-data event. A wait
** without limit also ends when the caller goes offline, so a lost caller cannot hang the door.
*/
int ODComPlatDoor32WaitAvailable(const tODComDoor32 *pDoor32, int nMilliseconds);
/* DoorRead: the number of bytes read into pbtBuffer. */
int ODComPlatDoor32Read(const tODComDoor32 *pDoor32, uint8_t *pbtBuffer, int nSize);
/* DoorWrite with the whole buffer: 1 when the library reports success. */
int ODComPlatDoor32Write(const tODComDoor32 *pDoor32, const uint8_t *pbtBuffer, size_t nSize);

#endif
