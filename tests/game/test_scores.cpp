/*
** The score store on real files: ranking and parsing of score files, the exact bytes of score
** records, outbox lines and bulletins, the save statuses when a file cannot be written, the
** daily reservation, a stale write lock, and two processes saving at the same moment.
**
** Each test runs in a fresh directory made current, with data/ in it, as the game has after
** start-up.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "calendar.h"
#include "childproc.h"
#include "fileage.h"
#include "gameplat.h"
#include "hx_os.h"
#include "gamescreen.h"
#include "kitsession.h"
#include "scores.h"
#include "state.h"
#include "writelock.h"

using namespace hollox;

namespace fs = std::filesystem;

namespace {

const char kProfile[] = "data/profile-0123456789abcdef.tsv";
const char kMarker[] = "data/profile-0123456789abcdef-2026303.running";
const char kLock[] = "data/.hollox-write.lock";

/* The whole file (binary), or "<missing>". */
std::string Slurp(const std::string &path) { return fs::exists(path) ? TestKitReadFile(path) : "<missing>"; }

const std::string &NL() { return TestTextNewline(); }

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

/* Puts the run state of a finished October story run by ALICE in place. */
void ResetRunState(void) {
  storage_ok = 1;
  strcpy(run_state.player, "ALICE");
  strcpy(profile_path, kProfile);
  season_year = 2026;
  season_index = kOctober;
  season_day = 31;
  season_stamp = 2026303;
  run_state.score = 1234;
  run_state.level = 2;
  run_state.hp = 10;
  run_state.in_adventure = 1;
  daily_reserved = 0;
  daily_reservation[0] = '\0';
}

/* Makes a fresh game directory current; "" on failure. */
std::string EnterFreshDir(void) {
  std::string dir = TestKitTempDir();
  if (dir.empty()) return "";
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) return "";
  fs::create_directory("data", ec);
  if (ec) return "";
  ResetRunState();
  return dir;
}

class Scores : public ::testing::Test {
protected:
  void SetUp() override {
    std::error_code ec;
    original = fs::current_path(ec);
    dir = EnterFreshDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(original, ec);
  }
  fs::path original;
  std::string dir;
};

/* ---- read_scores ---- */

TEST_F(Scores, ReadScoresRanksBestFirstAndOrdersTiesByTheExchangeSort) {
  struct Case {
    std::vector<int> scores; /* for A, B, C in file order */
    const char *order;
  } cases[] = {{{50, 70, 50}, "BAC"}, {{50, 50, 70}, "CBA"}};
  for (const Case &c : cases) {
    std::string text;
    for (size_t i = 0; i < c.scores.size(); ++i)
      text += "2026103" + std::to_string(i) + "\t" + std::string(1, (char)('A' + i)) + "\t" +
              std::to_string(c.scores[i]) + "\t" + std::to_string(i + 1) + "\t0\n";
    ASSERT_EQ(TestKitWriteFile("data/story.tsv", text), 1);
    score_record records[kScoreListMax];
    ASSERT_EQ(read_scores(records, 0), 3);
    std::string order;
    for (int i = 0; i < 3; ++i) order += records[i].name;
    EXPECT_EQ(order, c.order);
  }
  /* The last case: C was the third line, so its fields travel with it. */
  score_record records[kScoreListMax];
  read_scores(records, 0);
  EXPECT_STREQ(records[0].date, "20261032");
  EXPECT_EQ(records[0].stage, 3);
  EXPECT_EQ(records[0].mode, 0);

  /* The daily flag reads the other file; a missing file loads nothing. */
  EXPECT_EQ(read_scores(records, 1), 0);
  ASSERT_EQ(TestKitWriteFile("data/daily.tsv", "20261031\tDAY\t9\t1\t1\n"), 1);
  ASSERT_EQ(read_scores(records, 1), 1);
  EXPECT_STREQ(records[0].name, "DAY");
  EXPECT_EQ(records[0].mode, 1);
}

