/*
** ODComDoor32.cpp - the DOOR32.DLL transport (method 4): the outside library some BBS hosts
** provide, opened only through ODComOpen. It has no line to drop and no queues to count or clear.
** The library calls are in ODComDoor32_win32.cpp; on Linux ODComDoor32_posix.cpp never loads it.
*/
#include "ODComDoor32Plat.h"
#include "ODComTransport.h"
#include "ODPlat.h"

/*
** The library, if it is there with all six entry points and its initialisation succeeds; else it is
** unloaded again. 1 when open.
*/
static int Door32Open(tPortHandle hPort) {
  if (!ODComPlatDoor32Load(&hPort->Door32)) return 0;
  if (!ODComPlatDoor32Initialize(&hPort->Door32)) {
    ODComPlatDoor32Unload(&hPort->Door32);
    return 0;
  }
  return 1;
}

static void Door32Close(tPortHandle hPort) {
  ODComPlatDoor32Shutdown(&hPort->Door32);
  ODComPlatDoor32Unload(&hPort->Door32);
}

/* Connected until the offline event is signalled. */
static int Door32Carrier(tPortHandle hPort, int *pbIsCarrier) {
  *pbIsCarrier = !ODComPlatDoor32Offline(&hPort->Door32);
  return kODRCSuccess;
}

static int Door32SetDTR(tPortHandle, int) { return kODRCUnsupported; }

/* The library tells only whether something is there: 1 or 0. */
static int Door32Inbound(tPortHandle hPort, int *pnWaiting) {
  if (!hPort->bIsOpen) return kODRCGeneralFailure;
  int nWait = ODComPlatDoor32WaitAvailable(&hPort->Door32, 0);
  if (nWait == kComWaitFailed) return kODRCGeneralFailure;
  *pnWaiting = nWait == kComWaitReady;
  return kODRCSuccess;
}

/*
** One byte once the available-data event is signalled: not waited for at all, or without limit.
** Nothing: 3, or 1 when the wait ended without data.
*/
static int Door32GetByte(tPortHandle hPort, uint8_t *pbtOut, int bWait) {
  int nWait = ODComPlatDoor32WaitAvailable(&hPort->Door32, bWait ? -1 : 0);
  if (nWait != kComWaitReady) return bWait ? kODRCGeneralFailure : kODRCNothingWaiting;
  return ODComPlatDoor32Read(&hPort->Door32, pbtOut, 1) == 1 ? kODRCSuccess : kODRCNothingWaiting;
}

/* Waits on the available-data event; a failed wait is slept out, so a caller never spins. */
static int Door32WaitForInput(tPortHandle hPort, int nMilliseconds) {
  int nWait = ODComPlatDoor32WaitAvailable(&hPort->Door32, nMilliseconds);
  if (nWait == kComWaitReady) return kODRCSuccess;
  if (nWait == kComWaitFailed) ODPlatSleep((uint32_t)nMilliseconds);
  return kODRCNothingWaiting;
}

/* DoorWrite with the whole buffer. */
static int Door32Write(tPortHandle hPort, const uint8_t *pbtData, size_t nLength, uint32_t) {
  return ODComPlatDoor32Write(&hPort->Door32, pbtData, nLength) ? kODRCSuccess : kODRCGeneralFailure;
}

const tODComTransport kODComDoor32Transport = {
    .nMethod = kComMethodDoor32,
    .pfOpen = Door32Open,
    .pfAdopt = nullptr,
    .pfClose = Door32Close,
    .pfCarrier = Door32Carrier,
    .pfSetDTR = Door32SetDTR,
    .pfOutbound = ODComNoQueueCount,
    .pfClearInbound = ODComNoQueue,
    .pfClearOutbound = ODComNoQueue,
    .pfInbound = Door32Inbound,
    .pfGetByte = Door32GetByte,
    .pfWaitForInput = Door32WaitForInput,
    .pfWrite = Door32Write,
    .pfWritable = nullptr,
};
