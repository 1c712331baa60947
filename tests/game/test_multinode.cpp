/*
** Sixteen nodes finishing runs at the same moment in one game directory: every score record and
** outbox line must arrive exactly once and whole, each node's event sequence must run 1..5, and
** the last bulletin export must rank the top 20 of all of them.
**
** The write lock is between processes, so the nodes are this program started 16 times with
** HOLLOX_MULTINODE_CHILD_DIR set; a child runs before GoogleTest starts and exits.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "calendar.h"
#include "childproc.h"
#include "gamescreen.h"
#include "kitsession.h"
#include "scores.h"
#include "state.h"
#include "testwait.h"

using namespace hollox;

namespace fs = std::filesystem;

namespace {

enum { kNodes = 16, kSavesPerNode = 5 };

/* Generous: 16 Wine processes starting on a 2-core machine can take a long while. */
const int kStartWaitMs = 180000;
const char kChildEnv[] = "HOLLOX_MULTINODE_CHILD_DIR";
const char kLock[] = "data/.hollox-write.lock";
const char kGo[] = "go";

/* Splits on the platform newline; a last line without one is kept, so a torn tail shows up. */
std::vector<std::string> SplitLines(const std::string &text, const std::string &newline) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(newline, from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + newline.size();
  }
  return lines;
}

/* The score of save i of node n (1-based): all 80 distinct, the nodes interleaved. */
int NodeScore(int node, int save) { return 1000 + save * kNodes + (node - 1); }

std::string NodeName(int node) {
  char name[16];
  snprintf(name, sizeof name, "NODE%02d", node);
  return name;
}

std::string NodeProfile(int node) {
  char path[64];
  snprintf(path, sizeof path, "profile-%016x.tsv", node);
  return path;
}

/* Polls until path exists; false after timeout. */
bool WaitFor(const char *path, int timeoutMs) {
  return TestWaitUntil([path] { return fs::exists(path); }, timeoutMs, 2);
}

/* Claims the first free node slot 1..16; the directory creation is atomic between processes. */
int ClaimSlot(void) {
  for (int node = 1; node <= kNodes; ++node) {
    std::error_code ec;
    if (fs::create_directory("slot-" + std::to_string(node), ec)) return node;
  }
  return 0;
}

/* Puts a finished story run of this node in place. */
void SetNodeState(int node) {
  storage_ok = 1;
  snprintf(run_state.player, sizeof run_state.player, "%s", NodeName(node).c_str());
  snprintf(profile_path, sizeof profile_path, "data/%s", NodeProfile(node).c_str());
  season_year = 2026;
  season_index = kOctober;
  season_day = 31;
  season_stamp = 2026303;
  run_state.level = 1;
  run_state.hp = 10;
}

/*
** The child half: claims a slot, reports ready, waits for the start signal and saves five story
** runs back to back. Exits 0 when every save reported saved.
*/
int RunChildNode(const char *dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) return 2;
  int node = ClaimSlot();
  if (node == 0) return 3;
  if (!TestKitWriteFile("ready-" + std::to_string(node), "")) return 4;
  if (!WaitFor(kGo, kStartWaitMs)) return 5;
  SetNodeState(node);
  for (int save = 0; save < kSavesPerNode; ++save) {
    run_state.score = NodeScore(node, save);
    if (score_save(0) != kScoreSaved) return 10 + save;
  }
  return 0;
}

[[maybe_unused]] const int nChildNode = ChildProcDispatch(kChildEnv, RunChildNode);