TEST_F(Scores, ReadScoresSkipsMalformedAndOverLongLinesWhole) {
  /* A line of exactly 255 characters is taken; one more and the line is skipped. */
  auto padded = [](const char *name, size_t length) {
    std::string head = std::string("20261031\t") + name + "\t";
    std::string tail = "42\t1\t0";
    return head + std::string(length - head.size() - tail.size(), '0') + tail;
  };
  std::string text = "20261031\tGOOD1\t10\t1\t0\n"
                     "20261031\tNOSTAGE\t10\n"
                     "20261031\tBADSCORE\tlots\t1\t0\n"
                     "\n"
                     "\tNODATE\t10\t1\t0\n" +
                     padded("FITS", 255) + "\n" + padded("TOOLONG", 256) + "\n" +
                     /* the tail of an over-long line must not pass for a line of its own */
                     std::string(257, 'x') + "20261031\tTAIL\t99\t1\t0\n" +
                     "20261031\tCRLF\t30\t2\t0\r\n"
                     "20261031\tLAST\t20\t8\t1";
  ASSERT_EQ(TestKitWriteFile("data/story.tsv", text), 1);
  score_record records[kScoreListMax];
  ASSERT_EQ(read_scores(records, 0), 4);
  const char *names[] = {"FITS", "CRLF", "LAST", "GOOD1"};
  const int scores[] = {42, 30, 20, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(records[i].name, names[i]);
    EXPECT_EQ(records[i].score, scores[i]);
  }
}

TEST_F(Scores, ReadScoresRanksOnlyTheFirst512ValidLinesAndWritesNoFurther) {
  std::string text;
  for (int i = 1; i <= 600; ++i) text += "20261031\tN" + std::to_string(i) + "\t" + std::to_string(i) + "\t1\t0\n";
  ASSERT_EQ(TestKitWriteFile("data/story.tsv", text), 1);
  score_record records[kScoreListMax + 1];
  records[kScoreListMax].score = -7;
  strcpy(records[kScoreListMax].name, "GUARD");
  ASSERT_EQ(read_scores(records, 0), kScoreListMax);
  EXPECT_EQ(records[0].score, 512);
  EXPECT_EQ(records[kScoreListMax - 1].score, 1);
  EXPECT_EQ(records[kScoreListMax].score, -7);
  EXPECT_STREQ(records[kScoreListMax].name, "GUARD");
}

/* ---- saving: exact bytes ---- */

/* Checks one outbox line apart from its time; returns the sequence number, 0 if malformed. */
unsigned long CheckOutboxLine(const std::string &line, const std::string &prefix, time_t from,
                              time_t to) {
  EXPECT_EQ(line.substr(0, prefix.size()), prefix);
  long long when = 0;
  unsigned long sequence = 0;
  char rest[128] = "";
  if (sscanf(line.c_str() + prefix.size(), "%lld-%lu-%127s", &when, &sequence, rest) != 3) {
    ADD_FAILURE() << "event id of " << line;
    return 0;
  }
  EXPECT_GE(when, (long long)from);
  EXPECT_LE(when, (long long)to);
  EXPECT_STREQ(rest, "profile-0123456789abcdef.tsv");
  return sequence;
}

