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

struct tODComGather {
  tPortHandle hPort;
  tODComGatherWrite pfWrite;
  std::recursive_mutex Lock;
  std::condition_variable_any Wake; /* bytes were gathered, or the flusher must stop */
  std::thread Flusher;
  int bFlusherRunning;
  int bFlusherFailedToStart;
  int bStop;
  int bFailed; /* a write the flusher (or a flush nobody could report) made failed */
  size_t nGathered;
  tGatherClock::time_point tFirst;
  uint8_t abtBuffer[kODComGatherSize];
};

/* Writes and empties the buffer; the write's result. Called with the lock held. */
static int GatherWrite(tODComGather *pGather) {
  if (pGather->nGathered == 0) return kODRCSuccess;
  size_t nLength = pGather->nGathered;
  pGather->nGathered = 0;
  return pGather->pfWrite(pGather->hPort, pGather->abtBuffer, nLength);
}

/* The flusher: writes the buffer once its first byte has waited kODComGatherMs. */
static void GatherFlusher(tODComGather *pGather) {
  std::unique_lock<std::recursive_mutex> lock(pGather->Lock);
  while (!pGather->bStop) {
    if (pGather->nGathered == 0) {
      pGather->Wake.wait(lock);
      continue;
    }
    tGatherClock::time_point tDue = pGather->tFirst + std::chrono::milliseconds(kODComGatherMs);
    if (tGatherClock::now() < tDue) {
      pGather->Wake.wait_until(lock, tDue);
      continue;
    }
    if (GatherWrite(pGather) != kODRCSuccess) pGather->bFailed = 1;
  }
}

/* Starts the flusher when it is not running; 0 when it cannot run. */
static int GatherStartFlusher(tODComGather *pGather) {
  if (pGather->bFlusherRunning) return 1;
  if (pGather->bFlusherFailedToStart) return 0;
  pGather->bStop = 0;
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
  tODComGather *pGather = new (std::nothrow) tODComGather();
  if (pGather == nullptr) return nullptr;
  pGather->hPort = hPort;
  pGather->pfWrite = pfWrite;
  return pGather;
}

/* Called without the handle's lock held: the flusher must be able to take it to see the stop. */
void ODComGatherStop(tODComGather *pGather) {
  if (pGather == nullptr) return;
  std::unique_lock<std::recursive_mutex> lock(pGather->Lock);
  if (!pGather->bFlusherRunning) return;
  pGather->bStop = 1;
  pGather->Wake.notify_all();
  lock.unlock();
  pGather->Flusher.join();
  lock.lock();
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
  if (pGather->nGathered == 0) {
    pGather->tFirst = tGatherClock::now();
    pGather->Wake.notify_all();
  }
  memcpy(pGather->abtBuffer + pGather->nGathered, pbtData, nLength);
  pGather->nGathered += nLength;
  if (tGatherClock::now() - pGather->tFirst >= std::chrono::milliseconds(kODComGatherMs))
    return GatherWrite(pGather);
  return kODRCSuccess;
}