/* True once all 16 children have reported ready, false after the time-out. */
bool WaitForAllReady(void) {
  for (int waited = 0; waited <= kStartWaitMs; waited += 10) {
    int ready = 0;
    for (int node = 1; node <= kNodes; ++node) ready += fs::exists("ready-" + std::to_string(node));
    if (ready == kNodes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

/* Runs the 16 children at once; their exit codes, in start order (-1: not started or hung). */
std::vector<int> RunNodes(const std::string &dir, bool *allReady) {
  std::vector<int> results(kNodes, -1);
  std::vector<tChildProc> nodes(kNodes);
  for (tChildProc &node : nodes) ChildProcStartSelf(kChildEnv, dir.c_str(), &node);
  *allReady = WaitForAllReady();
  /* Given even after a time-out, so no child is left waiting. */
  TestKitWriteFile(kGo, "");
  for (int i = 0; i < kNodes; ++i) results[i] = ChildProcWait(&nodes[i], 2 * kStartWaitMs);
  return results;
}

/* Parses a score record and rebuilds it: a torn or merged line fails the comparison. */
bool ParseRecord(const std::string &line, std::string *name, int *points) {
  char date[32] = "", who[64] = "";
  int stage = 0, mode = 0;
  if (sscanf(line.c_str(), "%31[^\t]\t%63[^\t]\t%d\t%d\t%d", date, who, points, &stage, &mode) != 5)
    return false;
  char rebuilt[160];
  snprintf(rebuilt, sizeof rebuilt, "%s\t%s\t%d\t%d\t%d", date, who, *points, stage, mode);
  *name = who;
  return line == rebuilt && strcmp(date, "20261031") == 0 && stage == 2 && mode == 0;
}

struct OutboxLine {
  std::string name, profile;
  int points = 0;
  unsigned long sequence = 0;
};

/* Parses and rebuilds an outbox line, as ParseRecord does. */
bool ParseOutbox(const std::string &line, OutboxLine *out) {
  char tag[16] = "", date[32] = "", name[64] = "", mode[16] = "", profile[64] = "";
  long long when = 0;
  if (sscanf(line.c_str(), "%15[^\t]\t%31[^\t]\t%63[^\t]\t%d\t%15[^\t]\t%lld-%lu-%63s", tag, date,
             name, &out->points, mode, &when, &out->sequence, profile) != 8)
    return false;
  char rebuilt[256];
  snprintf(rebuilt, sizeof rebuilt, "%s\t%s\t%s\t%d\t%s\t%lld-%lu-%s", tag, date, name, out->points,
           mode, when, out->sequence, profile);
  out->name = name;
  out->profile = profile;
  return line == rebuilt && strcmp(tag, "hollox") == 0 && strcmp(date, "20261031") == 0 &&
         strcmp(mode, "story") == 0 && when > 0;
}

class MultiNode : public ::testing::Test {
protected:
  void SetUp() override {
    std::error_code ec;
    original = fs::current_path(ec);
    dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    fs::current_path(dir, ec);
    ASSERT_FALSE(ec);
    ASSERT_TRUE(fs::create_directory("data", ec));
    newline = TestTextNewline();
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(original, ec);
  }
  fs::path original;
  std::string dir, newline;
};

/* Each expected (name, score) pair counted once per appearance. */
using Tally = std::map<std::pair<std::string, int>, int>;

Tally ExpectedTally(void) {
  Tally expected;
  for (int node = 1; node <= kNodes; ++node)
    for (int save = 0; save < kSavesPerNode; ++save) expected[{NodeName(node), NodeScore(node, save)}] = 1;
  return expected;
}

TEST_F(MultiNode, SixteenNodesSavingAtOnceLoseNothingAndTheBulletinRanksAllOfThem_Slow) {
  bool allReady = false;
  std::vector<int> results = RunNodes(dir, &allReady);
  EXPECT_TRUE(allReady) << "not every node started in time";
  for (int i = 0; i < kNodes; ++i) EXPECT_EQ(results[i], 0) << "node process " << i;
  EXPECT_FALSE(fs::exists(kLock)) << "the lock is given back";
  const Tally expected = ExpectedTally();

  /* Score records: all 80, each once, each whole. */
  Tally records;
  for (const std::string &line : SplitLines(TestKitReadFile("data/story.tsv"), newline)) {
    std::string name;
    int points = 0;
    EXPECT_TRUE(ParseRecord(line, &name, &points)) << "torn score line: " << line;
    ++records[{name, points}];
  }
  EXPECT_EQ(records, expected);

  /* Outbox: all 80, each once and whole; every node numbers its own lines 1..5 in order. */
  Tally outboxed;
  std::map<std::string, std::vector<unsigned long>> sequences;
  for (const std::string &line : SplitLines(TestKitReadFile("data/interbbs-outbox.tsv"), newline)) {
    OutboxLine parsed;
    EXPECT_TRUE(ParseOutbox(line, &parsed)) << "torn outbox line: " << line;
    ++outboxed[{parsed.name, parsed.points}];
    sequences[parsed.profile].push_back(parsed.sequence);
    int node = atoi(parsed.name.c_str() + 4);
    EXPECT_EQ(parsed.profile, NodeProfile(node)) << line;
  }
  EXPECT_EQ(outboxed, expected);
  const std::vector<unsigned long> oneToFive = {1, 2, 3, 4, 5};
  EXPECT_EQ(sequences.size(), (size_t)kNodes);
  for (const auto &[profile, numbers] : sequences) EXPECT_EQ(numbers, oneToFive) << profile;

  /* The export after the last save ranks the best 20 of all 80 scores. */
  std::vector<std::string> bulletin = SplitLines(TestKitReadFile("highscores.asc"), newline);
  ASSERT_EQ(bulletin.size(), (size_t)kBulletinEntries + 1);
  EXPECT_EQ(bulletin[0], "HARVESTWRATH - HALL OF HORRORS");
  const int best = NodeScore(kNodes, kSavesPerNode - 1);
  for (int rank = 1; rank <= kBulletinEntries; ++rank) {
    int points = best - (rank - 1); /* the top 20 are consecutive integers */
    int node = (points - 1000) % kNodes + 1;
    char line[96];
    snprintf(line, sizeof line, "%2d. %-24.24s %8d STAGE 2", rank, NodeName(node).c_str(), points);
    EXPECT_EQ(bulletin[rank], line);
  }
}

} // namespace