TEST_F(Scores, StorySaveAppendsTheRecordAndOutboxLineAndRewritesTheBulletins) {
  const std::string story = "20261030\tA VERY LONG SURVIVOR NAME HERE\t5000\t8\t0\n";
  ASSERT_EQ(TestKitWriteFile("data/story.tsv", story), 1);
  ASSERT_EQ(TestKitWriteFile("data/daily.tsv", "20261031\tBOB\t777\t1\t1\n"), 1);

  time_t from = time(nullptr);
  EXPECT_EQ(score_save(0), kScoreSaved);
  time_t to = time(nullptr);

  EXPECT_EQ(Slurp("data/story.tsv"), story + "20261031\tALICE\t1234\t3\t0" + NL());
  std::string outbox = Slurp("data/interbbs-outbox.tsv");
  ASSERT_GE(outbox.size(), NL().size());
  EXPECT_EQ(outbox.substr(outbox.size() - NL().size()), NL());
  std::vector<std::string> lines = SplitLines(outbox);
  ASSERT_EQ(lines.size(), 1u);
  unsigned long first = CheckOutboxLine(lines[0], "hollox\t20261031\tALICE\t1234\tstory\t", from, to);
  EXPECT_GE(first, 1ul);

  const std::string longName = "A VERY LONG SURVIVOR NAM"; /* cut to 24 */
  const std::string alice = "ALICE" + std::string(19, ' ');
  const std::string bob = "BOB" + std::string(21, ' ');
  EXPECT_EQ(Slurp("highscores.asc"), "HARVESTWRATH - HALL OF HORRORS" + NL() + " 1. " + longName +
                                         "     5000 STAGE 8" + NL() + " 2. " + alice +
                                         "     1234 STAGE 3" + NL());
  EXPECT_EQ(Slurp("highscores.ans"),
            "\033[1;36mHARVESTWRATH - HALL OF HORRORS\033[0m\r\n"
            "\033[1;33m 1. " + longName + "\033[0m     5000 STAGE 8\r\n"
            "\033[1;33m 2. " + alice + "\033[0m     1234 STAGE 3\r\n");
  EXPECT_EQ(Slurp("daily-highscores.asc"),
            "HOLLOX - DAILY NIGHTMARE TOP SCORES" + NL() + " 1. " + bob + "      777" + NL());
  EXPECT_EQ(Slurp("daily-highscores.ans"),
            "\033[1;35mHOLLOX - DAILY NIGHTMARE TOP SCORES\033[0m\r\n"
            "\033[1;33m 1. " + bob + "\033[0m      777\r\n");

  /* The second line of this process: next sequence number, and the name made printable. */
  strcpy(run_state.player, "Z\x01\xe9\x7f~ Z");
  run_state.score = 99;
  EXPECT_EQ(score_save(0), kScoreSaved);
  lines = SplitLines(Slurp("data/interbbs-outbox.tsv"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(CheckOutboxLine(lines[1], "hollox\t20261031\tZ___~ Z\t99\tstory\t", from, time(nullptr)),
            first + 1);
  EXPECT_FALSE(fs::exists(kLock));
}

TEST_F(Scores, BulletinsHoldTheTop20) {
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "20261031\tP" + std::to_string(i) + "\t" + std::to_string(i * 10) + "\t2\t0\n";
  ASSERT_EQ(TestKitWriteFile("data/story.tsv", text), 1);
  ASSERT_EQ(export_scores(), 1);
  std::vector<std::string> lines = SplitLines(Slurp("highscores.asc"));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[1], " 1. P25" + std::string(21, ' ') + "      250 STAGE 2");
  EXPECT_EQ(lines[20], "20. P6" + std::string(22, ' ') + "       60 STAGE 2");
  EXPECT_EQ(SplitLines(Slurp("highscores.ans")).size(), 21u);
  /* No daily scores yet: the daily bulletins carry the heading alone. */
  EXPECT_EQ(Slurp("daily-highscores.asc"), "HOLLOX - DAILY NIGHTMARE TOP SCORES" + NL());
}

/* ---- saving: failures ---- */

TEST_F(Scores, AFileThatCannotBeWrittenGivesItsStatusAndKeepsWhatWasWritten) {
  struct Case {
    const char *what;
    const char *blocked; /* made a directory, so it cannot be opened as a file */
    int storage, mode, status;
    bool record, outbox, bulletins, marker;
  } cases[] = {
      {"no data directory", nullptr, 0, 0, kScoreSaveFailed, false, false, false, false},
      {"story score file", "data/story.tsv", 1, 0, kScoreSaveFailed, false, false, false, false},
      {"outbox", "data/interbbs-outbox.tsv", 1, 0, kScoreSavedWithWarning, true, false, true, false},
      {"a bulletin", "daily-highscores.asc", 1, 0, kScoreSavedWithWarning, true, true, true, false},
      {"daily score file", "data/daily.tsv", 1, 1, kScoreSaveFailed, false, false, false, true},
      {"daily lock file", "data/daily-lock.tsv", 1, 1, kScoreSavedWithWarning, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(EnterFreshDir().empty());
    if (c.mode == 1) {
      ASSERT_EQ(daily_reserve(), 1);
    }
    if (c.blocked != nullptr) fs::create_directory(c.blocked);
    storage_ok = c.storage;
    EXPECT_EQ(score_save(c.mode), c.status);
    const char *record = c.mode ? "data/daily.tsv" : "data/story.tsv";
    EXPECT_EQ(fs::is_regular_file(record), c.record);
    EXPECT_EQ(fs::is_regular_file("data/interbbs-outbox.tsv"), c.outbox);
    EXPECT_EQ(fs::is_regular_file("highscores.asc"), c.bulletins);
    EXPECT_EQ(fs::is_directory(kMarker), c.marker);
    EXPECT_EQ(daily_reserved, c.marker ? 1 : 0);
    EXPECT_FALSE(fs::exists(kLock)) << "the lock is released on every path";
  }
}

TEST_F(Scores, AStaleWriteLockMakesTheSaveGiveUpAfterAboutTenSeconds_Slow) {
  ASSERT_TRUE(fs::create_directory(kLock));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(score_save(0), kScoreSaveFailed);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(seconds, 9.0);
  EXPECT_LT(seconds, 20.0);
  EXPECT_FALSE(fs::exists("data/story.tsv"));
  EXPECT_TRUE(fs::is_directory(kLock)) << "a lock the game did not take is never removed";
}

/* ---- taking over a lock whose holder is gone ---- */

/* A process id that runs nowhere on this machine, as the platform tells it. */
unsigned long DeadProcessId(void) {
  for (unsigned long id = 4000000; id > 1000; id -= 4099) {
    unsigned long long start = 0;
    if (game_process_start(id, &start) == 0) return id;
  }
  return 0;
}

std::string HostName(void) {
  char host[64];
  return game_host_name(host, sizeof host) ? host : "-";
}

std::string OwnMark(void) {
  char mark[160];
  return write_lock_mark(mark, sizeof mark) ? mark : "";
}

/* A lock left as another process would leave it: its mark (none when empty), its age. */
void LeaveLock(const std::string &mark, int ageSeconds) {
  ASSERT_TRUE(fs::create_directory(kLock));
  if (!mark.empty()) {
    ASSERT_EQ(TestKitWriteFile(std::string(kLock) + "/holder", mark + "\n"), 1);
  }
  if (ageSeconds > 0) {
    ASSERT_EQ(TestFileMakeOld(kLock, ageSeconds), 1);
  }
}

/* A lock some other process left, and the story save that meets it in a fresh directory. */
struct left_lock {
  const char *what;
  std::string mark;
  int age;
};

int SaveMeeting(const left_lock &lock, double *pSeconds) {
  EXPECT_FALSE(EnterFreshDir().empty());
  LeaveLock(lock.mark, lock.age);
  auto started = std::chrono::steady_clock::now();
  int status = score_save(0);
  *pSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return status;
}

TEST_F(Scores, ALockWhoseHolderIsGoneIsTakenOverAndTheSaveGoesThrough) {
  unsigned long dead = DeadProcessId();
  ASSERT_NE(dead, 0ul);
  const std::string own = OwnMark();
  ASSERT_FALSE(own.empty());
  const left_lock cases[] = {
      {"holder no longer runs", HostName() + " " + std::to_string(dead) + " 12345", 0},
      {"holder's id now names another process",
       HostName() + " " + std::to_string(hx_os_process_id()) + " 1", 0},
      {"old, without a mark (an older build's lock)", "", 600},
      {"old, another machine's holder", "elsewhere 1 1", 600},
      {"old, garbled mark", "?? ?", 600},
  };
  for (const left_lock &c : cases) {
    SCOPED_TRACE(c.what);
    double seconds = 0;
    EXPECT_EQ(SaveMeeting(c, &seconds), kScoreSaved);
    EXPECT_LT(seconds, 5.0) << "a stale lock is taken over, not waited out";
    EXPECT_EQ(Slurp("data/story.tsv"), "20261031\tALICE\t1234\t3\t0" + NL());
    EXPECT_FALSE(fs::exists(kLock)) << "the taken-over lock is given back, mark and all";
  }
}

TEST_F(Scores, ALockWithALiveHolderIsWaitedForAndTheSaveFails_Slow) {
  const left_lock cases[] = {
      {"this machine's holder still runs, however old", OwnMark(), 600},
      {"another machine's recent lock", "elsewhere 1 1", 0},
  };
  for (const left_lock &c : cases) {
    SCOPED_TRACE(c.what);
    double seconds = 0;
    EXPECT_EQ(SaveMeeting(c, &seconds), kScoreSaveFailed);
    EXPECT_GE(seconds, 9.0);
    EXPECT_FALSE(fs::exists("data/story.tsv"));
    EXPECT_EQ(Slurp(std::string(kLock) + "/holder"), c.mark + "\n") << "the holder's lock is untouched";
    EXPECT_EQ(std::distance(fs::directory_iterator(kLock), fs::directory_iterator()), 1);
  }
}

/*
** The child half of the take-over race: this program started with HOLLOX_LOCK_CHILD_DIR set. Once
** "go" exists it takes the lock five times; while it holds it, "inside" must not exist (another
** holder would have made it). Exits 0 when every take succeeded alone.
*/
int RunLockChild(const char *dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) return 2;
  for (int waited = 0; !fs::exists("go"); waited += 2) {
    if (waited > 120000) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int i = 0; i < 5; ++i) {
    if (!write_lock_take()) return 4;
    if (!fs::create_directory("inside", ec) || ec) return 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove("inside", ec);
    write_lock_release();
  }
  return 0;
}

[[maybe_unused]] const int nLockChild = ChildProcDispatch("HOLLOX_LOCK_CHILD_DIR", RunLockChild);

TEST_F(Scores, NodesRacingForOneStaleLockHoldItOneAtATime) {
  unsigned long dead = DeadProcessId();
  ASSERT_NE(dead, 0ul);
  ASSERT_NO_FATAL_FAILURE(LeaveLock(HostName() + " " + std::to_string(dead) + " 7", 0));
  tChildProc nodes[6];
  for (tChildProc &node : nodes)
    ASSERT_EQ(ChildProcStartSelf("HOLLOX_LOCK_CHILD_DIR", dir.c_str(), &node), 1);
  ASSERT_EQ(TestKitWriteFile("go", ""), 1);
  for (tChildProc &node : nodes) EXPECT_EQ(ChildProcWait(&node, 120000), 0);
  EXPECT_FALSE(fs::exists(kLock));
  EXPECT_FALSE(fs::exists("inside"));
}

/* ---- the daily reservation ---- */

TEST_F(Scores, ADailyIsPlayedOncePerCallerAndDay) {
  ASSERT_EQ(daily_reserve(), 1);
  EXPECT_STREQ(daily_reservation, kMarker);
  EXPECT_EQ(daily_reserved, 1);
  EXPECT_TRUE(fs::is_directory(kMarker));

  EXPECT_EQ(score_save(1), kScoreSaved);
  const std::string lockLine = std::string(kProfile) + "\t2026303" + NL();
  EXPECT_EQ(Slurp("data/daily-lock.tsv"), lockLine);
  EXPECT_EQ(Slurp("data/daily.tsv"), "20261031\tALICE\t1234\t3\t1" + NL());
  EXPECT_NE(Slurp("data/interbbs-outbox.tsv").find("\t1234\tdaily\t"), std::string::npos);
  EXPECT_FALSE(fs::exists(kMarker));
  EXPECT_EQ(daily_reserved, 0);

  EXPECT_EQ(daily_reserve(), 0) << "played today";
  EXPECT_FALSE(fs::exists(kMarker));
  EXPECT_EQ(score_save(1), kScoreSaved);
  EXPECT_EQ(Slurp("data/daily-lock.tsv"), lockLine) << "the day is recorded once";

  /* Another caller the same day, who quits: the day is given back. */
  strcpy(profile_path, "data/profile-00000000000000ff.tsv");
  ASSERT_EQ(daily_reserve(), 1);
  daily_release();
  EXPECT_FALSE(fs::exists("data/profile-00000000000000ff-2026303.running"));
  EXPECT_EQ(daily_reserved, 0);
  EXPECT_EQ(daily_reserve(), 1);
  daily_release();

  /* The first caller again, the next day. */
  strcpy(profile_path, kProfile);
  season_stamp = 2026304;
  EXPECT_EQ(daily_reserve(), 1);
  EXPECT_STREQ(daily_reservation, "data/profile-0123456789abcdef-2026304.running");
  daily_release();
}

TEST_F(Scores, ADailyIsUnavailableWhenMarkedRecordedOrWithoutStorage) {
  struct Case {
    const char *what;
    std::string lockFile; /* contents of data/daily-lock.tsv, or empty for none */
    bool markerThere, profile, storage;
    int reserved;
  } cases[] = {
      {"running on another node", "", true, true, true, 0},
      {"no profile", "", false, false, true, 0},
      {"no storage", "", false, true, false, 0},
      {"recorded after other lines", "data/profile-00000000000000ff.tsv\t2026303\n"
                                     "data/profile-0123456789abcdef.tsv\t2026302\n"
                                     "data/profile-0123456789abcdef.tsv\t2026303\n",
       false, true, true, 0},
      /* unreadable lines are skipped: the caller's line after them still counts */
      {"recorded after a blank line", "\ndata/profile-0123456789abcdef.tsv\t2026303\n", false, true,
       true, 0},
      {"recorded after garbage", "junk\n\t\t\x01\x02\ndata/profile-0123456789abcdef.tsv\t2026303\n",
       false, true, true, 0},
      {"recorded after a short line", "data/profile-0123456789abcdef.tsv\n"
                                      "data/profile-0123456789abcdef.tsv\t\n"
                                      "data/profile-0123456789abcdef.tsv\t2026303\n",
       false, true, true, 0},
      {"recorded after an over-long line", std::string(300, 'x') + "\t2026303\n"
                                           "data/profile-0123456789abcdef.tsv\t2026303\n",
       false, true, true, 0},
      {"recorded with CR LF after bad lines", "junk\r\n\r\ndata/profile-0123456789abcdef.tsv\t2026303\r\n",
       false, true, true, 0},
      /* bad lines and other days' or callers' lines alone leave the day open */
      {"only bad and other lines", "\njunk\ndata/profile-0123456789abcdef.tsv\n"
                                   "data/profile-0123456789abcdef.tsv\t2026302\n"
                                   "data/profile-0123456789abcdef.tsvx\t2026303\n",
       false, true, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(EnterFreshDir().empty());
    if (!c.lockFile.empty()) {
      ASSERT_EQ(TestKitWriteFile("data/daily-lock.tsv", c.lockFile), 1);
    }
    if (c.markerThere) {
      ASSERT_TRUE(fs::create_directory(kMarker));
    }
    if (!c.profile) profile_path[0] = '\0';
    storage_ok = c.storage;
    EXPECT_EQ(daily_reserve(), c.reserved);
    EXPECT_EQ(daily_reserved, c.reserved);
    daily_release();
    EXPECT_EQ(fs::exists(kMarker), c.markerThere) << "only this process's marker is removed";
    EXPECT_FALSE(fs::exists(kLock));
  }
}

/* Earlier days' markers go when a daily starts, every caller's; today's and odd names stay. */
TEST_F(Scores, ADailyStartRemovesEarlierDaysMarkers) {
  const char *gone[] = {"data/profile-00000000000000ff-2026302.running",
                        "data/profile-0123456789abcdef-2026296.running",
                        "data/profile-00000000000000ff-2025303.running"};
  const char *kept[] = {"data/profile-00000000000000ff-2026303.running",
                        "data/profile-00000000000000ff-2026304.running",
                        "data/profile-00000000000000ff-abc.running",
                        "data/notes-2026001.running", "data/profile-00000000000000ff-2026001.tsv"};
  for (const char *path : gone) ASSERT_TRUE(fs::create_directory(path));
  ASSERT_EQ(TestKitWriteFile(std::string(gone[0]) + "/left", "x"), 1);
  for (const char *path : kept) ASSERT_TRUE(fs::create_directory(path));
  ASSERT_EQ(daily_reserve(), 1);
  for (const char *path : gone) EXPECT_FALSE(fs::exists(path)) << path;
  for (const char *path : kept) EXPECT_TRUE(fs::is_directory(path)) << path;
  EXPECT_TRUE(fs::is_directory(kMarker));
  daily_release();
}

/* A daily left after its first choice: the day's line without a score, the marker gone. */
TEST_F(Scores, AForfeitedDailyUsesTheDayWithoutAScore) {
  ASSERT_EQ(daily_reserve(), 1);
  ASSERT_EQ(daily_forfeit(), 1);
  EXPECT_EQ(Slurp("data/daily-lock.tsv"), std::string(kProfile) + "\t2026303" + NL());
  EXPECT_FALSE(fs::exists("data/daily.tsv"));
  EXPECT_FALSE(fs::exists("data/interbbs-outbox.tsv"));
  EXPECT_FALSE(fs::exists(kMarker));
  EXPECT_EQ(daily_reserved, 0);
  EXPECT_EQ(daily_reserve(), 0) << "the day is used";
}

/*
** ---- two nodes at once ----
** The lock is between processes, so the nodes are this program started twice.
*/

enum { kChildSaves = 25 };

/*
** The child half of the two-node test: this same program started with HOLLOX_SCORES_CHILD_DIR
** set. It takes node slot 1 or 2, waits until the other node is ready too, saves 25 story runs
** and exits 0 when every save reported saved. It runs before GoogleTest starts.
*/
int RunChildNode(const char *dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) return 2;
  int node = fs::create_directory("slot-1", ec) ? 1 : 2;
  if (!TestKitWriteFile("ready-" + std::to_string(node), "")) return 3;
  for (int waited = 0; !(fs::exists("ready-1") && fs::exists("ready-2")); waited += 5) {
    if (waited > 120000) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ResetRunState();
  snprintf(run_state.player, sizeof run_state.player, "NODE%d", node);
  snprintf(profile_path, sizeof profile_path, "data/profile-000000000000000%d.tsv", node);
  run_state.level = 0;
  for (int i = 0; i < kChildSaves; ++i) {
    /* the two nodes' scores interleave in the ranking */
    run_state.score = 100 + 2 * i + (node - 1);
    if (score_save(0) != kScoreSaved) return 5;
  }
  return 0;
}

[[maybe_unused]] const int nChildNode = ChildProcDispatch("HOLLOX_SCORES_CHILD_DIR", RunChildNode);

/*
** Two nodes save 25 runs each, starting on a lock that is held (and then given back) or one left by
** a crashed process (taken over by one of them): every line arrives whole, each node's outbox
** lines in its own order, and the last bulletin ranks both.
*/
void TwoNodesSave(const std::string &dir, bool staleLock) {
  tChildProc nodes[2];
  if (staleLock) {
    unsigned long dead = DeadProcessId();
    ASSERT_NE(dead, 0ul);
    ASSERT_NO_FATAL_FAILURE(LeaveLock(HostName() + " " + std::to_string(dead) + " 7", 0));
  } else {
    /* Both nodes find the lock held: neither may write until it is given back. */
    ASSERT_TRUE(fs::create_directory(kLock));
  }
  for (tChildProc &node : nodes) ASSERT_EQ(ChildProcStartSelf("HOLLOX_SCORES_CHILD_DIR", dir.c_str(), &node), 1);
  if (!staleLock) {
    for (int waited = 0; waited < 120000 && !(fs::exists("ready-1") && fs::exists("ready-2")); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fs::exists("data/story.tsv")) << "a node wrote while the lock was held";
    fs::remove(kLock);
  }
  for (tChildProc &node : nodes) ASSERT_EQ(ChildProcWait(&node, 240000), 0);

  std::set<std::string> expected;
  for (int node = 1; node <= 2; ++node)
    for (int i = 0; i < kChildSaves; ++i)
      expected.insert("20261031\tNODE" + std::to_string(node) + "\t" +
                      std::to_string(100 + 2 * i + (node - 1)) + "\t1\t0");
  std::vector<std::string> records = SplitLines(Slurp("data/story.tsv"));
  EXPECT_EQ(records.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), expected);

  /* Each node's outbox lines are whole and numbered 1, 2, ... in its own order. */
  std::vector<std::string> outbox = SplitLines(Slurp("data/interbbs-outbox.tsv"));
  EXPECT_EQ(outbox.size(), expected.size());
  unsigned long next[3] = {0, 1, 1};
  for (const std::string &line : outbox) {
    char name[32] = "";
    int points = 0;
    long long when = 0;
    unsigned long sequence = 0;
    char profile[64] = "";
    ASSERT_EQ(sscanf(line.c_str(), "hollox\t20261031\t%31[^\t]\t%d\tstory\t%lld-%lu-%63s", name,
                     &points, &when, &sequence, profile),
              5)
        << line;
    int node = strcmp(name, "NODE1") == 0 ? 1 : 2;
    EXPECT_EQ(sequence, next[node]++) << line;
    EXPECT_EQ(std::string(profile), "profile-000000000000000" + std::to_string(node) + ".tsv");
    EXPECT_EQ((points - 100) % 2, node - 1) << line;
  }

  /* The last export ran after both nodes' last lines: the top 20 of all 50. */
  std::vector<std::string> bulletin = SplitLines(Slurp("highscores.asc"));
  ASSERT_EQ(bulletin.size(), 21u);
  for (int rank = 1; rank <= 20; ++rank) {
    int best = 100 + 2 * (kChildSaves - 1) + 1 - (rank - 1);
    char name[32] = "";
    int points = 0;
    ASSERT_EQ(sscanf(bulletin[rank].c_str(), "%*d. %31s %d", name, &points), 2) << bulletin[rank];
    EXPECT_EQ(points, best);
    EXPECT_STREQ(name, best % 2 ? "NODE2" : "NODE1");
  }
  EXPECT_FALSE(fs::exists(kLock));
}

TEST_F(Scores, TwoNodesSavingAtOnceKeepEveryLineWholeAndBothInTheBulletins) { TwoNodesSave(dir, false); }

TEST_F(Scores, TwoNodesFindingOneStaleLockLoseNoLine) { TwoNodesSave(dir, true); }

/* ---- bulletins under kill -9 ---- */

enum { kKillRounds = 40, kSeedLines = 25 };

/*
** The child half of the kill test: saves story runs one after another until it is killed. The file
** "saving" says it has begun.
*/
int RunSavingUntilKilled(const char *dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) return 2;
  ResetRunState();
  if (!TestKitWriteFile("saving", "")) return 3;
  for (int i = 0;; ++i) {
    run_state.score = 10 + i % 50;
    score_save(0);
  }
}

