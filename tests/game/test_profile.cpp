/*
** The survivor screens over a real kit session: the test plays the caller on the other end of the
** line. A scripted caller runs inside the kit's kernel pass (on the main thread, so it may read
** the kit's screen model): each step waits until its marker text is on the screen, may look at
** that screen, then types its keys or hangs up. Profiles are read and written in a directory of
** the test's own under the system's temporary directory.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ODScrn.h"
#include "doorkit.h"
#include "gamescreen.h"
#include "kitsession.h"
#include "profile.h"
#include "scriptedcaller.h"
#include "state.h"

using namespace hollox;

namespace fs = std::filesystem;

namespace {

/*
** The directory is named after the directory the run started in: a death-test child starts over
** there and must land in the same place as its parent.
*/
class ProfileEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    std::string origin = ::testing::UnitTest::GetInstance()->original_working_dir();
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char ch : origin) hash = (hash ^ ch) * 1099511628211ull;
    char name[40];
    snprintf(name, sizeof name, "hollox-profile-test-%016llx", (unsigned long long)hash);
    dir = fs::temp_directory_path() / name;
    fs::create_directories(dir / "data");
    fs::current_path(dir);
    ASSERT_EQ(TestKitStartSocketSession(), 1);
    TestKitSetTerminal(kTestAnsi);
  }
  /* Only the parent gets here: a death-test child ends inside the kit. */
  void TearDown() override {
    std::error_code error;
    fs::current_path(::testing::UnitTest::GetInstance()->original_working_dir(), error);
    fs::remove_all(dir, error);
  }

private:
  fs::path dir;
};
[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProfileEnvironment);

/* ---- the scripted caller ---- */

/* Runs profile_setup against the script; 1 when every step was used. */
int RunProfileSetup(std::vector<caller_step> steps) {
  int used = CallerRun(std::move(steps), profile_setup, 15);
  if (!CallerHungUp()) CallerTranscript() += TestKitRead();
  return used;
}

/* The markers are the last thing each screen draws, so a step sees the whole screen. */
caller_step AtWelcome(std::string keys, std::function<void()> check = {}) {
  return {13, 3, "[N] CREATE A NEW SURVIVOR", std::move(keys), std::move(check)};
}
caller_step AtEntry(std::string keys, std::function<void()> check = {}) {
  return {17, 3, "> ", std::move(keys), std::move(check)};
}
caller_step AtPreview(std::string keys, std::function<void()> check = {}) {
  return {13, 3, "[Y] YES, KEEP IT    [N] CHANGE IT", std::move(keys), std::move(check)};
}
caller_step AtIdentity(std::string keys) {
  return {6, 3, "CHOOSE M / F (COSMETIC ONLY)", std::move(keys), {}};
}
caller_step AtClass(std::string keys, std::function<void()> check = {}) {
  return {13, 3, "[5] MEDIUM", std::move(keys), std::move(check)};
}
caller_step AtSaveError(std::string keys, std::function<void()> check = {}) {
  return {7, 3, "Profile save failed: check caller ID/permissions.", std::move(keys), std::move(check)};
}
caller_step HangUp(caller_step step) { return CallerHangUp(step); }

/* ---- files ---- */

std::string ReadFile(const std::string &path, std::ios::openmode mode = std::ios::in) {
  std::ifstream in(path, mode);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void UseProfile(const std::string &path) {
  snprintf(profile_path, sizeof profile_path, "%s", path.c_str());
  std::error_code error;
  fs::remove(path, error);
  fs::remove(path + ".tmp", error);
}

void SetSurvivor(const char *handle, int new_gender, int new_class) {
  snprintf(run_state.display_handle, sizeof run_state.display_handle, "%s", handle);
  make_plain_handle(handle);
  run_state.gender = new_gender;
  run_state.player_class = new_class;
}

} // namespace

/* ---- creating and keeping a survivor ---- */

