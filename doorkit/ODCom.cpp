/*
** ODCom.cpp - the connection layer: the handle, its setters, the rules each transport follows, the
** telnet filter's place in receiving and sending (the filter itself is ODComTelnet.cpp), and
** CP437-to-UTF-8 output. The OS calls live in ODCom_posix.cpp and ODCom_win32.cpp behind ODComPlat.h.
**
** Only the main thread uses a handle. Receives never block unless asked to; a send blocks at most
** about one second per stalled writability wait.
*/
#include "ODCom.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "ODComPlat.h"
#include "ODPlat.h"
#include "doorkit.h"

/* Serial read time-out modes, switched only when the wanted mode changes. */
enum { kReadTimeoutUnset = -1, kReadTimeoutReturnAtOnce = 0, kReadTimeoutBlock = 1 };

struct tPortInfo {
  int bIsOpen;
  int bIsClientHandle; /* handed over by the BBS: a serial one is not closed at the end */
  uint8_t btFlowControl;
  uint32_t nSpeed;
  uint8_t btPort;
  uint32_t nPortAddress;
  uint8_t btIRQLevel;
  uint8_t btWordFormat;
  uint32_t nReceiveBufferSize;
  uint32_t nTransmitBufferSize;
  uint8_t btFIFOSetting;
  int nMethod;
  void (*pfIdleCallback)(void);

  /* Serial port (method 3). */
  uintptr_t hSerial;
  int nReadTimeoutMode;

  /* DOOR32.DLL (method 4): the module and its six entry points. */
  tODComDoor32 Door32;

  /* Socket (method 5). */
  uintptr_t hSocket;
  int bSocketLive;   /* 0 once hung up: the descriptor is closed and may already be reused */
  int bNoDelaySaved; /* the option could be read at adoption, so it is put back at close */
  int nOldNoDelay;
  int bTelnet;
  tTelnetReceive Telnet;

  int bSocketLibraryStarted;
};

/* Waits of the socket transport. */
static const int64_t kPollReadMicroseconds = 100;
static const int64_t kWritableMicroseconds = 1000000;
static const uint32_t kReadRetryMs = 50;
static const uint32_t kSendRetryMs = 25;
static const uint32_t kSendByteRetryMs = 50;

/* How often an input wait on a serial port looks at the driver's receive queue. */
static const uint64_t kSerialInputPollMs = 5;

/* Telnet escaping of short texts uses the stack; longer ones a heap buffer. */
static const size_t kLocalEscapeInput = 512;

/* IBM code page 437, bytes 0x80-0xFF. */
const uint16_t cp437_unicode_table[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, /* 80 */
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, /* 88 */
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, /* 90 */
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, /* 98 */
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, /* A0 */
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, /* A8 */
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, /* B0 */
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, /* B8 */
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, /* C0 */
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, /* C8 */
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, /* D0 */
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, /* D8 */
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, /* E0 */
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, /* E8 */
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, /* F0 */
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, /* F8 */
};

/* ------------------------------------------------------------------------------------------------
** The handle and its settings.
*/

/*
** Creates a handle with the layer's defaults and starts the socket library. 0, or 2 when no memory
** is left.
*/
int ODComAlloc(tPortHandle *phPort) {
  if (phPort == nullptr) return kODRCGeneralFailure;
  tPortInfo *pPort = (tPortInfo *)calloc(1, sizeof(tPortInfo));
  if (pPort == nullptr) return kODRCNoMemory;

  pPort->btFlowControl = 128;
  pPort->btWordFormat = 3;
  pPort->nReceiveBufferSize = 1024;
  pPort->nTransmitBufferSize = 1024;
  pPort->btFIFOSetting = 129;
  pPort->nMethod = kComMethodUnspecified;
  pPort->nReadTimeoutMode = kReadTimeoutUnset;
  ODComTelnetReset(&pPort->Telnet);
  pPort->bSocketLibraryStarted = ODComPlatStartup();

  *phPort = pPort;
  return kODRCSuccess;
}

/* Frees a handle, closing it first if it is still open. */
void ODComFree(tPortHandle hPort) {
  if (hPort == nullptr) return;
  if (hPort->bIsOpen) ODComClose(hPort);
  if (hPort->bSocketLibraryStarted) ODComPlatCleanup();
  free(hPort);
}