[[maybe_unused]] const int nSavingChild = ChildProcDispatch("HOLLOX_SCORES_KILLED_DIR", RunSavingUntilKilled);

/* Whether a bulletin is whole: its heading and exactly 20 entry lines, each ended by newline. */
::testing::AssertionResult BulletinIsWhole(const char *path, const char *heading, const std::string &newline) {
  std::string text = Slurp(path);
  if (text.compare(0, strlen(heading), heading) != 0)
    return ::testing::AssertionFailure() << path << " lost its heading: \"" << text << "\"";
  size_t lines = 0;
  for (size_t at = text.find(newline); at != std::string::npos; at = text.find(newline, at + newline.size())) ++lines;
  if (lines != 21 || text.size() < newline.size() || text.compare(text.size() - newline.size(), newline.size(), newline) != 0)
    return ::testing::AssertionFailure() << path << " is cut short: \"" << text << "\"";
  return ::testing::AssertionSuccess();
}

/* Nodes killed at any moment of their saves leave every bulletin whole: the old one or the new. */
TEST_F(Scores, ANodeKilledWhileSavingLeavesEveryBulletinWhole) {
  std::string story, daily;
  for (int i = 0; i < kSeedLines; ++i) {
    story += "20261031\tSEED" + std::to_string(i) + "\t" + std::to_string(100 + i) + "\t1\t0\n";
    daily += "20261031\tDAY" + std::to_string(i) + "\t" + std::to_string(200 + i) + "\t1\t1\n";
  }
  ASSERT_TRUE(TestKitWriteFile("data/story.tsv", story));
  ASSERT_TRUE(TestKitWriteFile("data/daily.tsv", daily));
  ASSERT_EQ(export_scores(), 1);
  unsigned seed = (unsigned)time(nullptr);
  SCOPED_TRACE("seed " + std::to_string(seed));
  srand(seed);
  for (int round = 0; round < kKillRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove("saving");
    tChildProc child;
    ASSERT_EQ(ChildProcStartSelf("HOLLOX_SCORES_KILLED_DIR", dir.c_str(), &child), 1);
    for (int waited = 0; !fs::exists("saving") && waited < 60000; waited += 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fs::exists("saving")) << "the saving node did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(rand() % 30000));
    EXPECT_EQ(ChildProcWait(&child, 0), -1) << "the node had stopped saving before it was killed";
    std::error_code ec;
    fs::remove_all(kLock, ec); /* the killed node's, if it died holding it */
    ASSERT_TRUE(BulletinIsWhole("highscores.ans", "\033[1;36mHARVESTWRATH - HALL OF HORRORS\033[0m\r\n", "\r\n"));
    ASSERT_TRUE(BulletinIsWhole("highscores.asc", "HARVESTWRATH - HALL OF HORRORS", NL()));
    ASSERT_TRUE(BulletinIsWhole("daily-highscores.ans", "\033[1;35mHOLLOX - DAILY NIGHTMARE TOP SCORES\033[0m\r\n", "\r\n"));
    ASSERT_TRUE(BulletinIsWhole("daily-highscores.asc", "HOLLOX - DAILY NIGHTMARE TOP SCORES", NL()));
  }
  EXPECT_GT(SplitLines(Slurp("data/story.tsv")).size(), (size_t)kSeedLines) << "no node ever saved";
}

} // namespace