TEST(ProfileSetup, NewCallerTypesTheExampleHandleShownOnTheEntryScreen) {
  UseProfile("data/profile-new.tsv");
  SetSurvivor("TRAVELER", 0, 0);
  std::string example;
  ASSERT_TRUE(RunProfileSetup({
      AtEntry("", [&] {
        ExpectLine(1, 42, 14, "CHOOSE YOUR SURVIVOR");
        ExpectLine(4, 3, 14, "PIPE COLOR KEY - TYPE CODES");
        ExpectLine(5, 3, 14, "INTO YOUR HANDLE:");
        for (int n = 1; n <= 15; ++n) {
          char code[8];
          snprintf(code, sizeof code, "|%02d", n);
          ExpectLine((n - 1) / 5 * 2 + 6, (n - 1) % 5 * 8 + 3, n, code);
        }
        ExpectLine(13, 3, 7, "Up to 24 visible characters; color codes do not count.");
        ExpectLine(15, 3, 11, "Example: ");
        ExpectLine(17, 3, 11, "> ");
        tODScrnTextInfo info;
        ODSessionScreenGetInfo(&info);
        EXPECT_EQ(info.nCursorRow + info.nTop - 1, 17);
        EXPECT_EQ(info.nCursorColumn + info.nLeft - 1, 5);
        example = ScreenRest(15, 12);
        TestSocketSendText(TestKitPeer(), example + "\r");
      }),
      AtPreview("y", [] {
        ExpectLine(1, 42, 14, "HANDLE PREVIEW");
        ExpectLine(6, 3, 14, "YOUR NAME WILL LOOK LIKE THIS:");
        EXPECT_EQ(ScreenText(9, 5, 9), "StingRay ");
        const int colours[8] = {4, 4, 4, 1, 1, 4, 4, 4};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(AttrAt(9, 5 + i), colours[i]) << i;
        EXPECT_EQ(AttrAt(13, 3), 11);
      }),
      AtIdentity("f"),
      AtClass("x0" "6" "5", [] {
        ExpectLine(1, 42, 14, "CHOOSE YOUR CLASS");
        ExpectLine(5, 3, 11, "[1] CARVER     +4 carving damage");
        ExpectLine(7, 3, 10, "[2] WARDEN     +20 starting sanity");
        ExpectLine(9, 3, 14, "[3] ALCHEMIST  +12 starting candy");
        ExpectLine(11, 3, 13, "[4] SCOUT      +15 starting stamina");
        ExpectLine(13, 3, 15, "[5] MEDIUM     +1 starting clue");
      }),
  }));
  EXPECT_EQ(example, "|04Sti|01ng|04Ray");
  EXPECT_STREQ(run_state.display_handle, "|04Sti|01ng|04Ray");
  EXPECT_STREQ(run_state.player, "StingRay");
  EXPECT_EQ(run_state.gender, 1);
  EXPECT_EQ(run_state.player_class, 4);
  EXPECT_EQ(ReadFile(profile_path), "|04Sti|01ng|04Ray\t1\t4\n");
  EXPECT_FALSE(fs::exists("data/profile-new.tsv.tmp"));
  EXPECT_NE(CallerTranscript().find("|04Sti|01ng|04Ray\n\r"), std::string::npos); /* echoed as typed */
}

TEST(ProfileSetup, ReturningCallerContinuesWithoutTheFileBeingRewritten) {
  UseProfile("data/profile-back.tsv");
  SetSurvivor("SOMEONE", 0, 0);
  const std::string kept = "Stinger\t1\t4\nonly the first line counts\n";
  TestKitWriteFile(profile_path, kept);
  ASSERT_TRUE(RunProfileSetup({AtWelcome("zc", [] {
    ExpectLine(1, 42, 14, "WELCOME BACK");
    ExpectLine(5, 3, 14, "YOUR SURVIVOR PROFILE WAS FOUND:");
    ExpectLine(8, 4, 15, "Stinger");
    ExpectLine(11, 3, 11, "[C] CONTINUE WITH THIS SURVIVOR");
    ExpectLine(13, 3, 7, "[N] CREATE A NEW SURVIVOR");
  })}));
  EXPECT_STREQ(run_state.display_handle, "Stinger");
  EXPECT_STREQ(run_state.player, "Stinger");
  EXPECT_EQ(run_state.gender, 1);
  EXPECT_EQ(run_state.player_class, 4);
  EXPECT_EQ(ReadFile(profile_path, std::ios::binary), kept);
}

