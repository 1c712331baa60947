/*
** Record-file lines: a line holding a zero byte, an over-long or a cut line is skipped whole and
** the next line is read as itself, in the score files and the leaderboards alike.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hall.h"
#include "kitsession.h"
#include "recordline.h"
#include "scores.h"

using namespace hollox;

namespace fs = std::filesystem;

namespace {

// Feeds lines with a zero byte, too many characters or no final newline to the line reader, and
// zero-byte lines to the score and leaderboard readers. The fixture makes a fresh temporary
// directory current, so relative paths such as data/story.tsv land there, and goes back
// afterwards.
class RecordLines : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before the assertion, which leaves SetUp on failure: TearDown still runs then and
    // needs a path to return to.
    original = fs::current_path();
    dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    fs::current_path(dir);
    fs::create_directories("data");
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(original, ec);
  }
  FILE *Open(const std::string &path, const std::string &text) {
    // EXPECT, because ASSERT needs a function returning void; the caller checks the pointer for
    // null and closes the file.
    EXPECT_EQ(TestKitWriteFile(path, text), 1);
    return fopen(path.c_str(), "r");
  }
  fs::path original;
  std::string dir;
};

TEST_F(RecordLines, EachCallTakesOneLine) {
  // The explicit length 11 keeps the bytes after the zero, where a plain literal would end.
  const std::string text = std::string("Ada\0hidden\n", 11) + "Bo\r\n" + std::string(9, 'x') + "\n" + std::string(20, 'y') + "\n" + "12345678\n" +
                           "\n" + "last";
  struct {
    int got;
    const char *line;
  } expected[] = {{0, nullptr}, {1, "Bo"}, {0, nullptr}, {0, nullptr}, {1, "12345678"}, {1, ""}, {1, "last"}, {-1, nullptr}};
  FILE *file = Open("lines.txt", text);
  ASSERT_NE(file, nullptr);
  // Nine x's and their newline just fit here but exceed the limit of 8; twenty y's overflow it,
  // yet one call must consume them all.
  char line[11]; /* eight characters, "\r\n" and the terminator */
  for (const auto &e : expected) {
    int got = read_record_line(file, line, sizeof line, 8);
    EXPECT_EQ(got, e.got);
    if (got == 1 && e.line != nullptr) {
      EXPECT_STREQ(line, e.line);
    }
  }
  fclose(file);
}

TEST_F(RecordLines, AZeroByteDoesNotHideTheNextScore) {
  const std::string text = std::string("20261031\tBAD\0LINE\t10\t1\t0\n", 25) + "20261031\tNEXT\t20\t2\t0\n";
  ASSERT_EQ(TestKitWriteFile("data/story.tsv", text), 1);
  static score_record records[kScoreListMax];
  ASSERT_EQ(read_scores(records, 0), 1);
  EXPECT_STREQ(records[0].name, "NEXT");
  EXPECT_EQ(records[0].score, 20);
}

TEST_F(RecordLines, AZeroByteDoesNotHideTheNextLeaderboardEntry) {
  FILE *file = Open("data/interbbs-story.tsv", std::string("Bad\0BBS\tP\t1\n", 12) + "Owl BBS\tAda\t1200\n");
  ASSERT_NE(file, nullptr);
  board_entry entry;
  // 0 reports a skipped line, -1 the end of the file, so reading can go on after 0.
  EXPECT_EQ(interbbs_next_entry(file, &entry), 0);
  ASSERT_EQ(interbbs_next_entry(file, &entry), 1);
  EXPECT_STREQ(entry.bbs, "Owl BBS");
  EXPECT_STREQ(entry.player, "Ada");
  EXPECT_EQ(entry.score, 1200);
  EXPECT_EQ(interbbs_next_entry(file, &entry), -1);
  fclose(file);
}

} // namespace
