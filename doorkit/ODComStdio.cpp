/*
** ODComStdio.cpp - the standard input/output transport (method 6): opened by itself, never adopted.
** It follows the socket's rules where a stream has the same question: the same waits, a one-second
** limit on a stalled write, and a closed peer (end of input, a failed write, the host's hang-up
** signal) reported as no carrier, which the kernel ends the session on as for a socket. The OS
** calls are in ODComStdio_posix.cpp and ODComStdio_win32.cpp.
**
** A stream cannot be peeked, so finding the end of input reads one byte ahead and keeps it.
*/
#include "ODComStdio.h"

#include <climits>

#include "ODComStdioPlat.h"
#include "ODComTransport.h"
#include "ODPlat.h"

static const int64_t kPollReadMicroseconds = 100;
static const int64_t kWritableMicroseconds = 1000000;
static const uint32_t kReadRetryMs = 50;

const char *ODComStdioUnavailable(void) { return ODComPlatStdioUnavailable(); }

/* The line is up: the door holds it and nothing said the caller went. */
static int IsUp(tPortHandle hPort) {
  return hPort->Stdio.bLive && !ODComLineLost(hPort) && !ODComPlatStdioHangUpSignalled();
}

static int StdioOpen(tPortHandle hPort) {
  if (!ODComPlatStdioOpen()) return 0;
  hPort->Stdio = tODComStdio{1, 0, 0};
  return 1;
}

static void StdioClose(tPortHandle hPort) {
  ODComPlatStdioClose();
  hPort->Stdio.bLive = 0;
}

/*
** Reads one byte ahead once input is waiting: 1 when a byte is (or already was) kept. End of input
** or a failed read marks the line lost.
*/
static int ReadAhead(tPortHandle hPort) {
  tODComStdio *pStdio = &hPort->Stdio;
  if (pStdio->bPending) return 1;
  int nIO = ODComPlatStdioRead(&pStdio->btPending);
  if (nIO == kComIODone) {
    pStdio->bPending = 1;
    return 1;
  }
  if (nIO == kComIOClosed || nIO == kComIOFailed) ODComReportLineLost(hPort);
  return 0;
}

/* Connected until the line is lost; waiting input is read ahead to see whether it is the end. */
static int StdioCarrier(tPortHandle hPort, int *pbIsCarrier) {
  tODComStdio *pStdio = &hPort->Stdio;
  if (IsUp(hPort) && !pStdio->bPending && ODComPlatStdioWait(0, 0) == kComWaitReady) ReadAhead(hPort);
  *pbIsCarrier = IsUp(hPort);
  return kODRCSuccess;
}

/* Dropping the line lets go of both streams (the hang-up); raising it changes nothing. */
static int StdioSetDTR(tPortHandle hPort, int bHigh) {
  if (!bHigh && hPort->Stdio.bLive) {
    ODComPlatStdioDrop();
    hPort->Stdio.bLive = 0;
    hPort->Stdio.bPending = 0;
  }
  return kODRCSuccess;
}

static int StdioInbound(tPortHandle hPort, int *pnWaiting) {
  tODComStdio *pStdio = &hPort->Stdio;
  if (!pStdio->bLive) return kODRCGeneralFailure;
  int nWaiting = 0;
  if (!ODComPlatStdioInbound(&nWaiting)) return kODRCGeneralFailure;
  if (pStdio->bPending && nWaiting < INT_MAX) nWaiting++;
  *pnWaiting = nWaiting;
  return kODRCSuccess;
}