TEST(ProfileSetup, ReturningCallerCanMakeANewSurvivorWhichReplacesTheFile) {
  UseProfile("data/profile-renew.tsv");
  TestKitWriteFile(profile_path, "|12Old One\t1\t3\n");
  ASSERT_TRUE(RunProfileSetup({
      AtWelcome("N", [] { EXPECT_EQ(AttrAt(8, 4), 12); }),
      AtEntry("|10New\r"),
      AtPreview("Y"),
      AtIdentity("M"),
      AtClass("1"),
  }));
  EXPECT_STREQ(run_state.display_handle, "|10New");
  EXPECT_STREQ(run_state.player, "New");
  EXPECT_EQ(run_state.gender, 0);
  EXPECT_EQ(run_state.player_class, 0);
  EXPECT_EQ(ReadFile(profile_path), "|10New\t0\t0\n");
}

TEST(ProfileSetup, EmptyLineKeptBecomesTraveler) {
  UseProfile("data/profile-empty.tsv");
  SetSurvivor("SOMEONE", 1, 3);
  ASSERT_TRUE(RunProfileSetup({
      AtEntry("\r"),
      AtPreview("y", [] { ExpectLine(9, 5, 15, "TRAVELER"); }),
      AtIdentity("m"),
      AtClass("3"),
  }));
  EXPECT_STREQ(run_state.display_handle, "TRAVELER");
  EXPECT_STREQ(run_state.player, "TRAVELER");
  EXPECT_EQ(ReadFile(profile_path), "TRAVELER\t0\t2\n");
}

/*
** Three rounds at the handle prompt: backspace on an empty line, out-of-range bytes, and a line
** longer than the 55 characters it holds. Each of the first two is previewed and changed.
*/
TEST(ProfileSetup, LineEditingBackspacesIgnoresStrayBytesAndStopsAtFiftyFive) {
  UseProfile("data/profile-edit.tsv");
  std::string digits;
  for (int i = 0; i < 6; ++i) digits += "0123456789";
  ASSERT_TRUE(RunProfileSetup({
      AtEntry("\b\x7f" "AB\x7f" "C\r"),
      AtPreview("n", [] { EXPECT_EQ(ScreenText(9, 5, 3), "AC "); }),
      /* ESC then "|" is no key sequence, so the Escape is a stray byte like the others. */
      AtEntry("A\x01" "B\x80" "C\xfe" "D\t" "E\x1f" "F\x1b" "|\r"),
      AtPreview("N", [] { EXPECT_EQ(ScreenText(9, 5, 8), "ABCDEF| "); }),
      AtEntry(digits + "Z\r"),
      AtPreview("y"),
      AtIdentity("F"),
      AtClass("2"),
  }));
  EXPECT_NE(CallerTranscript().find("> AB\b \bC\n\r"), std::string::npos);  /* nothing for the first two */
  EXPECT_NE(CallerTranscript().find("> ABCDEF|\n\r"), std::string::npos); /* stray bytes not echoed */
  EXPECT_NE(CallerTranscript().find("> " + digits.substr(0, 55) + "\n\r"), std::string::npos);
  EXPECT_STREQ(run_state.display_handle, digits.substr(0, 55).c_str());
  EXPECT_STREQ(run_state.player, digits.substr(0, 24).c_str());
  EXPECT_EQ(run_state.gender, 1);
  EXPECT_EQ(run_state.player_class, 1);
  EXPECT_EQ(ReadFile(profile_path), digits.substr(0, 55) + "\t1\t1\n");
}

/* ---- files that are not profiles ---- */

