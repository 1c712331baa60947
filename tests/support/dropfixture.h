/*
** dropfixture.h - a test fixture for drop-file readers: an empty control block, the carried-line
** buffers, and a directory of the test's own to write drop files into.
*/
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "ODDrop.h"
#include "ODInEx.h"
#include "doorkit.h"
#include "kitsession.h"

class DropFileFixture : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override {
    od_control = tODControl{};
    bUserEightBit = 0;
    bODTelnetSocket = 0;
    ASSERT_EQ(ODDropCarriedAlloc(), 1);
    dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
  }
  /* Writes name in the test's directory and gives its path. */
  std::string Write(const std::string &name, const std::string &text) {
    std::string path = (std::filesystem::path(dir) / name).string();
    EXPECT_EQ(TestKitWriteFile(path, text), 1);
    return path;
  }
};
