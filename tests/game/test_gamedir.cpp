/*
** test_gamedir.cpp - the storage's directory work on the real file system: making a directory
** tells a new one from one already there and from a file in the way, a tree goes with everything
** below it but never through a link, and a path's age follows its write time.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ODPlat.h"
#include "fileage.h"
#include "gamedir.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

// Runs the directory calls against real files and checks both the return code and what is left on
// disk. SetUp obtains a temporary root, each test builds its entries below it through At, and
// TearDown removes the root with whatever the test left there. Most checks look at the result
// through std::filesystem or TestKitReadFile, so a right code with a wrong effect still fails. The
// listing test instead passes a callback and a vector of names through the untyped context
// pointer.
class GameDir : public ::testing::Test {
protected:
  void SetUp() override {
    root = TestKitTempDir();
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Returns a temporary string, so a c_str() taken from it is valid only until the end of the full
  // expression, which covers the call it is passed to.
  std::string At(const char *name) const { return (fs::path(root) / name).string(); }
  std::string root;
};

TEST_F(GameDir, MakeTellsNewFromThereFromTakenFromFailed) {
  ASSERT_TRUE(TestKitWriteFile(At("file"), "x"));
  EXPECT_EQ(game_dir_make(At("data").c_str()), kGameDirMade);
  EXPECT_TRUE(fs::is_directory(At("data")));
  EXPECT_EQ(game_dir_make(At("data").c_str()), kGameDirThere);
  EXPECT_EQ(game_dir_make(At("file").c_str()), kGameDirTaken);
  // The parent does not exist either: only the last level is made, and this failure is told apart
  // from a file in the way.
  EXPECT_EQ(game_dir_make(At("missing/data").c_str()), kGameDirFailed);
  EXPECT_EQ(TestKitReadFile(At("file")), "x");
}

TEST_F(GameDir, KindAndSingleRemoval) {
  ASSERT_TRUE(TestKitWriteFile(At("file"), "x"));
  fs::create_directories(At("full/inner"));
  fs::create_directory(At("empty"));
  EXPECT_EQ(game_path_kind(At("file").c_str()), kGamePathOther);
  EXPECT_EQ(game_path_kind(At("empty").c_str()), kGamePathDirectory);
  EXPECT_EQ(game_path_kind(At("none").c_str()), kGamePathAbsent);
  EXPECT_EQ(game_path_remove(At("full").c_str()), 0) << "a directory with something in it stays";
  EXPECT_TRUE(fs::exists(At("full/inner")));
  EXPECT_EQ(game_path_remove(At("empty").c_str()), 1);
  EXPECT_EQ(game_path_remove(At("file").c_str()), 1);
  // An absent path gives the same 1 as a real removal; 0 is left for a path that is still there.
  EXPECT_EQ(game_path_remove(At("none").c_str()), 1);
  EXPECT_FALSE(fs::exists(At("empty")));
  EXPECT_FALSE(fs::exists(At("file")));
}

TEST_F(GameDir, TreeGoesWholeAndAbsentCountsAsGone) {
  fs::create_directories(At("lock/claim/deeper"));
  ASSERT_TRUE(TestKitWriteFile(At("lock/holder"), "host 1 2\n"));
  ASSERT_TRUE(TestKitWriteFile(At("lock/claim/deeper/note"), "n"));
  ASSERT_TRUE(TestKitWriteFile(At("beside"), "b"));
  EXPECT_EQ(game_dir_remove_tree(At("lock").c_str()), 1);
  EXPECT_FALSE(fs::exists(At("lock")));
  EXPECT_EQ(game_dir_remove_tree(At("lock").c_str()), 1);
  EXPECT_EQ(TestKitReadFile(At("beside")), "b");
}

/* Where the system lets the test make a directory link: the link goes, its target's files stay. */
TEST_F(GameDir, TreeRemovesALinkWithoutEnteringIt) {
  fs::create_directories(At("outside"));
  ASSERT_TRUE(TestKitWriteFile(At("outside/keep"), "k"));
  fs::create_directories(At("tree"));
  std::error_code ec;
  fs::create_directory_symlink(At("outside"), At("tree/link"), ec);
  // Creating links may be refused by the system or the account, so the error code leads to a skip
  // instead of a failure.
  if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
  EXPECT_EQ(game_dir_remove_tree(At("tree").c_str()), 1);
  EXPECT_FALSE(fs::exists(At("tree")));
  EXPECT_EQ(TestKitReadFile(At("outside/keep")), "k");
}

TEST_F(GameDir, AgeFollowsTheWriteTime) {
  fs::create_directory(At("lock"));
  long long age = -1;
  ASSERT_EQ(game_path_age_seconds(At("lock").c_str(), &age), 1);
  EXPECT_LE(age, 5);
  ASSERT_TRUE(TestFileMakeOld(At("lock").c_str(), 600));
  ASSERT_EQ(game_path_age_seconds(At("lock").c_str(), &age), 1);
  // For a write time set back 600 seconds, the window allows 5 seconds less and 100 more, which
  // leaves room for rounding and a slow run.
  EXPECT_GE(age, 595);
  EXPECT_LE(age, 700);
  EXPECT_EQ(game_path_age_seconds(At("none").c_str(), &age), 0);
}

// Returning 1 asks for the next name. The name is copied into the vector, so it need not outlive
// the call.
int Collect(const char *name, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back(name);
  return 1;
}

int StopAtFirst(const char *name, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back(name);
  return 0;
}

TEST_F(GameDir, ListingNamesEveryEntryButTheDotsAndStopsWhenAsked) {
  ASSERT_TRUE(TestKitWriteFile(At("a.txt"), "a"));
  fs::create_directory(At("sub"));
  std::vector<std::string> names;
  ASSERT_EQ(ODPlatForEachName(root.c_str(), Collect, &names), 1);
  // Directory order is not specified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));
  names.clear();
  // Stopping early still counts as success; 0 is the answer for a directory that is not there.
  ASSERT_EQ(ODPlatForEachName(root.c_str(), StopAtFirst, &names), 1);
  EXPECT_EQ(names.size(), 1u);
  names.clear();
  EXPECT_EQ(ODPlatForEachName(At("none").c_str(), Collect, &names), 0);
  EXPECT_TRUE(names.empty());
}

} // namespace