int ODComSetFlowControl(tPortHandle hPort, uint8_t btFlowControlSetting) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->btFlowControl = btFlowControlSetting;
  return kODRCSuccess;
}

int ODComSetSpeed(tPortHandle hPort, uint32_t lSpeed) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->nSpeed = lSpeed;
  return kODRCSuccess;
}

int ODComSetPort(tPortHandle hPort, uint8_t btPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->btPort = btPort;
  return kODRCSuccess;
}

int ODComSetPortAddress(tPortHandle hPort, uint32_t nPortAddress) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->nPortAddress = nPortAddress;
  return kODRCSuccess;
}

int ODComSetIRQ(tPortHandle hPort, uint8_t btIRQLevel) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->btIRQLevel = btIRQLevel;
  return kODRCSuccess;
}

int ODComSetWordFormat(tPortHandle hPort, uint8_t btWordFormat) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->btWordFormat = btWordFormat;
  return kODRCSuccess;
}

int ODComSetRXBuf(tPortHandle hPort, uint32_t nReceiveBufferSize) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->nReceiveBufferSize = nReceiveBufferSize;
  return kODRCSuccess;
}

int ODComSetTXBuf(tPortHandle hPort, uint32_t nTransmitBufferSize) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->nTransmitBufferSize = nTransmitBufferSize;
  return kODRCSuccess;
}

int ODComSetFIFO(tPortHandle hPort, uint8_t btFIFOSetting) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->btFIFOSetting = btFIFOSetting;
  return kODRCSuccess;
}

int ODComSetIdleFunction(tPortHandle hPort, void (*pfCallback)(void)) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->pfIdleCallback = pfCallback;
  return kODRCSuccess;
}

/*
** Stores the method to use. 7 is the socket spoken as telnet: it stores 5 with the telnet flag on;
** every other value is stored as given, without telnet. The telnet state starts afresh.
*/
int ODComSetPreferredMethod(tPortHandle hPort, int nMethod) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  hPort->bTelnet = nMethod == kComMethodSocketTelnet;
  hPort->nMethod = hPort->bTelnet ? kComMethodSocket : nMethod;
  ODComTelnetReset(&hPort->Telnet);
  return kODRCSuccess;
}

int ODComGetMethod(tPortHandle hPort, int *pnMethod) {
  if (hPort == nullptr || pnMethod == nullptr) return kODRCGeneralFailure;
  *pnMethod = hPort->nMethod;
  return kODRCSuccess;
}

/* ------------------------------------------------------------------------------------------------
** Opening and closing.
*/

/*
** DOOR32.DLL, if it is there with all six entry points and its initialisation succeeds; else it is
** unloaded again. 1 when open.
*/
static int OpenDoor32(tPortHandle hPort) {
  if (!ODComPlatDoor32Load(&hPort->Door32)) return 0;
  if (!ODComPlatDoor32Initialize(&hPort->Door32)) {
    ODComPlatDoor32Unload(&hPort->Door32);
    return 0;
  }
  return 1;
}

/* The serial port numbered in the handle, with the handle's settings. 1 when open. */
static int OpenSerial(tPortHandle hPort) {
  tODComSerialSettings Settings;
  Settings.nSpeed = hPort->nSpeed;
  Settings.btFlowControl = hPort->btFlowControl;
  Settings.btWordFormat = hPort->btWordFormat;
  Settings.nReceiveBufferSize = hPort->nReceiveBufferSize;
  Settings.nTransmitBufferSize = hPort->nTransmitBufferSize;
  return ODComPlatSerialOpen(hPort->btPort, &Settings, &hPort->hSerial);
}

/*
** Opens the transport the method names by itself: 4 DOOR32.DLL, 3 the serial port, 0 the first of
** the two that opens. A socket is never opened here, only adopted. 0, or 1 when nothing opened.
*/
int ODComOpen(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  if (hPort->bIsOpen) return kODRCGeneralFailure;
  int nMethod = hPort->nMethod;
  if (nMethod != kComMethodUnspecified && nMethod != kComMethodSerial && nMethod != kComMethodDoor32) {
    return kODRCGeneralFailure;
  }

  if (nMethod != kComMethodSerial && OpenDoor32(hPort)) {
    hPort->nMethod = kComMethodDoor32;
  } else if (nMethod != kComMethodDoor32 && OpenSerial(hPort)) {
    hPort->nMethod = kComMethodSerial;
    hPort->nReadTimeoutMode = kReadTimeoutUnset;
  } else {
    return kODRCGeneralFailure;
  }
  hPort->bIsClientHandle = 0;
  hPort->bIsOpen = 1;
  return kODRCSuccess;
}

