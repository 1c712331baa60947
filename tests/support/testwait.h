/*
** testwait.h - the checks and waits the tests share: a step check that ends a child test process
** with a code of its own, and polls that retry a condition until it holds or the time runs out.
*/
#ifndef TESTWAIT_H
#define TESTWAIT_H

#include <chrono>
#include <cstdlib>
#include <thread>

/* In a child test process: ends it with nCode unless bOk, so the parent's exit-code check names the step. */
inline void Require(bool bOk, int nCode) {
  if (!bOk) exit(nCode);
}

/*
** Calls holds() until it is true (true then) or nMs have passed (false). Between tries step() does
** the waiting (reading the line, a kernel pass, a sleep) and returns false to give up at once.
*/
template <typename F, typename S> bool TestPollUntil(F holds, int nMs, S step) {
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= tEnd || !step()) return false;
  }
  return true;
}

/* TestPollUntil with a sleep of nStepMs between tries. */
template <typename F> bool TestWaitUntil(F holds, int nMs, int nStepMs) {
  return TestPollUntil(holds, nMs, [nStepMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(nStepMs));
    return true;
  });
}

#endif
