/*
** hostfixture.h - the base of the tests that run the local host for a caller: a directory of the
** test's own, the host process and the caller's line, all let go when the test ends however it
** ends.
*/
#ifndef HOSTFIXTURE_H
#define HOSTFIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hostrun.h"

class HostCallerTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestMakeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    if (caller >= 0) CallerHangUp(caller);
    HostRunKill(&host);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }

  std::string dir;
  tHostRun host;
  int caller = -1;
};

#endif