/*
** Adopts a transport the BBS opened. A socket keeps the session on TCP_NODELAY 0 and remembers the
** value it came with; anything else is a serial handle that stays the BBS's to close. 0.
*/
int ODComOpenFromExistingHandle(tPortHandle hPort, uintptr_t dwExistingHandle) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComPlatKeepFromChildren(dwExistingHandle);
  if (hPort->nMethod == kComMethodSocket) {
    hPort->hSocket = dwExistingHandle;
    hPort->bSocketLive = 1;
    hPort->bNoDelaySaved = ODComPlatGetNoDelay(dwExistingHandle, &hPort->nOldNoDelay);
    ODComPlatSetNoDelay(dwExistingHandle, 0);
    ODComTelnetReset(&hPort->Telnet);
  } else {
    hPort->hSerial = dwExistingHandle;
    hPort->bIsClientHandle = 1;
    hPort->nMethod = kComMethodSerial;
    hPort->nReadTimeoutMode = kReadTimeoutUnset;
  }
  hPort->bIsOpen = 1;
  return kODRCSuccess;
}

/*
** Closes the transport: DOOR32.DLL is shut down and unloaded, a socket or port closed. A handle
** the BBS handed over is only forgotten. 0.
*/
int ODComClose(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComTelnetReset(&hPort->Telnet);
  if (!hPort->bIsOpen) return kODRCSuccess;
  if (hPort->nMethod == kComMethodDoor32) {
    ODComPlatDoor32Shutdown(&hPort->Door32);
    ODComPlatDoor32Unload(&hPort->Door32);
  } else if (!hPort->bIsClientHandle && hPort->nMethod == kComMethodSocket && hPort->bSocketLive) {
    if (hPort->bNoDelaySaved) ODComPlatSetNoDelay(hPort->hSocket, hPort->nOldNoDelay);
    ODComPlatCloseSocket(hPort->hSocket);
    hPort->bSocketLive = 0;
  } else if (!hPort->bIsClientHandle && hPort->nMethod == kComMethodSerial) {
    ODComPlatSerialClose(hPort->hSerial);
  }
  hPort->bIsOpen = 0;
  return kODRCSuccess;
}

/* True when the handle is an open socket that has not been hung up. */
static int IsLiveSocket(tPortHandle hPort) {
  return hPort->bIsOpen && hPort->nMethod == kComMethodSocket && hPort->bSocketLive;
}

/* True when the handle is an open serial port, opened here or handed over. */
static int IsOpenSerial(tPortHandle hPort) { return hPort->bIsOpen && hPort->nMethod == kComMethodSerial; }

/* True when the handle is open on DOOR32.DLL. */
static int IsOpenDoor32(tPortHandle hPort) { return hPort->bIsOpen && hPort->nMethod == kComMethodDoor32; }

/* ------------------------------------------------------------------------------------------------
** Line state.
*/

/*
** Whether the caller is still there. DOOR32.DLL: until its offline event is signalled. Serial: the
** modem's carrier detect, 1 when it cannot be read. A socket that is not readable is; a readable
** one is only if a byte can be peeked (a closed or failed connection reads as no carrier).
*/
int ODComCarrier(tPortHandle hPort, int *pbIsCarrier) {
  if (hPort == nullptr || pbIsCarrier == nullptr) return kODRCGeneralFailure;
  *pbIsCarrier = 0;
  if (!hPort->bIsOpen) return kODRCSuccess;
  if (hPort->nMethod == kComMethodDoor32) {
    *pbIsCarrier = !ODComPlatDoor32Offline(&hPort->Door32);
    return kODRCSuccess;
  }
  if (hPort->nMethod == kComMethodSerial) {
    return ODComPlatSerialCarrier(hPort->hSerial, pbIsCarrier) ? kODRCSuccess : kODRCGeneralFailure;
  }
  if (hPort->nMethod != kComMethodSocket) return kODRCGeneralFailure;
  if (!hPort->bSocketLive) return kODRCSuccess;

  int nWait = ODComPlatWait(hPort->hSocket, 0, 0);
  if (nWait == kComWaitTimeout || nWait == kComWaitInterrupted) {
    *pbIsCarrier = 1;
  } else if (nWait == kComWaitReady) {
    uint8_t btPeek;
    int nPeeked = 0;
    int nIO = ODComPlatReceive(hPort->hSocket, &btPeek, 1, 1, &nPeeked);
    /* A readiness that came to nothing proves no hang-up. */
    *pbIsCarrier = (nIO == kComIODone && nPeeked == 1) || nIO == kComIOWouldBlock ||
                   nIO == kComIOInterrupted;
  }
  return kODRCSuccess;
}