TEST(ProfileLoad, AcceptsOnlyAWellFormedFirstLine) {
  struct Case {
    std::string bytes;
    int loaded;
  } cases[] = {
      {"Stinger\t1\t4\n", 1},
      {"Stinger\t1\t4\r\n", 1},
      {"|04Sti|01ng\t0\t0", 1},
      {std::string(127, 'h') + "\t0\t1\n", 1},
      {"Stinger\t1\t5\n", 0},
      {"Stinger\t1\t-1\n", 0},
      {"Stinger\t1\n", 0},
      {"Stinger\tF\t4\n", 0},
      {"\t1\t4\n", 0},
      {"", 0},
      {"\n", 0},
      {"\nStinger\t1\t4\n", 0},
      {std::string(128, 'h') + "\t0\t1\n", 0},
      {std::string(300, 'h'), 0},
      {std::string("\0\t1\t4\n", 6), 0},
      {"Sti\x1b[2Jng\t1\t4\n", 0},
      {"Sti\xdbng\t1\t4\n", 0},
  };
  UseProfile("data/profile-load.tsv");
  for (const Case &c : cases) {
    SetSurvivor("KEPT", 1, 3);
    TestKitWriteFile(profile_path, c.bytes);
    SCOPED_TRACE("file of " + std::to_string(c.bytes.size()) + " bytes: " + c.bytes.substr(0, 40));
    EXPECT_EQ(profile_load(), c.loaded);
    if (!c.loaded) {
      EXPECT_STREQ(run_state.display_handle, "KEPT");
      EXPECT_STREQ(run_state.player, "KEPT");
      EXPECT_EQ(run_state.gender, 1);
      EXPECT_EQ(run_state.player_class, 3);
    } else {
      EXPECT_EQ(run_state.display_handle[127], '\0');
      EXPECT_LE(strlen(run_state.player), 24u);
    }
  }
  SetSurvivor("KEPT", 1, 3);
  TestKitWriteFile(profile_path, "|04Sti|01ng\t0\t2\n");
  ASSERT_EQ(profile_load(), 1);
  EXPECT_STREQ(run_state.display_handle, "|04Sti|01ng");
  EXPECT_STREQ(run_state.player, "Sting");
  EXPECT_EQ(run_state.gender, 0);
  EXPECT_EQ(run_state.player_class, 2);
  for (const char *path : {"", "data/profile-missing.tsv", "data"}) {
    snprintf(profile_path, sizeof profile_path, "%s", path);
    EXPECT_EQ(profile_load(), 0) << "path \"" << path << "\"";
  }
}

TEST(ProfileSetup, MalformedProfileLeadsToCreationAndIsReplaced) {
  UseProfile("data/profile-bad.tsv");
  TestKitWriteFile(profile_path, "Stinger\t1\t5\n");
  ASSERT_TRUE(RunProfileSetup({
      AtEntry("Ann\r", [] { ExpectLine(1, 42, 14, "CHOOSE YOUR SURVIVOR"); }),
      AtPreview("y"),
      AtIdentity("f"),
      AtClass("4"),
  }));
  EXPECT_EQ(ReadFile(profile_path), "Ann\t1\t3\n");
}

/* ---- save failures ---- */

/*
** No path, a path under a plain file (the open fails) and a path that is a directory (the
** rename fails): each shows the error screen, keeps the survivor for the visit and leaves no
** temporary file.
*/
TEST(ProfileSetup, SaveFailureShowsTheErrorScreenAndKeepsTheSurvivor) {
  TestKitWriteFile("blocker", "a plain file where a directory should be\n");
  fs::create_directories("occupied");
  for (const char *path : {"", "blocker/profile.tsv", "occupied"}) {
    SCOPED_TRACE(std::string("profile path \"") + path + "\"");
    snprintf(profile_path, sizeof profile_path, "%s", path);
    run_state.quit_requested = 0;
    ASSERT_TRUE(RunProfileSetup({
        AtEntry("Ann\r"),
        AtPreview("y"),
        AtIdentity("m"),
        AtClass("2"),
        AtSaveError("c", [] {
          ExpectLine(1, 42, 14, "PROFILE SAVE ERROR");
          EXPECT_EQ(AttrAt(7, 3), 12);
        }),
    }));
    EXPECT_EQ(ScreenText(23, 4, 12), "[C] CONTINUE");
    EXPECT_EQ(run_state.quit_requested, 0);
    EXPECT_STREQ(run_state.display_handle, "Ann");
    EXPECT_EQ(run_state.gender, 0);
    EXPECT_EQ(run_state.player_class, 1);
    EXPECT_TRUE(fs::is_directory("occupied"));
    EXPECT_FALSE(fs::exists("occupied.tmp"));
    EXPECT_FALSE(fs::exists(".tmp"));
  }
}

