/*
** ODComGather.cpp - the connection layer's output gathering and its flusher thread (see
** ODComGather.h). The flusher is started with the first gathered byte and stopped when the handle
** closes; where no thread can be started, every send is written at once, as without gathering.
*/
#include "ODComGather.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "ODComTransport.h"

using tGatherClock = std::chrono::steady_clock;

/* The buffer is left unset at creation, so its pages are only touched as a screen fills them. */
struct tODComGather {
  tPortHandle hPort = nullptr;
  tODComGatherWrite pfWrite = nullptr;
  std::recursive_mutex Lock; /* the handle's */
  std::thread Flusher;
  int bFlusherRunning = 0;
  int bFlusherFailedToStart = 0;
  int bFailed = 0; /* a write the flusher (or a flush nobody could report) made failed */
  size_t nGathered = 0;
  uint8_t abtBuffer[kODComGatherSize];

  /*
  ** The flusher's alarm, under its own small lock, so that the flusher sleeps without touching the
  ** handle's lock until a gathered buffer is due: a door drawing a screen never waits for it.
  ** Lock order: the handle's lock, then the alarm's.
  */
  std::mutex AlarmLock;
  std::condition_variable AlarmWake;
  int bArmed = 0;
  int bStop = 0;
  tGatherClock::time_point tDue;
};

/* Writes and empties the buffer; the write's result. Called with the handle's lock held. */
static int GatherWrite(tODComGather *pGather) {
  if (pGather->nGathered == 0) return kODRCSuccess;
  size_t nLength = pGather->nGathered;
  pGather->nGathered = 0;
  {
    std::lock_guard<std::mutex> alarm(pGather->AlarmLock);
    pGather->bArmed = 0; /* the flusher finds nothing due when it wakes */
  }
  return pGather->pfWrite(pGather->hPort, pGather->abtBuffer, nLength);
}

/* Sets the alarm for a buffer that just got its first byte. Called with the handle's lock held. */
static void GatherArm(tODComGather *pGather) {
  std::lock_guard<std::mutex> alarm(pGather->AlarmLock);
  pGather->bArmed = 1;
  pGather->tDue = tGatherClock::now() + std::chrono::milliseconds(kODComGatherMs);
  pGather->AlarmWake.notify_one();
}

/* Whether the gathered buffer is overdue: its alarm time passed while it was never written. */
static int GatherOverdue(tODComGather *pGather) {
  std::lock_guard<std::mutex> alarm(pGather->AlarmLock);
  return pGather->bArmed && tGatherClock::now() >= pGather->tDue;
}

/* Writes the buffer when it is (still) due; takes the handle's lock only then. */
static void GatherFlushDue(tODComGather *pGather) {
  std::lock_guard<std::recursive_mutex> lock(pGather->Lock);
  if (GatherOverdue(pGather) && GatherWrite(pGather) != kODRCSuccess) pGather->bFailed = 1;
}

/* The flusher: sleeps until the alarm is due, then writes what is gathered. */
static void GatherFlusher(tODComGather *pGather) {
  std::unique_lock<std::mutex> alarm(pGather->AlarmLock);
  while (!pGather->bStop) {
    if (!pGather->bArmed) {
      pGather->AlarmWake.wait(alarm);
    } else if (tGatherClock::now() < pGather->tDue) {
      pGather->AlarmWake.wait_until(alarm, pGather->tDue);
    } else {
      alarm.unlock();
      GatherFlushDue(pGather);
      alarm.lock();
    }
  }
}

/* Starts the flusher when it is not running; 0 when it cannot run. */
static int GatherStartFlusher(tODComGather *pGather) {
  if (pGather->bFlusherRunning) return 1;
  if (pGather->bFlusherFailedToStart) return 0;
  {
    std::lock_guard<std::mutex> alarm(pGather->AlarmLock);
    pGather->bStop = 0;
  }
  try {
    pGather->Flusher = std::thread(GatherFlusher, pGather);
  } catch (const std::system_error &) {
    pGather->bFlusherFailedToStart = 1;
    return 0;
  }
  pGather->bFlusherRunning = 1;
  return 1;
}

tODComGather *ODComGatherNew(tPortHandle hPort, tODComGatherWrite pfWrite) {
  tODComGather *pGather = new (std::nothrow) tODComGather;
  if (pGather == nullptr) return nullptr;
  pGather->hPort = hPort;
  pGather->pfWrite = pfWrite;
  return pGather;
}

/* Called without the handle's lock held: the flusher must be able to take it to see the stop. */
void ODComGatherStop(tODComGather *pGather) {
  if (pGather == nullptr || !pGather->bFlusherRunning) return;
  {
    std::lock_guard<std::mutex> alarm(pGather->AlarmLock);
    pGather->bStop = 1;
    pGather->AlarmWake.notify_one();
  }
  pGather->Flusher.join();
  pGather->bFlusherRunning = 0;
}

void ODComGatherFree(tODComGather *pGather) {
  if (pGather == nullptr) return;
  ODComGatherStop(pGather);
  delete pGather;
}

ODComHold::ODComHold(tPortHandle hPort) : pHeld(nullptr) {
  if (hPort == nullptr) return;
  pHeld = hPort->pGather;
  if (pHeld != nullptr) pHeld->Lock.lock();
}

ODComHold::~ODComHold() {
  if (pHeld != nullptr) pHeld->Lock.unlock();
}

/* A failure no caller has heard of yet, reported once. */
static int GatherTakeFailure(tODComGather *pGather) {
  int bFailed = pGather->bFailed;
  pGather->bFailed = 0;
  return bFailed ? kODRCGeneralFailure : kODRCSuccess;
}

int ODComGatherFlush(tODComGather *pGather) {
  int nResult = GatherWrite(pGather);
  return GatherTakeFailure(pGather) != kODRCSuccess ? kODRCGeneralFailure : nResult;
}

void ODComGatherFlushKeepingFailure(tODComGather *pGather) {
  if (GatherWrite(pGather) != kODRCSuccess) pGather->bFailed = 1;
}

void ODComGatherDrop(tODComGather *pGather) {
  pGather->nGathered = 0;
  pGather->bFailed = 0;
  std::lock_guard<std::mutex> alarm(pGather->AlarmLock);
  pGather->bArmed = 0;
}

int ODComGatherSend(tODComGather *pGather, const uint8_t *pbtData, size_t nLength) {
  if (GatherTakeFailure(pGather) != kODRCSuccess) {
    pGather->nGathered = 0;
    return kODRCGeneralFailure;
  }
  if (nLength > sizeof pGather->abtBuffer - pGather->nGathered) {
    if (GatherWrite(pGather) != kODRCSuccess) return kODRCGeneralFailure;
  }
  if (nLength >= sizeof pGather->abtBuffer || !GatherStartFlusher(pGather))
    return pGather->pfWrite(pGather->hPort, pbtData, nLength);
  if (pGather->nGathered == 0) GatherArm(pGather);
  memcpy(pGather->abtBuffer + pGather->nGathered, pbtData, nLength);
  pGather->nGathered += nLength;
  return kODRCSuccess;
}
