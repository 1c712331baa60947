/*
** The path facts the drop-file search stands on: the directory part of a named drop file (roots
** kept whole, doubled separators dropped) and what a path names, with a file's size and write time.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "ODDrop.h"
#include "ODDropPlat.h"
#include "fileage.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

struct tParentCase {
  const char *pszPath;
  const char *pszParent;
};

void ExpectParents(const tParentCase *pCases, size_t nCases) {
  for (size_t i = 0; i < nCases; ++i) {
    char szDir[64] = "unchanged";
    ODDropParentDir(pCases[i].pszPath, szDir, sizeof szDir);
    EXPECT_STREQ(szDir, pCases[i].pszParent) << "of \"" << pCases[i].pszPath << "\"";
  }
}

TEST(DropPaths, ParentDirOfForwardSlashPaths) {
  static const tParentCase kCases[] = {
      {"door32.sys", ""},
      {"node1/door32.sys", "node1"},
      {"/bbs/node1/door32.sys", "/bbs/node1"},
      {"/door32.sys", "/"},
      {"a//b/door32.sys", "a//b"},
      {"a/b//door32.sys", "a/b"},
      {"node1/", "node1"},
      {"", ""},
  };
  ExpectParents(kCases, sizeof kCases / sizeof kCases[0]);
}

/* Backslashes and drive letters are Windows paths only; on Linux a backslash is part of a name. */
TEST(DropPaths, ParentDirOfThisPlatformsOwnPaths) {
  if (ODDropPlatIsSeparator('\\')) {
    static const tParentCase kCases[] = {
        {"C:\\BBS\\NODE1\\DOOR32.SYS", "C:\\BBS\\NODE1"},
        {"C:\\DOOR32.SYS", "C:\\"},
        {"C:DOOR32.SYS", "C:"},
        {"node1\\/door32.sys", "node1"},
    };
    ExpectParents(kCases, sizeof kCases / sizeof kCases[0]);
  } else {
    static const tParentCase kCases[] = {
        {"node\\1/door32.sys", "node\\1"},
        {"C:\\DOOR32.SYS", ""},
        {"C:/door32.sys", "C:"},
    };
    ExpectParents(kCases, sizeof kCases / sizeof kCases[0]);
  }
}

TEST(DropPaths, ParentDirIsCutToTheBuffer) {
  char szDir[6] = "";
  ODDropParentDir("/bbs/node1/door32.sys", szDir, sizeof szDir);
  EXPECT_STREQ(szDir, "/bbs/");
}

TEST(DropPaths, RegularFileGivesSizeAndWriteTime) {
  std::string dir = TestKitTempDir();
  ASSERT_FALSE(dir.empty());
  std::string file = (fs::path(dir) / "door32.sys").string();
  ASSERT_TRUE(TestKitWriteFile(file, std::string(321, 'x')));
  uint64_t nSize = 0, nNow = 0, nOld = 0;
  ASSERT_EQ(ODDropPlatRegularFile(file.c_str(), &nSize, &nNow), 1);
  EXPECT_EQ(nSize, 321u);
  ASSERT_TRUE(TestFileMakeOld(file.c_str(), 60));
  ASSERT_EQ(ODDropPlatRegularFile(file.c_str(), &nSize, &nOld), 1);
  /* 100-nanosecond steps: a minute back, give or take the seconds the test took. */
  EXPECT_GE(nNow - nOld, 55ull * 10000000);
  EXPECT_LE(nNow - nOld, 65ull * 10000000);
  EXPECT_EQ(ODDropPlatRegularFile(dir.c_str(), &nSize, &nNow), 0) << "a directory is no drop file";
  EXPECT_EQ(ODDropPlatRegularFile((fs::path(dir) / "none").string().c_str(), &nSize, &nNow), 0);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

} // namespace
