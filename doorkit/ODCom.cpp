/*
** ODCom.cpp - the connection layer: the handle, its setters, and each public call checked and
** dispatched through the table of the transport the handle's method names (ODComSerial.cpp,
** ODComDoor32.cpp, ODComSocket.cpp, ODComStdio.cpp). Sending passes the text through CP437-to-UTF-8
** conversion (ODComCP437.cpp) and the telnet filter's escaping (ODComTelnet.cpp) on its way to the
** transport, gathered (ODComGather.cpp) so that a screen leaves in one write.
**
** Only the main thread calls the layer; the gathering's flusher thread writes too, so each call
** holds the handle's lock.
*/
#include "ODCom.h"

#include <cstdint>
#include <cstdlib>

#include "ODComPlat.h"
#include "ODComTransport.h"
#include "ODPlat.h"
#include "doorkit.h"

/* The socket's would-block sleep. */
static const uint32_t kSendRetryMs = 25;

/* Telnet escaping of short texts uses the stack; longer ones a heap buffer. */
static const size_t kLocalEscapeInput = 512;

/* Every transport, and those ODComOpen tries in turn when no method was chosen. */
static const tODComTransport *const kTransports[] = {&kODComSerialTransport, &kODComDoor32Transport,
                                                     &kODComSocketTransport, &kODComStdioTransport};
static const tODComTransport *const kOpenOrder[] = {&kODComDoor32Transport, &kODComSerialTransport};

/* The transport of the handle's method; null for a method no transport serves. */
static const tODComTransport *Transport(tPortHandle hPort) {
  for (const tODComTransport *pTransport : kTransports) {
    if (pTransport->nMethod == hPort->nMethod) return pTransport;
  }
  return nullptr;
}

int ODComNoQueueCount(tPortHandle, int *) { return kODRCUnsupported; }

int ODComNoQueue(tPortHandle) { return kODRCUnsupported; }

void ODComReportLineLost(tPortHandle hPort) { hPort->bLineLost = 1; }

int ODComLineLost(tPortHandle hPort) { return hPort != nullptr && hPort->bLineLost; }

/* Hands finished bytes to the open transport: the gathering's way out. */
static int TransportWrite(tPortHandle hPort, const uint8_t *pbtData, size_t nLength) {
  const tODComTransport *pTransport = hPort->bIsOpen ? Transport(hPort) : nullptr;
  if (pTransport == nullptr) return kODRCGeneralFailure;
  int nResult = pTransport->pfWrite(hPort, pbtData, nLength, kSendRetryMs);
  if (nResult != kODRCSuccess) ODComReportLineLost(hPort); /* a write it could not complete loses the line */
  return nResult;
}

/* Sends what is gathered before the layer waits, checks the line or lets it go. */
static void FlushBeforeLineWork(tPortHandle hPort) {
  if (hPort->bIsOpen) ODComGatherFlushKeepingFailure(hPort->pGather);
}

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
  pPort->pGather = ODComGatherNew(pPort, TransportWrite);
  if (pPort->pGather == nullptr) {
    free(pPort);
    return kODRCNoMemory;
  }
  pPort->bSocketLibraryStarted = ODComPlatStartup();

  *phPort = pPort;
  return kODRCSuccess;
}

/* Frees a handle, closing it first if it is still open. */
void ODComFree(tPortHandle hPort) {
  if (hPort == nullptr) return;
  if (hPort->bIsOpen) ODComClose(hPort);
  ODComGatherFree(hPort->pGather);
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
  ODComHold hold(hPort);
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

/* Opens one transport by itself; 0, or 1 when it did not open. */
static int OpenWith(tPortHandle hPort, const tODComTransport *pTransport) {
  if (pTransport->pfOpen == nullptr || !pTransport->pfOpen(hPort)) return kODRCGeneralFailure;
  hPort->nMethod = pTransport->nMethod;
  hPort->bLineLost = 0;
  hPort->bIsClientHandle = 0;
  hPort->bIsOpen = 1;
  return kODRCSuccess;
}

/*
** Opens the transport the method names by itself: 4 DOOR32.DLL, 3 the serial port, 6 standard
** input and output, 0 the first of DOOR32.DLL and the serial port that opens. A socket is never
** opened here, only adopted. 0, or 1 when nothing opened.
*/
int ODComOpen(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  if (hPort->bIsOpen) return kODRCGeneralFailure;
  if (hPort->nMethod != kComMethodUnspecified) {
    const tODComTransport *pTransport = Transport(hPort);
    return pTransport != nullptr ? OpenWith(hPort, pTransport) : kODRCGeneralFailure;
  }
  for (const tODComTransport *pTransport : kOpenOrder) {
    if (OpenWith(hPort, pTransport) == kODRCSuccess) return kODRCSuccess;
  }
  return kODRCGeneralFailure;
}

/*
** Adopts a transport the BBS opened: a socket for method 5, else a serial handle that stays the
** BBS's to close. 0.
*/
int ODComOpenFromExistingHandle(tPortHandle hPort, uintptr_t dwExistingHandle) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  ODComPlatKeepFromChildren(dwExistingHandle);
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr || pTransport->pfAdopt == nullptr) pTransport = &kODComSerialTransport;
  pTransport->pfAdopt(hPort, dwExistingHandle);
  hPort->bLineLost = 0;
  hPort->bIsOpen = 1;
  return kODRCSuccess;
}

