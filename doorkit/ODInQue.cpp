/*
** ODInQue.cpp - the input event queue.
**
** A ring of N slots that holds at most N-1 events, so "write index == read index" always means
** empty. Producers (the kernel on the main thread, the local window on its own thread) may first
** reserve a slot and fill it later; a reserved slot counts as taken for every other producer.
** The mutex guards indices, reservations and the activity time; the semaphore counts queued
** events and is posted only after an event is fully in the ring, so a reader that gets a count
** always finds its event.
*/
#include "ODInQue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "ODGetIn.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODPlat.h"
#include "ODSync.h"
#include "doorkit.h"

/* The longest a reader lets the kernel sleep in the connection when it waits without limit. */
static constexpr int32_t kODInQueueUnlimitedSliceMs = 250;

struct tODInQueueInfo {
  tODInputEvent *paEvents;
  int nSize;
  int nInIndex;
  int nOutIndex;
  int nReserved;
  time_t nLastActivity;
  std::mutex Lock;

  /* Counting semaphore: the number of events a reader may take. */
  std::mutex SemLock;
  std::condition_variable SemSignal;
  int nSemCount;
};

void (*pfODInQueueBell)(void) = ODPlatBeep;

/* ---- semaphore ---- */

static void ODInQueueSemPost(tODInQueueInfo *pQueue, int nCount) {
  {
    std::lock_guard<std::mutex> guard(pQueue->SemLock);
    pQueue->nSemCount += nCount;
  }
  if (nCount == 1)
    pQueue->SemSignal.notify_one();
  else
    pQueue->SemSignal.notify_all();
}

/* Takes one count if one is there; 1 when taken. */
static int ODInQueueSemTryWait(tODInQueueInfo *pQueue) {
  std::lock_guard<std::mutex> guard(pQueue->SemLock);
  if (pQueue->nSemCount == 0) return 0;
  --pQueue->nSemCount;
  return 1;
}

/* Takes one count, waiting up to nMs for it; 1 when taken. */
static int ODInQueueSemWait(tODInQueueInfo *pQueue, int32_t nMs) {
  std::unique_lock<std::mutex> guard(pQueue->SemLock);
  pQueue->SemSignal.wait_for(guard, std::chrono::milliseconds(nMs),
                             [pQueue] { return pQueue->nSemCount > 0; });
  if (pQueue->nSemCount == 0) return 0;
  --pQueue->nSemCount;
  return 1;
}

/* ---- ring, all under pQueue->Lock ---- */

static int ODInQueueUsed(const tODInQueueInfo *pQueue) {
  return (pQueue->nInIndex - pQueue->nOutIndex + pQueue->nSize) % pQueue->nSize;
}

/* Slots a producer may still fill, reservations included. */
static int ODInQueueUnfilled(const tODInQueueInfo *pQueue) {
  return pQueue->nSize - 1 - ODInQueueUsed(pQueue);
}

static void ODInQueuePut(tODInQueueInfo *pQueue, const tODInputEvent *pEvent) {
  pQueue->paEvents[pQueue->nInIndex] = *pEvent;
  pQueue->nInIndex = (pQueue->nInIndex + 1) % pQueue->nSize;
}

static void ODInQueueTouch(tODInQueueInfo *pQueue) { pQueue->nLastActivity = time(nullptr); }

/* A key was lost because the ring is full; the SysOp hears it unless local sound is off. */
static void ODInQueueRingBell(void) {
  if (!od_control.local_sound_off && pfODInQueueBell != nullptr) pfODInQueueBell();
}

/* Takes the oldest event when the semaphore has a count for it; 1 when one was taken. */
static int ODInQueueTryTake(tODInQueueInfo *pQueue, tODInputEvent *pEvent) {
  if (!ODInQueueSemTryWait(pQueue)) return 0;
  std::lock_guard<std::mutex> guard(pQueue->Lock);
  *pEvent = pQueue->paEvents[pQueue->nOutIndex];
  pQueue->nOutIndex = (pQueue->nOutIndex + 1) % pQueue->nSize;
  return 1;
}

