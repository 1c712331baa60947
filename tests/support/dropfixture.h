/*
** dropfixture.h - a test fixture for drop-file readers: an empty control block, the carried-line
** buffers, a directory of the test's own to write drop files into, and the check that a file
** goes back byte for byte but for the lines the door changed.
*/
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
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

  /*
  ** Writes each (name, age) file into directory nCase below the test's own, last written age x
  ** nUnitMs milliseconds ago, and searches it as for node nNode. Returns the winning list entry,
  ** or -1 when the search found none; a winner must lie in that directory.
  */
  int SearchAgedFiles(size_t nCase, const std::vector<std::pair<const char *, int>> &files, int nUnitMs,
                      uint16_t nNode) {
    std::filesystem::path sub = std::filesystem::path(dir) / std::to_string(nCase);
    std::filesystem::create_directory(sub);
    for (const auto &file : files) {
      std::filesystem::path path = sub / file.first;
      EXPECT_EQ(TestKitWriteFile(path.string(), "x\n"), 1);
      std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::milliseconds((int64_t)file.second * nUnitMs));
    }
    int nIndex = -1;
    char szPath[kODDropPathSize] = "";
    if (!ODSearchInDir(sub.string().c_str(), nNode, &nIndex, szPath, sizeof szPath)) return -1;
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(szPath).parent_path(), sub));
    return nIndex;
  }

  static std::string JoinLines(const std::vector<std::string> &lines, const char *pszEnd) {
    std::string text;
    for (const std::string &line : lines) text += line + pszEnd;
    return text;
  }

  /* A drop file as a BBS wrote it, and the lines that must change when 7 minutes are left. */
  struct tWriteBackCase {
    const char *pszWhat;
    int nIndex; /* entry of the name list, for the format */
    const char *pszName;
    std::vector<std::string> lines;
    std::vector<std::pair<size_t, std::string>> timeLines; /* index from 0, new text */
  };

  /*
  ** Reads the case's file with LF and with CR LF line ends, leaves the caller 7 minutes and writes
  ** it back: every byte must be as the BBS wrote it, except the time lines, which take the new
  ** values with the file's own line ends.
  */
  void ExpectOnlyTheTimeLinesChange(const tWriteBackCase &c) {
    for (const char *pszEnd : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::string(c.pszWhat) + (pszEnd[0] == '\r' ? ", CR LF" : ", LF"));
      od_control = tODControl{};
      std::string path = Write(c.pszName, JoinLines(c.lines, pszEnd));
      ASSERT_EQ(ODDropReadAs(c.nIndex, path.c_str()), 1);
      od_control.user_time_left = 7;
      od_control.error_code = 0;
      ODInExWriteBackDropFile();
      EXPECT_EQ(od_control.error_code, 0);
      std::vector<std::string> expected = c.lines;
      for (const auto &line : c.timeLines) expected[line.first] = line.second;
      EXPECT_EQ(TestKitReadFile(path), JoinLines(expected, pszEnd));
    }
  }
};