/*
** Closes the transport: what is gathered is sent, DOOR32.DLL is shut down and unloaded, a socket
** or port closed. A handle the BBS handed over is only forgotten. The flusher stops with the line.
** 0.
*/
int ODComClose(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  {
    ODComHold hold(hPort);
    ODComTelnetReset(&hPort->Telnet);
    if (!hPort->bIsOpen) return kODRCSuccess;
    FlushBeforeLineWork(hPort);
    ODComGatherDrop(hPort->pGather); /* a failure nobody will hear of now */
    const tODComTransport *pTransport = Transport(hPort);
    if (pTransport != nullptr) pTransport->pfClose(hPort);
    hPort->bIsOpen = 0;
  }
  ODComGatherStop(hPort->pGather);
  return kODRCSuccess;
}

/* ------------------------------------------------------------------------------------------------
** Line state.
*/

/* Whether the caller is still there; 0 on a closed handle and once a read or write found it gone. */
int ODComCarrier(tPortHandle hPort, int *pbIsCarrier) {
  if (hPort == nullptr || pbIsCarrier == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  *pbIsCarrier = 0;
  if (!hPort->bIsOpen || hPort->bLineLost) return kODRCSuccess;
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr) return kODRCGeneralFailure;
  return pTransport->pfCarrier(hPort, pbIsCarrier);
}

/* Raises or drops the line: DTR on a serial port, the hang-up on a socket; 14 for DOOR32.DLL. */
int ODComSetDTR(tPortHandle hPort, int bHigh) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  if (!bHigh) FlushBeforeLineWork(hPort);
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr) return kODRCGeneralFailure;
  return pTransport->pfSetDTR(hPort, bHigh);
}

/* Bytes still to leave once the gathered ones are out: only a serial port knows; the others report
** 0 and 14. */
int ODComOutbound(tPortHandle hPort, int *pnOutboundWaiting) {
  if (hPort == nullptr || pnOutboundWaiting == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  FlushBeforeLineWork(hPort);
  *pnOutboundWaiting = 0;
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr) return kODRCGeneralFailure;
  return pTransport->pfOutbound(hPort, pnOutboundWaiting);
}

/* Drops unread input: serial only, 14 for the others. */
int ODComClearInbound(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr) return kODRCGeneralFailure;
  return pTransport->pfClearInbound(hPort);
}

/* Drops unsent output: the gathered bytes always, the driver's queue on a serial port only (14 for
** the others). */
int ODComClearOutbound(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  ODComGatherDrop(hPort->pGather);
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr) return kODRCGeneralFailure;
  return pTransport->pfClearOutbound(hPort);
}

/* Bytes waiting to be read, as far as the transport can tell. */
int ODComInbound(tPortHandle hPort, int *pnInboundWaiting) {
  if (hPort == nullptr || pnInboundWaiting == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  *pnInboundWaiting = 0;
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr) return kODRCGeneralFailure;
  return pTransport->pfInbound(hPort, pnInboundWaiting);
}

/* ------------------------------------------------------------------------------------------------
** Receiving.
*/

/* One byte: 0 with it, 3 when nothing is waiting (also when the peer closed), 1 on error. */
int ODComGetByte(tPortHandle hPort, char *pbtNext, int bWait) {
  if (hPort == nullptr || pbtNext == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  if (bWait) FlushBeforeLineWork(hPort);
  const tODComTransport *pTransport = Transport(hPort);
  if (pTransport == nullptr) return kODRCGeneralFailure;
  uint8_t btNext = 0;
  int nResult = pTransport->pfGetByte(hPort, &btNext, bWait);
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
** Waits up to nMilliseconds for input. A handle without an open transport is slept on for the whole
** time, so a caller looping on this never spins.
*/
int ODComWaitForInput(tPortHandle hPort, int nMilliseconds) {
  if (nMilliseconds < 0) nMilliseconds = 0;
  ODComHold hold(hPort);
  const tODComTransport *pTransport = hPort != nullptr && hPort->bIsOpen ? Transport(hPort) : nullptr;
  if (pTransport != nullptr) {
    FlushBeforeLineWork(hPort);
    return pTransport->pfWaitForInput(hPort, nMilliseconds);
  }
  ODPlatSleep((uint32_t)nMilliseconds);
  return kODRCNothingWaiting;
}

/* ------------------------------------------------------------------------------------------------
** Sending.
*/

/* Gathers the finished bytes for the open transport; a line known to be down fails at once. */
static int GatherForTransport(tPortHandle hPort, const uint8_t *pbtData, size_t nLength) {
  const tODComTransport *pTransport = hPort->bIsOpen ? Transport(hPort) : nullptr;
  if (pTransport == nullptr || hPort->bLineLost) return kODRCGeneralFailure;
  if (pTransport->pfWritable != nullptr && !pTransport->pfWritable(hPort)) return kODRCGeneralFailure;
  return ODComGatherSend(hPort->pGather, pbtData, nLength);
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
  int nResult = GatherForTransport(hPort, pbtText, nLength);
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
  ODComHold hold(hPort);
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
  ODComHold hold(hPort);
  if (SendCheck(hPort, pbtBuffer, nSize) != kODRCSuccess) return kODRCGeneralFailure;
  if (nSize == 0) return kODRCSuccess;
  return SendEscaped(hPort, pbtBuffer, (size_t)nSize);
}

/* One byte: through ODComSendBuffer when it must be converted or escaped, else gathered as it is. */
int ODComSendByte(tPortHandle hPort, uint8_t btToSend) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  if (od_control.cp437_to_utf8 || hPort->bTelnet) return ODComSendBuffer(hPort, &btToSend, 1);
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  return GatherForTransport(hPort, &btToSend, 1);
}

/* Sends what is gathered now: 0, or 1 when that write (or an earlier one of the flusher) failed. */
int ODComFlush(tPortHandle hPort) {
  if (hPort == nullptr) return kODRCGeneralFailure;
  ODComHold hold(hPort);
  if (!hPort->bIsOpen) return kODRCSuccess;
  return ODComGatherFlush(hPort->pGather);
}