/*
** One byte: the one read ahead first. Not waiting, input gets 100 microseconds; waiting, without
** limit. 0 with a byte, 3 when nothing is waiting or the line is lost, 1 on error.
*/
static int StdioGetByte(tPortHandle hPort, uint8_t *pbtOut, int bWait) {
  tODComStdio *pStdio = &hPort->Stdio;
  for (;;) {
    if (pStdio->bPending) {
      pStdio->bPending = 0;
      *pbtOut = pStdio->btPending;
      return kODRCSuccess;
    }
    if (!IsUp(hPort)) return kODRCNothingWaiting;
    int nWait = ODComPlatStdioWait(0, bWait ? -1 : kPollReadMicroseconds);
    if (nWait == kComWaitInterrupted) continue;
    if (nWait == kComWaitTimeout) return kODRCNothingWaiting;
    if (nWait != kComWaitReady) return kODRCGeneralFailure;
    int nIO = ODComPlatStdioRead(pbtOut);
    if (nIO == kComIODone) return kODRCSuccess;
    if (nIO == kComIOClosed || nIO == kComIOFailed) {
      ODComReportLineLost(hPort);
      return nIO == kComIOClosed ? kODRCNothingWaiting : kODRCGeneralFailure;
    }
    if (nIO == kComIOWouldBlock) {
      if (!bWait) return kODRCNothingWaiting;
      ODPlatSleep(kReadRetryMs);
    }
  }
}

/*
** A byte read ahead is ready at once. A lost line is slept on for the whole time, so a caller
** looping on this never spins; so is the rest of the time once the end of input shows.
*/
static int StdioWaitForInput(tPortHandle hPort, int nMilliseconds) {
  tODComStdio *pStdio = &hPort->Stdio;
  if (pStdio->bPending) return kODRCSuccess;
  uint64_t nDeadline = ODPlatMonotonicMs() + (uint64_t)nMilliseconds;
  while (IsUp(hPort)) {
    uint64_t nNow = ODPlatMonotonicMs();
    uint64_t nLeftMs = nNow >= nDeadline ? 0 : nDeadline - nNow;
    int nWait = ODComPlatStdioWait(0, (int64_t)nLeftMs * 1000);
    if (nWait == kComWaitInterrupted) continue;
    if (nWait == kComWaitTimeout) return kODRCNothingWaiting;
    if (nWait != kComWaitReady) break;
    if (ReadAhead(hPort)) return kODRCSuccess;
    if (!IsUp(hPort)) break;
    /* A readiness that came to nothing: try again without spinning on it. */
    if (nLeftMs == 0) return kODRCNothingWaiting;
    ODPlatSleep(1);
  }
  uint64_t nNow = ODPlatMonotonicMs();
  if (nNow < nDeadline) ODPlatSleep((uint32_t)(nDeadline - nNow));
  return kODRCNothingWaiting;
}

/*
** Writes every byte: up to 1 second for the stream to take more before each write (else the rest
** is dropped and the send fails), nRetryMs of sleep when it would block. A reader that went away
** loses the line.
*/
static int StdioWrite(tPortHandle hPort, const uint8_t *pbtData, size_t nLength, uint32_t nRetryMs) {
  while (nLength > 0) {
    if (!IsUp(hPort)) return kODRCGeneralFailure;
    int nWait = ODComPlatStdioWait(1, kWritableMicroseconds);
    if (nWait == kComWaitInterrupted) continue;
    if (nWait != kComWaitReady) return kODRCGeneralFailure;
    size_t nWritten = 0;
    int nIO = ODComPlatStdioWrite(pbtData, nLength, &nWritten);
    if (nIO == kComIODone) {
      pbtData += nWritten;
      nLength -= nWritten;
    } else if (nIO == kComIOWouldBlock) {
      ODPlatSleep(nRetryMs);
    } else if (nIO != kComIOInterrupted) {
      ODComReportLineLost(hPort);
      return kODRCGeneralFailure;
    }
  }
  return kODRCSuccess;
}

const tODComTransport kODComStdioTransport = {
    .nMethod = kComMethodStdio,
    .pfOpen = StdioOpen,
    .pfAdopt = nullptr,
    .pfClose = StdioClose,
    .pfCarrier = StdioCarrier,
    .pfSetDTR = StdioSetDTR,
    .pfOutbound = ODComNoQueueCount,
    .pfClearInbound = ODComNoQueue,
    .pfClearOutbound = ODComNoQueue,
    .pfInbound = StdioInbound,
    .pfGetByte = StdioGetByte,
    .pfWaitForInput = StdioWaitForInput,
    .pfWrite = StdioWrite,
    .pfWritable = nullptr, /* a lost line is marked on the handle, which every send checks */
};