/*
** Serial: DTR raised or dropped. Dropping the line closes a socket (the hang-up); raising it changes
** nothing. DOOR32.DLL: 14.
*/
int ODComSetDTR(tPortHandle hPort, int bHigh) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  if (hPort->nMethod == kComMethodDoor32) return kODRCUnsupported;
  if (IsOpenSerial(hPort)) {
    return ODComPlatSerialSetDTR(hPort->hSerial, bHigh) ? kODRCSuccess : kODRCGeneralFailure;
  }
  if (hPort->nMethod != kComMethodSocket) return kODRCGeneralFailure;
  if (!bHigh && IsLiveSocket(hPort)) {
    ODComPlatCloseSocket(hPort->hSocket);
    hPort->bSocketLive = 0;
    ODComTelnetReset(&hPort->Telnet);
  }
  return kODRCSuccess;
}

/* Bytes still to leave: only a serial port knows; the others report 0 and 14. */
int ODComOutbound(tPortHandle hPort, int *pnOutboundWaiting) {
  if (hPort == nullptr || pnOutboundWaiting == nullptr) return kODRCGeneralFailure;
  *pnOutboundWaiting = 0;
  if (hPort->nMethod == kComMethodSocket || hPort->nMethod == kComMethodDoor32) return kODRCUnsupported;
  if (!IsOpenSerial(hPort)) return kODRCGeneralFailure;
  return ODComPlatSerialOutbound(hPort->hSerial, pnOutboundWaiting) ? kODRCSuccess : kODRCGeneralFailure;
}

/* Drops unread input: serial only, 14 for the others. */
int ODComClearInbound(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  if (hPort->nMethod == kComMethodSocket || hPort->nMethod == kComMethodDoor32) return kODRCUnsupported;
  if (!IsOpenSerial(hPort)) return kODRCGeneralFailure;
  return ODComPlatSerialClearInbound(hPort->hSerial) ? kODRCSuccess : kODRCGeneralFailure;
}

/* Drops unsent output: serial only, 14 for the others. */
int ODComClearOutbound(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  if (hPort->nMethod == kComMethodSocket || hPort->nMethod == kComMethodDoor32) return kODRCUnsupported;
  if (!IsOpenSerial(hPort)) return kODRCGeneralFailure;
  return ODComPlatSerialClearOutbound(hPort->hSerial) ? kODRCSuccess : kODRCGeneralFailure;
}

/*
** Bytes waiting to be read: the serial driver's queue, or the socket's plus a byte the telnet
** machine holds back. DOOR32.DLL tells only whether something is there: 1 or 0.
*/
int ODComInbound(tPortHandle hPort, int *pnInboundWaiting) {
  if (hPort == nullptr || pnInboundWaiting == nullptr) return kODRCGeneralFailure;
  *pnInboundWaiting = 0;
  if (IsOpenSerial(hPort)) {
    return ODComPlatSerialInbound(hPort->hSerial, pnInboundWaiting) ? kODRCSuccess : kODRCGeneralFailure;
  }
  if (IsOpenDoor32(hPort)) {
    int nWait = ODComPlatDoor32WaitAvailable(&hPort->Door32, 0);
    if (nWait == kComWaitFailed) return kODRCGeneralFailure;
    *pnInboundWaiting = nWait == kComWaitReady;
    return kODRCSuccess;
  }
  if (!IsLiveSocket(hPort)) return kODRCGeneralFailure;
  int nWaiting = 0;
  if (!ODComPlatInbound(hPort->hSocket, &nWaiting)) return kODRCGeneralFailure;
  if (hPort->bTelnet && hPort->Telnet.bPending && nWaiting < INT_MAX) nWaiting++;
  *pnInboundWaiting = nWaiting;
  return kODRCSuccess;
}

/* ------------------------------------------------------------------------------------------------
** Receiving.
*/

