/*
** ODPlat.cpp - the portable part of the platform services: clocks and timers.
*/
#include "ODPlat.h"

#include <chrono>
#include <thread>

void ODPlatSleep(uint32_t nMilliseconds) {
  if (nMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

uint64_t ODPlatMonotonicMs(void) {
  using namespace std::chrono;
  // The steady clock never steps back, so setting the system time cannot stretch or cut short a
  // running timer.
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/* 100-ns ticks between 1601-01-01 and 1970-01-01. */
static constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

uint64_t ODPlatFileTimeNow(void) {
  using namespace std::chrono;
  auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  // A microsecond is ten ticks, so one second past 1970 adds 10,000,000 to the offset.
  return kFileTimeUnixEpoch + (uint64_t)since1970 * 10ULL;
}

void ODTimerStart(tODTimer *pTimer, uint64_t nDurationMs) {
  pTimer->nStartMs = ODPlatMonotonicMs();
  pTimer->nDurationMs = nDurationMs;
}

int ODTimerElapsed(const tODTimer *pTimer) {
  // Reaching the duration exactly counts, so a timer of 0 ms has elapsed at once.
  return ODPlatMonotonicMs() - pTimer->nStartMs >= pTimer->nDurationMs;
}

uint64_t ODTimerLeft(const tODTimer *pTimer) {
  uint64_t nPassed = ODPlatMonotonicMs() - pTimer->nStartMs;
  // Testing first keeps the unsigned subtraction from wrapping: 250 ms into a 200 ms timer gives
  // 0, not a huge wait.
  return nPassed >= pTimer->nDurationMs ? 0 : pTimer->nDurationMs - nPassed;
}
