/*
** test_chat_start_posix.cpp - a visit whose chat worker cannot be started: with the address space
** held just above what the process already uses, the system refuses the thread's stack, and chat
** must stay off for the visit while the game goes on. A process of its own, since it squeezes its
** own limits.
*/
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "chat.h"
#include "chattest.h"

namespace {

/* This process's virtual size in bytes from /proc, 0 when unknown. */
unsigned long long VirtualBytes() {
  FILE *pFile = fopen("/proc/self/status", "r");
  if (pFile == nullptr) return 0;
  char szLine[256];
  unsigned long long nKb = 0;
  while (fgets(szLine, sizeof szLine, pFile) != nullptr)
    if (sscanf(szLine, "VmSize: %llu kB", &nKb) == 1) break;
  fclose(pFile);
  return nKb * 1024;
}

/* Whether a thread can be started right now. */
bool ThreadStarts() {
  try {
    std::thread probe([] {});
    probe.join();
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

TEST(ChatStart, AWorkerThatCannotStartLeavesChatOff) {
  ASSERT_FALSE(ChatTestGameDir("Tight BBS", ChatTestSecret(40), "https://127.0.0.1:9").empty());
  unsigned long long nUsed = VirtualBytes();
  ASSERT_GT(nUsed, 0u);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  struct rlimit tight = old;
  tight.rlim_cur = (rlim_t)(nUsed + (2u << 20)); /* room for small allocations, not for a stack */
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  bool bProbe = ThreadStarts();
  qfen_chat_start("Squeezed", nullptr, "hollox");
  int bEnabled = qfen_chat_enabled();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  ASSERT_FALSE(bProbe) << "the limit did not stop threads, so the failure was not provoked";
  EXPECT_FALSE(bEnabled);
  qfen_chat_stop();
  EXPECT_FALSE(qfen_chat_enabled());
  /* Nothing was left half started: with room again the next start runs the worker. */
  qfen_chat_start("Roomy", nullptr, "hollox");
  EXPECT_TRUE(qfen_chat_enabled());
  qfen_chat_stop();
}

}  // namespace