/* ---- hang-ups ---- */

/*
** Each scenario hangs up at a different point of the flow, in two ways. Normally the kit ends the
** process with level 1 as soon as it finds the line gone, wherever profile_setup is. With the
** kit's no_exit set the session shuts down but the process goes on, so profile_setup's own carrier
** tests must end the flow; it has to come back having written nothing.
*/
struct tHangUp {
  const char *name;
  const char *existing; /* profile already on file, or null */
  std::vector<caller_step> (*steps)(void);
};

const tHangUp hang_ups[] = {
    {"typing the handle", nullptr, [] {
       return std::vector<caller_step>{HangUp(AtEntry("Half"))};
     }},
    {"at the preview", nullptr, [] {
       return std::vector<caller_step>{AtEntry("Ann\r"), HangUp(AtPreview(""))};
     }},
    {"right after keeping the handle", nullptr, [] {
       return std::vector<caller_step>{AtEntry("Ann\r"), HangUp(AtPreview("y"))};
     }},
    {"right after choosing the identity", nullptr, [] {
       return std::vector<caller_step>{AtEntry("Ann\r"), AtPreview("y"), HangUp(AtIdentity("f"))};
     }},
    {"remaking a found survivor", "|12Old One\t1\t3\n", [] {
       return std::vector<caller_step>{AtWelcome("n"), AtEntry("Ann\r"), AtPreview("y"),
                                       AtIdentity("f"), HangUp(AtClass(""))};
     }},
    {"at the welcome screen", "|12Old One\t1\t3\n", [] {
       return std::vector<caller_step>{HangUp(AtWelcome(""))};
     }},
};
constexpr size_t kHangUps = sizeof hang_ups / sizeof hang_ups[0];

std::string HangUpPath(size_t index) {
  return "data/profile-hangup-" + std::to_string(index) + ".tsv";
}

void HangUpScenario(size_t index, bool no_exit) {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::_Exit(5); /* profile_setup never came back */
  }).detach();
  UseProfile(HangUpPath(index));
  if (hang_ups[index].existing != nullptr) TestKitWriteFile(profile_path, hang_ups[index].existing);
  od_control.no_exit = no_exit;
  RunProfileSetup(hang_ups[index].steps());
  if (no_exit) std::_Exit(CallerHungUp() && !od_carrier() ? 0 : 4);
  for (int i = 0; i < 100; ++i) {
    od_kernel();
    od_sleep(50);
  }
  std::_Exit(2); /* the kit never noticed */
}

void ExpectNothingWritten(size_t index) {
  std::string path = HangUpPath(index);
  if (hang_ups[index].existing != nullptr)
    EXPECT_EQ(ReadFile(path, std::ios::binary), hang_ups[index].existing);
  else
    EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(ProfileSetupDeathTest, HangUpEndsTheProcessAndWritesNoUnmadeChoices) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t i = 0; i < kHangUps; ++i) {
    SCOPED_TRACE(hang_ups[i].name);
    UseProfile(HangUpPath(i));
    EXPECT_EXIT(HangUpScenario(i, false), ::testing::ExitedWithCode(1), "");
    ExpectNothingWritten(i);
  }
}

TEST(ProfileSetupDeathTest, HangUpSeenByTheFlowItselfReturnsWithoutWriting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t i = 0; i < kHangUps; ++i) {
    SCOPED_TRACE(hang_ups[i].name);
    UseProfile(HangUpPath(i));
    EXPECT_EXIT(HangUpScenario(i, true), ::testing::ExitedWithCode(0), "");
    ExpectNothingWritten(i);
  }
}