/*
** One data byte from the socket. Not waiting, the socket gets 100 microseconds to become readable;
** waiting, without limit. In telnet mode each byte goes through the receive machine until a data
** byte results, a held-back byte first, and while a carriage return is undecided the wait is 20 ms.
** 0 with a byte, 3 when nothing is waiting or the peer closed, 1 on error.
*/
static int SocketGetByte(tPortHandle hPort, uint8_t *pbtOut, int bWait) {
  tTelnetReceive *pTelnet = &hPort->Telnet;
  for (;;) {
    if (hPort->bTelnet && pTelnet->bPending) {
      pTelnet->bPending = 0;
      if (ODComTelnetFeed(pTelnet, pTelnet->btPending, pbtOut)) return kODRCSuccess;
      continue;
    }

    int bAfterCR = hPort->bTelnet && pTelnet->nState == kTelnetAfterCR;
    int64_t nWait = bAfterCR ? kTelnetCRWaitMicroseconds : (bWait ? -1 : kPollReadMicroseconds);
    int nWaitResult = ODComPlatWait(hPort->hSocket, 0, nWait);
    if (nWaitResult == kComWaitInterrupted) continue;
    if (nWaitResult == kComWaitTimeout) {
      if (bAfterCR && ODComTelnetTimeout(pTelnet, pbtOut)) return kODRCSuccess;
      return kODRCNothingWaiting;
    }
    if (nWaitResult != kComWaitReady) {
      ODComTelnetReset(pTelnet);
      return kODRCGeneralFailure;
    }

    uint8_t btIn;
    int nReceived = 0;
    int nIO = ODComPlatReceive(hPort->hSocket, &btIn, 1, 0, &nReceived);
    if (nIO == kComIODone) {
      if (!hPort->bTelnet) {
        *pbtOut = btIn;
        return kODRCSuccess;
      }
      if (ODComTelnetFeed(pTelnet, btIn, pbtOut)) return kODRCSuccess;
    } else if (nIO == kComIOWouldBlock) {
      if (!bWait) return kODRCNothingWaiting;
      ODPlatSleep(kReadRetryMs);
    } else if (nIO == kComIOClosed) {
      ODComTelnetReset(pTelnet);
      return kODRCNothingWaiting;
    } else if (nIO != kComIOInterrupted) {
      ODComTelnetReset(pTelnet);
      return kODRCGeneralFailure;
    }
  }
}

/*
** One byte from the serial port. The read time-outs are switched between returning at once and
** blocking only when the wanted mode differs from the last one set.
*/
static int SerialGetByte(tPortHandle hPort, uint8_t *pbtOut, int bWait) {
  int nMode = bWait ? kReadTimeoutBlock : kReadTimeoutReturnAtOnce;
  if (hPort->nReadTimeoutMode != nMode) {
    if (!ODComPlatSerialSetReadMode(hPort->hSerial, bWait)) return kODRCGeneralFailure;
    hPort->nReadTimeoutMode = nMode;
  }
  for (;;) {
    int nRead = 0;
    int nIO = ODComPlatSerialRead(hPort->hSerial, bWait, pbtOut, &nRead);
    if (nIO == kComIOInterrupted) continue;
    if (nIO == kComIODone) return nRead == 1 ? kODRCSuccess : kODRCNothingWaiting;
    return nIO == kComIOClosed ? kODRCNothingWaiting : kODRCGeneralFailure;
  }
}

/*
** One byte from DOOR32.DLL once its available-data event is signalled: not waited for at all, or
** without limit. Nothing: 3, or 1 when the wait ended without data.
*/
static int Door32GetByte(tPortHandle hPort, uint8_t *pbtOut, int bWait) {
  int nWait = ODComPlatDoor32WaitAvailable(&hPort->Door32, bWait ? -1 : 0);
  if (nWait != kComWaitReady) return bWait ? kODRCGeneralFailure : kODRCNothingWaiting;
  return ODComPlatDoor32Read(&hPort->Door32, pbtOut, 1) == 1 ? kODRCSuccess : kODRCNothingWaiting;
}