/* Like ODInQueueTryTake, but waits up to nMs for an event to arrive. */
static int ODInQueueWaitTake(tODInQueueInfo *pQueue, tODInputEvent *pEvent, int32_t nMs) {
  if (!ODInQueueSemWait(pQueue, nMs)) return 0;
  std::lock_guard<std::mutex> guard(pQueue->Lock);
  *pEvent = pQueue->paEvents[pQueue->nOutIndex];
  pQueue->nOutIndex = (pQueue->nOutIndex + 1) % pQueue->nSize;
  return 1;
}

/* ---- public operations ---- */

/* Creates a queue of nSize slots (nSize-1 usable). 8 for a size below 2, 2 without memory. */
int ODInQueueAlloc(tODInQueueHandle *phQueue, int nSize) {
  if (phQueue == nullptr || nSize < 2) return kODQInvalidCall;
  tODInQueueInfo *pQueue = new (std::nothrow) tODInQueueInfo;
  if (pQueue == nullptr) return kODQNoRoom;
  pQueue->paEvents = new (std::nothrow) tODInputEvent[nSize];
  if (pQueue->paEvents == nullptr) {
    delete pQueue;
    return kODQNoRoom;
  }
  pQueue->nSize = nSize;
  pQueue->nInIndex = 0;
  pQueue->nOutIndex = 0;
  pQueue->nReserved = 0;
  pQueue->nSemCount = 0;
  ODInQueueTouch(pQueue);
  *phQueue = pQueue;
  return kODQSuccess;
}

/* Destroys the queue; no producer may still be using it. */
void ODInQueueFree(tODInQueueHandle hQueue) {
  if (hQueue == nullptr) return;
  delete[] hQueue->paEvents;
  delete hQueue;
}

/* True when at least one event is queued. */
int ODInQueueWaiting(tODInQueueHandle hQueue) {
  if (hQueue == nullptr) return 0;
  std::lock_guard<std::mutex> guard(hQueue->Lock);
  return hQueue->nInIndex != hQueue->nOutIndex;
}

/* Adds one event; 2 (after the bell) when no unreserved slot is free. */
int ODInQueueAddEvent(tODInQueueHandle hQueue, const tODInputEvent *pEvent) {
  return ODInQueueAddEvents(hQueue, pEvent, 1);
}

/*
** Adds nCount events together, all or none, so a local extended key (0 and its scan code) is never
** split. 2 (after the bell) when they do not all fit beside the reservations.
*/
int ODInQueueAddEvents(tODInQueueHandle hQueue, const tODInputEvent *paEvents, int nCount) {
  if (hQueue == nullptr || paEvents == nullptr || nCount < 0) return kODQInvalidCall;
  int bFits;
  {
    std::lock_guard<std::mutex> guard(hQueue->Lock);
    ODInQueueTouch(hQueue);
    bFits = ODInQueueUnfilled(hQueue) - hQueue->nReserved >= nCount;
    if (bFits)
      for (int i = 0; i < nCount; ++i) ODInQueuePut(hQueue, &paEvents[i]);
  }
  if (!bFits) {
    ODInQueueRingBell();
    return kODQNoRoom;
  }
  if (nCount > 0) ODInQueueSemPost(hQueue, nCount);
  return kODQSuccess;
}

/* Promises one slot to the caller; 2 when every free slot is already promised. */
int ODInQueueReserveEvent(tODInQueueHandle hQueue) {
  if (hQueue == nullptr) return kODQInvalidCall;
  std::lock_guard<std::mutex> guard(hQueue->Lock);
  if (ODInQueueUnfilled(hQueue) <= hQueue->nReserved) return kODQNoRoom;
  ++hQueue->nReserved;
  return kODQSuccess;
}

