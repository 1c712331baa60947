/*
** ODComSerial.cpp - the serial port transport (method 3): a port opened here by number with the
** handle's settings, or a line the BBS handed over, which stays the BBS's to close. The OS calls
** are in ODComSerial_posix.cpp and ODComSerial_win32.cpp.
*/
#include "ODComSerialPlat.h"
#include "ODComTransport.h"
#include "ODPlat.h"

/* How often an input wait on a serial port looks at the driver's receive queue. */
static const uint64_t kSerialInputPollMs = 5;

/* Maps a platform call's 1/0 onto the layer's result. */
static int Result(int bOk) { return bOk ? kODRCSuccess : kODRCGeneralFailure; }

/* The serial port numbered in the handle, with the handle's settings. 1 when open. */
static int SerialOpen(tPortHandle hPort) {
  tODComSerialSettings Settings;
  Settings.nSpeed = hPort->nSpeed;
  Settings.btFlowControl = hPort->btFlowControl;
  Settings.btWordFormat = hPort->btWordFormat;
  Settings.nReceiveBufferSize = hPort->nReceiveBufferSize;
  Settings.nTransmitBufferSize = hPort->nTransmitBufferSize;
  if (!ODComPlatSerialOpen(hPort->btPort, &Settings, &hPort->hSerial)) return 0;
  hPort->nReadTimeoutMode = kReadTimeoutUnset;
  return 1;
}

/* Any handed-over handle that is not a socket is a serial line. */
static void SerialAdopt(tPortHandle hPort, uintptr_t hExisting) {
  hPort->hSerial = hExisting;
  hPort->bIsClientHandle = 1;
  hPort->nMethod = kComMethodSerial;
  hPort->nReadTimeoutMode = kReadTimeoutUnset;
}

static void SerialClose(tPortHandle hPort) {
  if (!hPort->bIsClientHandle) ODComPlatSerialClose(hPort->hSerial);
}

/* The modem's carrier detect; 1 when it cannot be read. */
static int SerialCarrier(tPortHandle hPort, int *pbIsCarrier) {
  return Result(ODComPlatSerialCarrier(hPort->hSerial, pbIsCarrier));
}

static int SerialSetDTR(tPortHandle hPort, int bHigh) {
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  return Result(ODComPlatSerialSetDTR(hPort->hSerial, bHigh));
}

static int SerialOutbound(tPortHandle hPort, int *pnWaiting) {
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  return Result(ODComPlatSerialOutbound(hPort->hSerial, pnWaiting));
}

static int SerialClearInbound(tPortHandle hPort) {
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  return Result(ODComPlatSerialClearInbound(hPort->hSerial));
}

static int SerialClearOutbound(tPortHandle hPort) {
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  return Result(ODComPlatSerialClearOutbound(hPort->hSerial));
}

static int SerialInbound(tPortHandle hPort, int *pnWaiting) {
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  return Result(ODComPlatSerialInbound(hPort->hSerial, pnWaiting));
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
    ODComReportLineLost(hPort); /* the other side hung up, or the line failed */
    return nIO == kComIOClosed ? kODRCNothingWaiting : kODRCGeneralFailure;
  }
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

/* One blocking write of the whole buffer. */
static int SerialWrite(tPortHandle hPort, const uint8_t *pbtData, size_t nLength, uint32_t) {
  return Result(ODComPlatSerialWrite(hPort->hSerial, pbtData, nLength));
}


const tODComTransport kODComSerialTransport = {
    .nMethod = kComMethodSerial,
    .pfOpen = SerialOpen,
    .pfAdopt = SerialAdopt,
    .pfClose = SerialClose,
    .pfCarrier = SerialCarrier,
    .pfSetDTR = SerialSetDTR,
    .pfOutbound = SerialOutbound,
    .pfClearInbound = SerialClearInbound,
    .pfClearOutbound = SerialClearOutbound,
    .pfInbound = SerialInbound,
    .pfGetByte = SerialGetByte,
    .pfWaitForInput = SerialWaitForInput,
    .pfWrite = SerialWrite,
    .pfWritable = nullptr, /* a hung-up line is marked lost, which every send checks */
};