int ODComGetByte(tPortHandle hPort, char *pbtNext, int bWait) {
  if (hPort == nullptr || pbtNext == nullptr) return kODRCGeneralFailure;
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  uint8_t btNext = 0;
  int nResult;
  if (hPort->nMethod == kComMethodSerial) {
    nResult = SerialGetByte(hPort, &btNext, bWait);
  } else if (hPort->nMethod == kComMethodDoor32) {
    nResult = Door32GetByte(hPort, &btNext, bWait);
  } else if (hPort->nMethod != kComMethodSocket) {
    return kODRCGeneralFailure;
  } else if (!hPort->bSocketLive) {
    return kODRCNothingWaiting;
  } else {
    nResult = SocketGetByte(hPort, &btNext, bWait);
  }
  if (nResult == kODRCSuccess) *pbtNext = (char)btNext;
  return nResult;
}

/* Reads what is waiting, without blocking: 0 with the count (possibly none), 1 on an early error. */
int ODComGetBuffer(tPortHandle hPort, uint8_t *pbtBuffer, int nSize, int *pnBytesRead) {
  if (hPort == nullptr || pnBytesRead == nullptr || nSize < 0 || (pbtBuffer == nullptr && nSize > 0)) {
    return kODRCGeneralFailure;
  }
  *pnBytesRead = 0;
  while (*pnBytesRead < nSize) {
    char chNext;
    int nResult = ODComGetByte(hPort, &chNext, 0);
    if (nResult == kODRCNothingWaiting) break;
    if (nResult != kODRCSuccess) return *pnBytesRead == 0 ? nResult : kODRCSuccess;
    pbtBuffer[(*pnBytesRead)++] = (uint8_t)chNext;
  }
  return kODRCSuccess;
}

/*
** Polls the serial driver's receive queue until a byte is there or nMilliseconds passed. A port whose
** queue cannot be read is slept on for the whole time.
*/
static int SerialWaitForInput(tPortHandle hPort, int nMilliseconds) {
  uint64_t nDeadline = ODPlatMonotonicMs() + (uint64_t)nMilliseconds;
  for (;;) {
    int nWaiting = 0;
    if (!ODComPlatSerialInbound(hPort->hSerial, &nWaiting)) nWaiting = 0;
    if (nWaiting > 0) return kODRCSuccess;
    uint64_t nNow = ODPlatMonotonicMs();
    if (nNow >= nDeadline) return kODRCNothingWaiting;
    uint64_t nLeft = nDeadline - nNow;
    ODPlatSleep((uint32_t)(nLeft < kSerialInputPollMs ? nLeft : kSerialInputPollMs));
  }
}

/*
** Waits up to nMilliseconds for input. DOOR32.DLL waits on its available-data event; a serial
** port's receive queue is looked at every few milliseconds. A byte the telnet machine holds back, or an undecided carriage return, is
** ready at once. A socket that turns readable only because the peer closed does not count: the
** rest of the time is slept, so a caller looping on this never spins.
*/
int ODComWaitForInput(tPortHandle hPort, int nMilliseconds) {
  if (nMilliseconds < 0) nMilliseconds = 0;
  if (hPort != nullptr && IsOpenDoor32(hPort)) {
    int nWait = ODComPlatDoor32WaitAvailable(&hPort->Door32, nMilliseconds);
    if (nWait == kComWaitReady) return kODRCSuccess;
    if (nWait == kComWaitFailed) ODPlatSleep((uint32_t)nMilliseconds);
    return kODRCNothingWaiting;
  }
  if (hPort != nullptr && IsOpenSerial(hPort)) return SerialWaitForInput(hPort, nMilliseconds);
  if (hPort == nullptr || !IsLiveSocket(hPort)) {
    ODPlatSleep((uint32_t)nMilliseconds);
    return kODRCNothingWaiting;
  }
  if (hPort->bTelnet && ODComTelnetHolding(&hPort->Telnet)) {
    return kODRCSuccess;
  }

  uint64_t nDeadline = ODPlatMonotonicMs() + (uint64_t)nMilliseconds;
  for (;;) {
    uint64_t nNow = ODPlatMonotonicMs();
    uint64_t nLeftMs = nNow >= nDeadline ? 0 : nDeadline - nNow;
    int nWait = ODComPlatWait(hPort->hSocket, 0, (int64_t)nLeftMs * 1000);
    if (nWait == kComWaitInterrupted) continue;
    if (nWait == kComWaitTimeout) return kODRCNothingWaiting;
    if (nWait == kComWaitReady) {
      uint8_t btPeek;
      int nPeeked = 0;
      int nIO = ODComPlatReceive(hPort->hSocket, &btPeek, 1, 1, &nPeeked);
      if (nIO == kComIODone && nPeeked == 1) return kODRCSuccess;
      if (nIO == kComIOWouldBlock || nIO == kComIOInterrupted) {
        /* A readiness that came to nothing: try again without spinning on it. */
        if (nLeftMs == 0) return kODRCNothingWaiting;
        ODPlatSleep(1);
        continue;
      }
    }
    /* Closed or failed: nothing will arrive. */
    nNow = ODPlatMonotonicMs();
    if (nNow < nDeadline) ODPlatSleep((uint32_t)(nDeadline - nNow));
    return kODRCNothingWaiting;
  }
}

