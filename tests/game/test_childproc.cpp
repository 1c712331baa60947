/*
** The self-child helper the multi-process tests rest on: a child gets its own value, the parent's
** environment stays as it was, exit codes come back unchanged, and a hung child is stopped.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "childproc.h"

namespace {

const char kChildEnv[] = "HOLLOX_CHILDPROC_TEST";

/* "exit:N" exits with N; "hang" sleeps far past any time-out the test gives. */
int RunChild(const char *value) {
  if (strncmp(value, "exit:", 5) == 0) return atoi(value + 5);
  if (strcmp(value, "hang") == 0) std::this_thread::sleep_for(std::chrono::seconds(120));
  return 99;
}

[[maybe_unused]] const int nChild = ChildProcDispatch(kChildEnv, RunChild);

TEST(ChildProc, EachChildRunsItsOwnValueAndItsExitCodeComesBack) {
  const int codes[] = {0, 1, 7, 42, 200};
  tChildProc children[5];
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(ChildProcStartSelf(kChildEnv, ("exit:" + std::to_string(codes[i])).c_str(), &children[i]), 1);
  /* The parent never became a child: its own environment has no value. */
  EXPECT_EQ(getenv(kChildEnv), nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ChildProcWait(&children[i], 60000), codes[i]) << "child " << i;
    EXPECT_EQ(children[i].id, 0);
  }
}

TEST(ChildProc, AHungChildIsStoppedAtTheTimeOut) {
  tChildProc child;
  ASSERT_EQ(ChildProcStartSelf(kChildEnv, "hang", &child), 1);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ChildProcWait(&child, 1500), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  /* Waiting on a released child is an error, not a hang. */
  EXPECT_EQ(ChildProcWait(&child, 1000), -1);
}

TEST(ChildProc, TheSelfPathNamesThisProgram) {
  char path[1024];
  ChildProcSelfPath(path, sizeof path);
  EXPECT_NE(strstr(path, "test_childproc"), nullptr) << path;
}

} // namespace