/* Fills a promised slot; 8 when nothing was promised. */
int ODInQueueCommitReservedEvent(tODInQueueHandle hQueue, const tODInputEvent *pEvent) {
  if (hQueue == nullptr || pEvent == nullptr) return kODQInvalidCall;
  {
    std::lock_guard<std::mutex> guard(hQueue->Lock);
    if (hQueue->nReserved == 0) return kODQInvalidCall;
    --hQueue->nReserved;
    ODInQueueTouch(hQueue);
    ODInQueuePut(hQueue, pEvent);
  }
  ODInQueueSemPost(hQueue, 1);
  return kODQSuccess;
}

/* Withdraws one promise, if any. */
void ODInQueueCancelReservedEvent(tODInQueueHandle hQueue) {
  if (hQueue == nullptr) return;
  std::lock_guard<std::mutex> guard(hQueue->Lock);
  if (hQueue->nReserved > 0) --hQueue->nReserved;
}

/* A kernel pass, when there is a session to run it for; a bare queue has none. */
static void ODInQueueRunKernel(void) {
  if (bODInitialized) od_kernel();
}

static void ODInQueueYield(void) {
  if (bODInitialized)
    od_sleep(0);
  else
    ODPlatSleep(0);
}

/*
** Takes the oldest event. nTimeoutMs 0 makes one attempt, a kernel pass and a second attempt;
** -1 waits without limit. Between attempts the kernel may sleep in the connection for the time
** left (ODMaxMSToWait), so a remote wait does not spin. A local session has no connection to
** sleep in, so there the wait sleeps on the semaphore instead and a local key wakes it at once.
** 0 with an event, 11 on time-out, 1 once the session is past running.
*/
int ODInQueueGetNextEvent(tODInQueueHandle hQueue, tODInputEvent *pEvent, int32_t nTimeoutMs) {
  if (hQueue == nullptr || pEvent == nullptr) return kODQInvalidCall;
  uint64_t nStart = ODPlatMonotonicMs();
  for (;;) {
    if (ODInQueueTryTake(hQueue, pEvent)) return kODQSuccess;
    /* A kernel pass may end the session, and session end frees this queue: look first. */
    ODInQueueRunKernel();
    if (eODLifecycleState > kODLifecycleRunning) return kODQSessionEnding;
    if (ODInQueueTryTake(hQueue, pEvent)) return kODQSuccess;
    if (nTimeoutMs == 0) return kODQTimeout;
    int32_t nLeft = kODInQueueUnlimitedSliceMs;
    if (nTimeoutMs > 0) {
      uint64_t nPassed = ODPlatMonotonicMs() - nStart;
      if (nPassed >= (uint64_t)nTimeoutMs) return kODQTimeout;
      nLeft = nTimeoutMs - (int32_t)nPassed;
    }
    ODInQueueYield();
    ODMaxMSToWait = nLeft;
    ODInQueueRunKernel();
    ODMaxMSToWait = 1;
    if (eODLifecycleState > kODLifecycleRunning) return kODQSessionEnding;
    if (!ODKitIsRemote() && ODInQueueWaitTake(hQueue, pEvent, nLeft)) return kODQSuccess;
  }
}

/* Takes and drops events until none is left. */
void ODInQueueEmpty(tODInQueueHandle hQueue) {
  if (hQueue == nullptr) return;
  tODInputEvent event;
  while (ODInQueueTryTake(hQueue, &event)) {
  }
}

/* The system-clock second of the last add (refused ones too) or reset. */
time_t ODInQueueGetLastActivity(tODInQueueHandle hQueue) {
  if (hQueue == nullptr) return 0;
  std::lock_guard<std::mutex> guard(hQueue->Lock);
  return hQueue->nLastActivity;
}

void ODInQueueResetLastActivity(tODInQueueHandle hQueue) {
  if (hQueue == nullptr) return;
  std::lock_guard<std::mutex> guard(hQueue->Lock);
  ODInQueueTouch(hQueue);
}