/* ------------------------------------------------------------------------------------------------
** Sending.
*/

/*
** Writes every byte to the socket: up to 1 second for it to become writable before each send
** (else the rest is dropped and the send fails), nRetryMs of sleep when it would block.
*/
static int SocketWrite(tPortHandle hPort, const uint8_t *pbtData, size_t nLength, uint32_t nRetryMs) {
  while (nLength > 0) {
    int nWait = ODComPlatWait(hPort->hSocket, 1, kWritableMicroseconds);
    if (nWait == kComWaitInterrupted) continue;
    if (nWait != kComWaitReady) return kODRCGeneralFailure;

    size_t nSent = 0;
    int nIO = ODComPlatSend(hPort->hSocket, pbtData, nLength, &nSent);
    if (nIO == kComIODone) {
      pbtData += nSent;
      nLength -= nSent;
    } else if (nIO == kComIOWouldBlock) {
      ODPlatSleep(nRetryMs);
    } else if (nIO != kComIOInterrupted) {
      return kODRCGeneralFailure;
    }
  }
  return kODRCSuccess;
}

/*
** Hands the finished bytes to the transport: DOOR32.DLL and the serial port take the whole buffer
** in one call.
*/
static int TransportWrite(tPortHandle hPort, const uint8_t *pbtData, size_t nLength, uint32_t nRetryMs) {
  if (IsOpenDoor32(hPort)) {
    return ODComPlatDoor32Write(&hPort->Door32, pbtData, nLength) ? kODRCSuccess : kODRCGeneralFailure;
  }
  if (IsOpenSerial(hPort)) {
    return ODComPlatSerialWrite(hPort->hSerial, pbtData, nLength) ? kODRCSuccess : kODRCGeneralFailure;
  }
  if (!IsLiveSocket(hPort)) return kODRCGeneralFailure;
  return SocketWrite(hPort, pbtData, nLength, nRetryMs);
}

/* Escapes for telnet when the connection needs it, then writes. 0 or 1; frees nothing it was given. */
static int SendEscaped(tPortHandle hPort, const uint8_t *pbtText, size_t nLength) {
  uint8_t abtLocal[2 * kLocalEscapeInput];
  uint8_t *pbtEscaped = nullptr;
  if (hPort->nMethod == kComMethodSocket && hPort->bTelnet) {
    uint8_t *pbtOut = abtLocal;
    if (nLength > kLocalEscapeInput) {
      if (nLength > SIZE_MAX / 2) {
        od_control.error_code = ERR_LIMIT;
        return kODRCGeneralFailure;
      }
      pbtEscaped = (uint8_t *)malloc(2 * nLength);
      if (pbtEscaped == nullptr) {
        od_control.error_code = ERR_MEMORY;
        return kODRCGeneralFailure;
      }
      pbtOut = pbtEscaped;
    }
    nLength = ODComTelnetEscape(pbtText, nLength, pbtOut);
    pbtText = pbtOut;
  }
  int nResult = TransportWrite(hPort, pbtText, nLength, kSendRetryMs);
  free(pbtEscaped);
  return nResult;
}

/* The checks every send makes; kODRCSuccess when there is something to send on an open port. */
static int SendCheck(tPortHandle hPort, const uint8_t *pbtBuffer, int nSize) {
  if (hPort == nullptr || nSize < 0 || (pbtBuffer == nullptr && nSize > 0)) return kODRCGeneralFailure;
  if (nSize > 0 && !hPort->bIsOpen) return kODRCGeneralFailure;
  return kODRCSuccess;
}

