/*
** ODComSocket.cpp - the socket transport (method 5): a TCP socket the BBS handed over, never opened
** here. In telnet mode every received byte goes through the telnet filter (ODComTelnet.cpp). The
** OS calls are in ODComSocket_posix.cpp and ODComSocket_win32.cpp.
**
** Receives never block unless asked to; a send blocks at most about one second per stalled
** writability wait.
*/
#include <climits>

#include "ODComSocketPlat.h"
#include "ODComTransport.h"
#include "ODPlat.h"

/* Waits of the socket transport. */
/* A read that does not wait only asks whether a byte is there: every kernel pass makes one after its
** last byte, and a pause there delays the door's answer to each key. */
static const int64_t kPollReadMicroseconds = 0;
static const int64_t kWritableMicroseconds = 1000000;
static const uint32_t kReadRetryMs = 50;

/* True when the handle is an open socket that has not been hung up. */
static int IsLive(tPortHandle hPort) { return hPort->bIsOpen && hPort->bSocketLive; }

/* Keeps the session on TCP_NODELAY 0 and remembers the value the socket came with. */
static void SocketAdopt(tPortHandle hPort, uintptr_t hExisting) {
  hPort->hSocket = hExisting;
  hPort->bSocketLive = 1;
  hPort->bNoDelaySaved = ODComPlatGetNoDelay(hExisting, &hPort->nOldNoDelay);
  ODComPlatSetNoDelay(hExisting, 0);
  ODComTelnetReset(&hPort->Telnet);
}

int ODComIsConnectedSocket(uintptr_t hHandle) { return ODComPlatIsConnectedSocket(hHandle); }

static void SocketClose(tPortHandle hPort) {
  if (hPort->bIsClientHandle || !hPort->bSocketLive) return;
  if (hPort->bNoDelaySaved) ODComPlatSetNoDelay(hPort->hSocket, hPort->nOldNoDelay);
  ODComPlatCloseSocket(hPort->hSocket);
  hPort->bSocketLive = 0;
}

/*
** A socket that is not readable is connected; a readable one only if a byte can be peeked (a
** closed or failed connection reads as no carrier).
*/
static int SocketCarrier(tPortHandle hPort, int *pbIsCarrier) {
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

/* Dropping the line closes the socket (the hang-up); raising it changes nothing. */
static int SocketSetDTR(tPortHandle hPort, int bHigh) {
  if (!bHigh && IsLive(hPort)) {
    ODComPlatCloseSocket(hPort->hSocket);
    hPort->bSocketLive = 0;
    ODComTelnetReset(&hPort->Telnet);
  }
  return kODRCSuccess;
}

/* The socket's queue plus a byte the telnet filter holds back. */
static int SocketInbound(tPortHandle hPort, int *pnWaiting) {
  if (!IsLive(hPort)) return kODRCGeneralFailure;
  int nWaiting = 0;
  if (!ODComPlatInbound(hPort->hSocket, &nWaiting)) return kODRCGeneralFailure;
  if (hPort->bTelnet && hPort->Telnet.bPending && nWaiting < INT_MAX) nWaiting++;
  *pnWaiting = nWaiting;
  return kODRCSuccess;
}

/*
** One data byte. Not waiting, the socket is only asked whether it is readable; waiting, without
** limit. In telnet mode each byte goes through the filter until a data byte results, a held-back
** byte first, and while a carriage return is undecided the wait is 20 ms. 0 with a byte, 3 when
** nothing is waiting or the peer closed, 1 on error; a close or an error also loses the line.
*/
static int SocketGetByte(tPortHandle hPort, uint8_t *pbtOut, int bWait) {
  if (!hPort->bSocketLive) return kODRCNothingWaiting;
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
      ODComReportLineLost(hPort);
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
      ODComReportLineLost(hPort);
      return kODRCNothingWaiting;
    } else if (nIO != kComIOInterrupted) {
      ODComTelnetReset(pTelnet);
      ODComReportLineLost(hPort);
      return kODRCGeneralFailure;
    }
  }
}

/*
** A byte the telnet filter holds back, or an undecided carriage return, is ready at once. A socket
** that turns readable only because the peer closed does not count: the rest of the time is slept,
** so a caller looping on this never spins. A hung-up socket is slept on for the whole time.
*/
static int SocketWaitForInput(tPortHandle hPort, int nMilliseconds) {
  if (!hPort->bSocketLive) {
    ODPlatSleep((uint32_t)nMilliseconds);
    return kODRCNothingWaiting;
  }
  if (hPort->bTelnet && ODComTelnetHolding(&hPort->Telnet)) return kODRCSuccess;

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

/*
** Writes every byte: up to 1 second for the socket to become writable before each send (else the
** rest is dropped and the send fails), nRetryMs of sleep when it would block.
*/
static int SocketWrite(tPortHandle hPort, const uint8_t *pbtData, size_t nLength, uint32_t nRetryMs) {
  if (!hPort->bSocketLive) return kODRCGeneralFailure;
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

static int SocketWritable(tPortHandle hPort) { return hPort->bSocketLive; }

const tODComTransport kODComSocketTransport = {
    .nMethod = kComMethodSocket,
    .pfOpen = nullptr,
    .pfAdopt = SocketAdopt,
    .pfClose = SocketClose,
    .pfCarrier = SocketCarrier,
    .pfSetDTR = SocketSetDTR,
    .pfOutbound = ODComNoQueueCount,
    .pfClearInbound = ODComNoQueue,
    .pfClearOutbound = ODComNoQueue,
    .pfInbound = SocketInbound,
    .pfGetByte = SocketGetByte,
    .pfWaitForInput = SocketWaitForInput,
    .pfWrite = SocketWrite,
    .pfWritable = SocketWritable,
};