/*
** Sends a buffer: converted from CP437 to UTF-8 when od_control asks for it (a failed conversion
** leaves its error code in od_control and fails the send), escaped for telnet, then written. 0 or 1.
*/
int ODComSendBuffer(tPortHandle hPort, const uint8_t *pbtBuffer, int nSize) {
  if (SendCheck(hPort, pbtBuffer, nSize) != kODRCSuccess) return kODRCGeneralFailure;
  if (nSize == 0) return kODRCSuccess;
  if (!od_control.cp437_to_utf8) return SendEscaped(hPort, pbtBuffer, (size_t)nSize);
  int nConverted = nSize;
  uint8_t *pbtConverted = ODComCP437ToUnicode(pbtBuffer, &nConverted);
  if (pbtConverted == nullptr) return kODRCGeneralFailure;
  int nResult = SendEscaped(hPort, pbtConverted, (size_t)nConverted);
  free(pbtConverted);
  return nResult;
}

int ODComSendControl(tPortHandle hPort, const uint8_t *pbtBuffer, int nSize) {
  if (SendCheck(hPort, pbtBuffer, nSize) != kODRCSuccess) return kODRCGeneralFailure;
  if (nSize == 0) return kODRCSuccess;
  return SendEscaped(hPort, pbtBuffer, (size_t)nSize);
}

/* One byte: through ODComSendBuffer when it must be converted or escaped, else sent as it is. */
int ODComSendByte(tPortHandle hPort, uint8_t btToSend) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  if (od_control.cp437_to_utf8 || hPort->bTelnet) return ODComSendBuffer(hPort, &btToSend, 1);
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  return TransportWrite(hPort, &btToSend, 1, kSendByteRetryMs);
}

/* ------------------------------------------------------------------------------------------------
** CP437 to UTF-8.
*/

/* The UTF-8 length of one CP437 byte. */
static int UTF8Length(uint8_t btChar) {
  if (btChar < 0x80) return 1;
  return cp437_unicode_table[btChar - 0x80] < 0x800 ? 2 : 3;
}

/* The UTF-8 length of a CP437 text; 1 when it would not fit an int (or the arguments are bad). */
int ODComCP437ToUnicodeLen(const uint8_t *pbtBuffer, int nLength, int *pnUnicodeLength) {
  if (pnUnicodeLength == nullptr || nLength < 0 || (pbtBuffer == nullptr && nLength > 0)) {
    return kODRCGeneralFailure;
  }
  int64_t nTotal = 0;
  for (int i = 0; i < nLength; i++) nTotal += UTF8Length(pbtBuffer[i]);
  if (nTotal > INT_MAX) return kODRCGeneralFailure;
  *pnUnicodeLength = (int)nTotal;
  return kODRCSuccess;
}

/*
** A new malloc()ed buffer holding the text in UTF-8, its length stored back. On failure null, with
** od_control.error_code 5 for a length overflow, 1 for no memory, 3 for bad arguments.
*/
uint8_t *ODComCP437ToUnicode(const uint8_t *pbtBuffer, int *pnLength) {
  if (pnLength == nullptr || *pnLength < 0 || (pbtBuffer == nullptr && *pnLength > 0)) {
    od_control.error_code = ERR_PARAMETER;
    return nullptr;
  }
  int nLength = *pnLength;
  int nUnicodeLength = 0;
  if (ODComCP437ToUnicodeLen(pbtBuffer, nLength, &nUnicodeLength) != kODRCSuccess) {
    od_control.error_code = ERR_LIMIT;
    return nullptr;
  }
  uint8_t *pbtOut = (uint8_t *)malloc(nUnicodeLength > 0 ? (size_t)nUnicodeLength : 1);
  if (pbtOut == nullptr) {
    od_control.error_code = ERR_MEMORY;
    return nullptr;
  }

  uint8_t *pbtNext = pbtOut;
  for (int i = 0; i < nLength; i++) {
    uint8_t btChar = pbtBuffer[i];
    if (btChar < 0x80) {
      *pbtNext++ = btChar;
      continue;
    }
    unsigned nCode = cp437_unicode_table[btChar - 0x80];
    if (nCode < 0x800) {
      *pbtNext++ = (uint8_t)(0xC0 | (nCode >> 6));
    } else {
      *pbtNext++ = (uint8_t)(0xE0 | (nCode >> 12));
      *pbtNext++ = (uint8_t)(0x80 | ((nCode >> 6) & 0x3F));
    }
    *pbtNext++ = (uint8_t)(0x80 | (nCode & 0x3F));
  }
  *pnLength = nUnicodeLength;
  return pbtOut;
}
