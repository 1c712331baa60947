/*
** Session start and end as a BBS drives them: each scenario writes the drop file (or the
** environment) a host would, starts the one session of a child process and checks what od_init
** made of it, the start-up messages and error levels of the failures, the identity the game gets,
** and what od_exit gives back and writes back.
**
** A scenario that passes ends with exit code 42, so that a start-up failure (exit code 6 with a
** message) can never pass for success.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <chrono>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "ODInEx.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODPlat.h"
#include "ODSync.h"
#include "doorkit.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

enum { kPassed = 42 };

#define EXPECT_SCENARIO_PASSES(statement) EXPECT_EXIT(statement, ::testing::ExitedWithCode(kPassed), "")

/* Exit code 42 when every condition held, else the number of the first that failed. */
[[noreturn]] void PassIf(std::initializer_list<bool> checks) {
  int n = 1;
  for (bool b : checks) {
    if (!b) exit(n);
    ++n;
  }
  exit(kPassed);
}

/*
** Runs the scenario in a fresh current directory, with none of the variables a host may set, so
** that nothing but what the scenario writes can be found.
*/
std::string EnterCleanDirectory(void) {
  static const char *const apszVariables[] = {"BBSDEV_DRP", "TASK", "SBBSNNUM", "RA", "QUICK", "PCB",
                                              "BBS", "WCNODEID", "SBBSNODE"};
  for (const char *pszName : apszVariables)
    if (!TestKitSetEnv(pszName, nullptr)) exit(90);
  std::string dir = TestKitTempDir();
  if (dir.empty()) exit(91);
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) exit(92);
  return dir;
}

std::string Join(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

std::string ReadText(const std::string &path) {
  FILE *pFile = fopen(path.c_str(), "r");
  if (pFile == nullptr) return "(missing)";
  std::string text;
  int ch;
  while ((ch = fgetc(pFile)) != EOF) text += (char)ch;
  fclose(pFile);
  return text;
}

/* Writes a drop file into dir and points drop_file_path at it. */
std::string PlaceDropFile(const std::string &dir, const char *pszName, const std::string &text) {
  std::string path = (fs::path(dir) / pszName).string();
  if (!TestKitWriteFile(path, text) || path.size() >= sizeof od_control.drop_file_path) exit(93);
  strcpy(od_control.drop_file_path, path.c_str());
  return path;
}

std::vector<std::string> Door32Lines(tTestSocket door, int nCommType, int nEmulation, int nNode) {
  return {std::to_string(nCommType), std::to_string((unsigned long long)door), "38400", "Synchronet",
          "17", "JOHN Q PUBLIC", "jqp", "50", "45", std::to_string(nEmulation), std::to_string(nNode)};
}

/* The 31-line DOOR.SYS of a host that hands over its socket. */
std::vector<std::string> DoorSysLines(const std::string &lineOne, const char *pszName, int nRecord) {
  return {lineOne,   "38400", "8",  "2",        "38400",  "Y",     "Y",  "Y",  "Y",    pszName, "Springfield",
          "555-1234", "555-4321", "PASS", "30", "12", "01/31/24", "2700", "45", "GR", "24", "Y",
          "1",       "1",     "12/31/99", std::to_string(nRecord), "Y", "0", "0", "0", "9999"};
}

/* Parses a command line the way the running program kind must. */
void ParseCommandLine(std::vector<const char *> args) {
  if (ODPlatProgramKind() == kODProgramKindWindowsConsole) {
    args.insert(args.begin(), "door");
    od_parse_cmd_line_cons((int)args.size(), args.data());
    return;
  }
  std::string text;
  for (const char *pszArg : args) text += std::string(text.empty() ? "" : " ") + pszArg;
  od_parse_cmd_line(text.c_str());
}

/* ---- who is calling ---- */

void Door32SessionScenario(int nEmulation) {
  std::string dir = EnterCleanDirectory();
  tTestSocket door, peer;
  if (!TestSocketPairOpen(&door, &peer)) exit(94);
  PlaceDropFile(dir, "door32.sys", Join(Door32Lines(door, 2, nEmulation, 4)));
  od_init();
  std::string start = TestSocketRead(peer, 200, 20);
  od_disp_str("A\rB");
  std::string sent = TestSocketRead(peer, 500, 20);
  std::string rip = nEmulation == 3 ? "!|*!|w0000270M12\x1b[2J\x1b[1;1H" : "";
  PassIf({eODLifecycleState == kODLifecycleRunning, strcmp(od_get_user_id(), "17:John Q Public") == 0,
          od_control.com_method == COM_SOCKET, od_control.node_number == 4,
          sent == std::string("A\r\0B", 4), start.substr(0, rip.size()) == rip,
          od_control.user_rip == (nEmulation == 3)});
}

TEST(SessionDeathTest, Door32CallerOnATelnetSocket) {
  EXPECT_SCENARIO_PASSES(Door32SessionScenario(1));
  EXPECT_SCENARIO_PASSES(Door32SessionScenario(3));
}

void DoorSysSysopScenario(void) {
  std::string dir = EnterCleanDirectory();
  PlaceDropFile(dir, "door.sys", Join(DoorSysLines("COM0:", "SYSOP", 0)));
  od_init();
  PassIf({eODLifecycleState == kODLifecycleRunning, strcmp(od_get_user_id(), "0:Sysop") == 0,
          od_control.remote_bps == 0, hSerialPort == nullptr});
}

TEST(SessionDeathTest, DoorSysRecordZeroNamedSysop) { EXPECT_SCENARIO_PASSES(DoorSysSysopScenario()); }

void LocalSessionScenario(const char *pszSystemName, const char *pszLocation) {
  EnterCleanDirectory();
  od_control.force_local = 1;
  od_control.silent = 1;
  strcpy(od_control.system_name, pszSystemName);
  od_init();
  PassIf({eODLifecycleState == kODLifecycleRunning, strcmp(od_get_user_id(), ":Sysop") == 0,
          strcmp(od_control.user_name, "Sysop") == 0, strcmp(od_control.user_location, pszLocation) == 0,
          od_control.drop_file_kind == 100, od_control.user_time_left == 60, od_control.user_ansi == 1,
          od_control.node_number == 1});
}

TEST(SessionDeathTest, LocalSessionWithoutDropFile) {
  EXPECT_SCENARIO_PASSES(LocalSessionScenario("", "Unknown Location"));
  EXPECT_SCENARIO_PASSES(LocalSessionScenario("Haunted Halls", "Haunted Halls"));
}

/* The console's name prompt reads the local keyboard; a thread types for the SysOp, as the local
** keyboard's own thread would. */
void TypeTheName(void) {
  while (hODInputQueue == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (char ch : std::string("jane q\r")) {
    tODInputEvent Event = {EVENT_CHARACTER, 0, (uint8_t)ch};
    ODInQueueAddEvent(hODInputQueue, &Event);
  }
}

void LocalNamePromptScenario(void) {
  EnterCleanDirectory();
  od_control.force_local = 1;
  std::thread(TypeTheName).detach();
  od_init();
  /* A GUI program asks in the local window, which a Linux door does not have. */
  const char *pszExpected = ODPlatProgramKind() == kODProgramKindWindowsConsole ? "jane q" : "Sysop";
  PassIf({eODLifecycleState == kODLifecycleRunning, strcmp(od_control.user_name, pszExpected) == 0,
          strcmp(od_control.sysop_name, "Sysop") == 0});
}

TEST(SessionDeathTest, LocalSessionAsksForAName) { EXPECT_SCENARIO_PASSES(LocalNamePromptScenario()); }

/* The environment names the node over -N; a node number in the drop file wins over both. */
void NodeNumberScenario(const char *pszTask, const char *pszSbbsNode, int nOption, int bDoor32,
                        int nExpected) {
  std::string dir = EnterCleanDirectory();
  if (pszTask != nullptr) TestKitSetEnv("TASK", pszTask);
  if (pszSbbsNode != nullptr) TestKitSetEnv("SBBSNNUM", pszSbbsNode);
  od_control.node_number = (uint16_t)nOption;
  tTestSocket door = 0, peer = 0;
  if (bDoor32) {
    if (!TestSocketPairOpen(&door, &peer)) exit(94);
    od_control.com_use_socket = 1;
    PlaceDropFile(dir, "door32.sys", Join(Door32Lines(door, 1, 1, 9)));
  } else {
    /* One DORINFO file per node: which one is read shows which node was searched for. */
    for (int nNode : {1, 3, 4, 5}) {
      std::string name = "dorinfo" + std::to_string(nNode) + ".def";
      std::vector<std::string> lines = {"Node " + std::to_string(nNode), "A", "B", "COM0", "0", "0",
                                        "JOHN", "DOE", "HERE", "1", "10", "30"};
      if (!TestKitWriteFile((fs::path(dir) / name).string(), Join(lines))) exit(95);
    }
    strcpy(od_control.drop_file_path, dir.c_str());
  }
  od_init();
  std::string node = "Node " + std::to_string(nExpected);
  PassIf({eODLifecycleState == kODLifecycleRunning, od_control.node_number == nExpected,
          bDoor32 || node == od_control.system_name});
}

TEST(SessionDeathTest, NodeNumberPrecedence) {
  EXPECT_SCENARIO_PASSES(NodeNumberScenario(nullptr, "5", 3, 0, 5));
  EXPECT_SCENARIO_PASSES(NodeNumberScenario("4", "5", 3, 0, 4));
  EXPECT_SCENARIO_PASSES(NodeNumberScenario(nullptr, nullptr, 3, 0, 3));
  EXPECT_SCENARIO_PASSES(NodeNumberScenario(nullptr, nullptr, 0, 0, 1));
  EXPECT_SCENARIO_PASSES(NodeNumberScenario(nullptr, "5", 3, 1, 9));
}

/* ---- start-up failures ---- */

enum tStartFailure {
  kNoDropFile,
  kNoDropFileCustomLevel,
  kNoDropFileAfterCommandLine,
  kTruncatedDoor32,
  kDropFilesSwitchedOff,
  kSpeedWithoutPort,
  kSpeedAndMissingPort,
  kBBSDevRelative,
  kBBSDevWithBOM,
  kBBSDevBeatsAGoodDoor32
};

void StartFailureScenario(tStartFailure eCase) {
  std::string dir = EnterCleanDirectory();
  tTestSocket door = 0, peer = 0;
  if (!TestSocketPairOpen(&door, &peer)) exit(94);
  std::string door32 = Join(Door32Lines(door, 2, 1, 1));
  std::string bbsdev = "1.0\nsocket\n5\nJane\nid\n80\n25\nY\nN\n\n\nUTF-8\nen\nx\nBBS\nSysop\n10\n1\nY\n";
  std::string sSocket = std::to_string((unsigned long long)door);
  switch (eCase) {
  case kNoDropFile: break;
  case kNoDropFileCustomLevel: od_control.errorlevel_table[0] = 9; break;
  case kNoDropFileAfterCommandLine: ParseCommandLine({"-N", "2"}); break;
  case kTruncatedDoor32: PlaceDropFile(dir, "door32.sys", door32.substr(0, door32.rfind('1'))); break;
  case kDropFilesSwitchedOff:
    PlaceDropFile(dir, "door32.sys", door32);
    od_control.disable_flags = DIS_INFOFILE;
    break;
  case kSpeedWithoutPort: ParseCommandLine({"-B", "38400", "-SOCKET", sSocket.c_str()}); break;
  case kSpeedAndMissingPort:
    TestKitSetEnv("HOLLOX_DOOR32_PORT", nullptr);
    ParseCommandLine({"-B", "38400", "-P", "250"});
    break;
  case kBBSDevRelative:
    TestKitWriteFile("bbsdev.drp", bbsdev);
    TestKitSetEnv("BBSDEV_DRP", "bbsdev.drp");
    break;
  case kBBSDevWithBOM: {
    std::string path = (fs::path(dir) / "bbsdev.drp").string();
    TestKitWriteFile(path, "\xEF\xBB\xBF" + bbsdev);
    TestKitSetEnv("BBSDEV_DRP", path.c_str());
    break;
  }
  case kBBSDevBeatsAGoodDoor32:
    PlaceDropFile(dir, "door32.sys", door32);
    TestKitSetEnv("BBSDEV_DRP", (fs::path(dir) / "missing.drp").string().c_str());
    break;
  }
  od_init();
  exit(91);
}

const char szNoDropFile[] = "DoorKit: Unable to read door information \\(drop\\) file\\.\n";
const char szHint[] = "\nUse the -HELP command line option for help, or -LOCAL for local mode\\.\n";
const char szBadBBSDev[] = "DoorKit: Unable to read or validate BBSDEV\\.DRP\\.\n";

TEST(SessionDeathTest, StartUpFailuresReportAndEnd) {
  using ::testing::ExitedWithCode;
  const int kStartFailed = 6; /* the level SYSOP.TXT gives a door that could not start */
  EXPECT_EXIT(StartFailureScenario(kNoDropFile), ExitedWithCode(kStartFailed), std::string("^") + szNoDropFile + "$");
  EXPECT_EXIT(StartFailureScenario(kNoDropFileCustomLevel), ExitedWithCode(9), szNoDropFile);
  EXPECT_EXIT(StartFailureScenario(kNoDropFileAfterCommandLine), ExitedWithCode(kStartFailed),
              std::string("Unable to read door information \\(drop\\) file\\.") + szHint);
  EXPECT_EXIT(StartFailureScenario(kTruncatedDoor32), ExitedWithCode(kStartFailed), szNoDropFile);
  EXPECT_EXIT(StartFailureScenario(kDropFilesSwitchedOff), ExitedWithCode(kStartFailed), szNoDropFile);
  EXPECT_EXIT(StartFailureScenario(kSpeedWithoutPort), ExitedWithCode(kStartFailed),
              std::string("Unable to read door information \\(drop\\) file\\.") + szHint);
  EXPECT_EXIT(StartFailureScenario(kSpeedAndMissingPort), ExitedWithCode(kStartFailed),
              std::string("DoorKit: Unable to access serial port, cannot continue\\.\n") + szHint);
  EXPECT_EXIT(StartFailureScenario(kBBSDevRelative), ExitedWithCode(kStartFailed), szBadBBSDev);
  EXPECT_EXIT(StartFailureScenario(kBBSDevWithBOM), ExitedWithCode(kStartFailed), szBadBBSDev);
  EXPECT_EXIT(StartFailureScenario(kBBSDevBeatsAGoodDoor32), ExitedWithCode(kStartFailed), szBadBBSDev);
}

/* -B and -P together let a door run on the command line's facts alone. */
void CommandLineOnlyScenario(void) {
  EnterCleanDirectory();
  tTestSocket door, peer;
  if (!TestSocketPairOpen(&door, &peer)) exit(94);
  std::string sSocket = std::to_string((unsigned long long)door);
  ParseCommandLine({"-B", "38400", "-P", "0", "-SOCKET", sSocket.c_str(), "-USERNAME", "Jo", "Bloggs"});
  od_init();
  od_disp_str("hi");
  std::string seen = TestSocketRead(peer, 500, 20);
  PassIf({eODLifecycleState == kODLifecycleRunning, seen == "hi", od_control.drop_file_kind == 100,
          strcmp(od_get_user_id(), ":Jo Bloggs") == 0});
}

TEST(SessionDeathTest, SpeedAndPortOnTheCommandLineAreEnough) {
  EXPECT_SCENARIO_PASSES(CommandLineOnlyScenario());
}

/* ---- the caller's line: what the command line hands over, and local drop files ---- */

std::vector<std::string> DorInfoLines(void) {
  return {"Example BBS", "THE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "PUBLIC", "Springfield",
          "1", "50", "45"};
}

enum tLineCase { kLocalDoor32WithSpeed, kSocketBeatsDorInfoPort, kSocketBeatsLocalDoor32, kHandleBeatsDorInfoPort };

/*
** A local DOOR32.SYS opens no line at all, whatever speed line 3 names; a socket or handle given on
** the command line is the line, whatever port or comm type the drop file found in -D's directory
** names. Opening a port would be a serial device here and a hang at "Please wait..." for the caller.
*/
void LineChoiceScenario(tLineCase eCase) {
  std::string dir = EnterCleanDirectory();
  tTestSocket door, peer;
  if (!TestSocketPairOpen(&door, &peer)) exit(94);
  std::string sSocket = std::to_string((unsigned long long)door);
  std::vector<std::string> localDoor32 = Door32Lines(door, 0, 1, 1);
  localDoor32[1] = "-1";
  switch (eCase) {
  case kLocalDoor32WithSpeed: PlaceDropFile(dir, "door32.sys", Join(localDoor32)); break;
  case kSocketBeatsDorInfoPort:
  case kHandleBeatsDorInfoPort:
    TestKitWriteFile((fs::path(dir) / "DORINFO1.DEF").string(), Join(DorInfoLines()));
    ParseCommandLine({eCase == kSocketBeatsDorInfoPort ? "-SOCKET" : "-HANDLE", sSocket.c_str(), "-D", dir.c_str()});
    break;
  case kSocketBeatsLocalDoor32:
    TestKitWriteFile((fs::path(dir) / "door32.sys").string(), Join(localDoor32));
    ParseCommandLine({"-SOCKET", sSocket.c_str(), "-D", dir.c_str()});
    break;
  }
  od_control.silent = 1;
  od_init();
  if (eCase == kLocalDoor32WithSpeed)
    PassIf({eODLifecycleState == kODLifecycleRunning, hSerialPort == nullptr, od_control.remote_bps == 0,
            od_control.user_number == 17});
  int nMethod = eCase == kHandleBeatsDorInfoPort ? COM_WIN32 : COM_SOCKET;
  bool bSent = eCase == kHandleBeatsDorInfoPort || (od_disp_str("hi"), TestSocketRead(peer, 500, 2) == "hi");
  PassIf({eODLifecycleState == kODLifecycleRunning, hSerialPort != nullptr, bODHandedOverHandle == 1,
          od_control.com_method == nMethod, od_control.remote_bps != 0, bSent});
}

TEST(SessionDeathTest, LineIsTheHandedOverOneAndALocalDropFileOpensNone) {
  for (tLineCase eCase : {kLocalDoor32WithSpeed, kSocketBeatsDorInfoPort, kSocketBeatsLocalDoor32, kHandleBeatsDorInfoPort}) {
    SCOPED_TRACE(eCase);
    EXPECT_SCENARIO_PASSES(LineChoiceScenario(eCase));
  }
}

/* ---- BBSDEV.DRP sessions ---- */

std::string UtcText(time_t nWhen) {
  char szText[32];
  strftime(szText, sizeof szText, "%Y-%m-%dT%H:%M:%SZ", gmtime(&nWhen));
  return szText;
}

/* A host's BBSDEV.DRP for the door's end of a socket pair, with a deadline unless 0 seconds. */
void PlaceBBSDevFile(const std::string &dir, tTestSocket door, time_t nNow, int nDeadlineSeconds) {
  std::string deadline = nDeadlineSeconds == 0 ? "" : UtcText(nNow + nDeadlineSeconds);
  std::string path = (fs::path(dir) / "session.drp").string();
  std::vector<std::string> lines = {"1.0", "socket", std::to_string((unsigned long long)door), "Jane Doe",
                                    "bbs.example:jane", "80", "25", "Y", "N", "", deadline, "IBM437",
                                    "en-GB", "x", "Example BBS", "The Sysop", "20", "3", "Y"};
  if (!TestKitWriteFile(path, Join(lines))) exit(95);
  TestKitSetEnv("BBSDEV_DRP", path.c_str());
}

void BBSDevScenario(int nDeadlineSeconds) {
  std::string dir = EnterCleanDirectory();
  tTestSocket door, peer;
  if (!TestSocketPairOpen(&door, &peer)) exit(94);
  time_t nNow = time(nullptr);
  PlaceBBSDevFile(dir, door, nNow, nDeadlineSeconds);
  od_init();
  int bTimed = !(od_control.disable_flags & DIS_TIMEOUT);
  if (nDeadlineSeconds < 0) {
    /* Past the deadline: no minutes, and the next kernel pass ends the session for time. */
    if (!bTimed || od_control.user_time_left != 0 || nNextTimeDeductTime > time(nullptr)) exit(1);
    od_kernel();
    exit(91);
  }
  int bTime = nDeadlineSeconds == 0 ? !bTimed
                                    : bTimed && od_control.user_time_left == 2 &&
                                          nNextTimeDeductTime >= nNow + 29 && nNextTimeDeductTime <= nNow + 31;
  od_disp_str("ok");
  std::string seen = TestSocketRead(peer, 500, 20);
  PassIf({eODLifecycleState == kODLifecycleRunning, seen == "ok", strcmp(od_get_user_id(), "bbs.example:jane") == 0,
          od_control.com_method == COM_SOCKET, od_control.node_number == 3, od_get_user_8bit() == 1,
          bTime != 0});
}

TEST(SessionDeathTest, BBSDevSessionAndItsDeadline) {
  EXPECT_SCENARIO_PASSES(BBSDevScenario(0));
  EXPECT_SCENARIO_PASSES(BBSDevScenario(90));
  EXPECT_EXIT(BBSDevScenario(-60), ::testing::ExitedWithCode(3), "");
}

/* -MAXTIME 10 limits a BBSDEV.DRP visit as any other: with no deadline, and before a far one. */
void BBSDevMaxTimeScenario(int nDeadlineSeconds, int nMinutes) {
  std::string dir = EnterCleanDirectory();
  tTestSocket door, peer;
  if (!TestSocketPairOpen(&door, &peer)) exit(94);
  PlaceBBSDevFile(dir, door, time(nullptr), nDeadlineSeconds);
  od_control.max_door_time = 10;
  od_init();
  PassIf({eODLifecycleState == kODLifecycleRunning, !(od_control.disable_flags & DIS_TIMEOUT),
          od_control.user_time_left == nMinutes});
}

TEST(SessionDeathTest, MaxTimeLimitsABBSDevSession) {
  EXPECT_SCENARIO_PASSES(BBSDevMaxTimeScenario(0, 10));
  EXPECT_SCENARIO_PASSES(BBSDevMaxTimeScenario(3 * 3600, 10));
  EXPECT_SCENARIO_PASSES(BBSDevMaxTimeScenario(90, 2));
  /* A deadline beyond what the field holds: 32767 minutes, of which the door allows 10. */
  EXPECT_SCENARIO_PASSES(BBSDevMaxTimeScenario(60 * 24 * 3600, 10));
}

/* ---- the end of the session ---- */

/*
** -MAXTIME 10 with 45 minutes in DOOR.SYS: 10 during the visit, the 35 withheld given back at
** exit and written back with the rest of the file.
*/
void MaxTimeScenario(int bHangUp) {
  std::string dir = EnterCleanDirectory();
  tTestSocket door, peer;
  if (!TestSocketPairOpen(&door, &peer)) exit(94);
  std::string lineOne = "COM0:SOCKET " + std::to_string((unsigned long long)door);
  std::string path = PlaceDropFile(dir, "door.sys", Join(DoorSysLines(lineOne, "JOHN DOE", 17)));
  od_control.max_door_time = 10;
  od_init();
  bool bDuring = od_control.user_time_left == 10 && od_control.time_withheld == 35 &&
                 strcmp(od_get_user_id(), "17:John Doe") == 0;
  od_control.no_exit = 1;
  od_exit(5, bHangUp);
  std::vector<std::string> expected = DoorSysLines(lineOne, "JOHN DOE", 17);
  PassIf({eODLifecycleState == kODLifecycleEnded, bDuring, od_control.user_time_left == 45,
          ReadText(path) == Join(expected), TestSocketPeerClosed(peer, 2000) == 1});
}

TEST(SessionDeathTest, WithheldMinutesAreGivenBackAndWrittenBack) {
  EXPECT_SCENARIO_PASSES(MaxTimeScenario(0));
  EXPECT_SCENARIO_PASSES(MaxTimeScenario(1));
}

/*
** The withheld minutes and the time the SysOp gave during the visit together exceed what the
** 16-bit field holds: the caller keeps the most it can hold, never a wrapped negative time.
*/
void TimeLeftSaturatesScenario(void) {
  std::string dir = EnterCleanDirectory();
  std::vector<std::string> lines = DoorSysLines("COM0:", "JOHN DOE", 17);
  lines[17] = "1966020";
  lines[18] = "32767";
  std::string path = PlaceDropFile(dir, "door.sys", Join(lines));
  od_control.max_door_time = 10;
  od_init();
  bool bDuring = od_control.user_time_left == 10 && od_control.time_withheld == 32757;
  od_control.user_time_left = 100;
  od_control.no_exit = 1;
  od_exit(0, 0);
  PassIf({bDuring, od_control.user_time_left == 32767, ReadText(path) == Join(lines)});
}

TEST(SessionDeathTest, TimeLeftSaturatesAtItsField) { EXPECT_SCENARIO_PASSES(TimeLeftSaturatesScenario()); }

/* An exit asked for while the session starts is carried out when the start is complete. */
int nExitLevelFromHook = 0;
void ExitFromTheAfterInitHook(void) { od_exit(nExitLevelFromHook, 0); }

void ExitDuringStartScenario(int nLevel, int bNoExit) {
  std::string dir = EnterCleanDirectory();
  std::string path = PlaceDropFile(dir, "door.sys", Join(DoorSysLines("COM0:", "JOHN DOE", 17)));
  nExitLevelFromHook = nLevel;
  od_control.after_init_hook = ExitFromTheAfterInitHook;
  od_control.no_exit = bNoExit;
  od_init();
  std::string text = ReadText(path);
  PassIf({eODLifecycleState == kODLifecycleEnded, bODInitialized == 0,
          text.find("\n2700\n45\nGR\n") != std::string::npos});
}

TEST(SessionDeathTest, ExitDuringStartUpRunsWhenTheStartIsDone) {
  EXPECT_EXIT(ExitDuringStartScenario(6, 0), ::testing::ExitedWithCode(6), "");
  EXPECT_SCENARIO_PASSES(ExitDuringStartScenario(6, 1));
}

/* The calls that only read or set a value, before, during and after the session. */
void SmallCallsScenario(void) {
  EnterCleanDirectory();
  od_control.error_code = 0;
  bool bRefusedPort = od_set_port(256) == 0 && od_control.error_code == ERR_PARAMETER &&
                      od_set_port(-1) == 0;
  bool bPort = od_set_port(3) == 1 && od_control.com_port == 3;
  od_control.force_local = 1;
  strcpy(od_control.user_name, "Ann");
  od_init();
  od_control.error_code = 0;
  bool bPortAfterStart = od_set_port(1) == 0 && od_control.error_code == ERR_PARAMETER;
  bool bEightBit = od_get_user_8bit() == 0;
  od_set_user_8bit(1);
  bEightBit = bEightBit && od_get_user_8bit() == 1;
  od_control.no_exit = 1;
  od_exit(0, 0);
  od_control.error_code = 0;
  bool bIdAfter = strcmp(od_get_user_id(), "") == 0 && od_control.error_code == ERR_GENERALFAILURE;
  od_control.error_code = 0;
  bool bEightBitAfter = od_get_user_8bit() == 0 && od_control.error_code == ERR_GENERALFAILURE;
  PassIf({bRefusedPort, bPort, bPortAfterStart, bEightBit, bIdAfter, bEightBitAfter});
}

TEST(SessionDeathTest, PortAndEightBitCallsFollowTheLifecycle) {
  EXPECT_SCENARIO_PASSES(SmallCallsScenario());
}

/* ---- the modem command played when a serial line is left up ---- */

/* A modem that answers "OK" to every carriage return (when it answers at all) and a fake clock. */
struct tFakeModem {
  std::string sent;
  std::string pending;
  bool bAnswers = true;
  uint64_t nNowMs = 0;
};

void FakeSend(void *pContext, uint8_t bt) {
  tFakeModem *pModem = static_cast<tFakeModem *>(pContext);
  pModem->sent += (char)bt;
  if (bt == '\r' && pModem->bAnswers) pModem->pending += "\r\nOK\r\n";
}
int FakeReceive(void *pContext, uint8_t *pbt) {
  tFakeModem *pModem = static_cast<tFakeModem *>(pContext);
  if (pModem->pending.empty()) return 0;
  *pbt = (uint8_t)pModem->pending[0];
  pModem->pending.erase(0, 1);
  return 1;
}
void FakeSleep(void *pContext, uint32_t nMs) { static_cast<tFakeModem *>(pContext)->nNowMs += nMs; }
uint64_t FakeNow(void *pContext) { return static_cast<tFakeModem *>(pContext)->nNowMs; }

TEST(ModemCommand, PlaysTheDefaultCommand) {
  tFakeModem Modem;
  tODModemIO IO = {&Modem, FakeSend, FakeReceive, FakeSleep, FakeNow};
  EXPECT_EQ(ODInExPlayModemCommand("~+++~  AT&D0|  ATO|", &IO), 1);
  EXPECT_EQ(Modem.sent, "+++AT&D0\rATO\r");
  /* Two one-second waits and a 200 ms pause after each of the 15 steps. */
  EXPECT_EQ(Modem.nNowMs, 2000u + 15u * 200u);
}

TEST(ModemCommand, WaitsForTheReplyAndPlaysAgainWithoutIt) {
  tFakeModem Answering;
  tODModemIO IO = {&Answering, FakeSend, FakeReceive, FakeSleep, FakeNow};
  EXPECT_EQ(ODInExPlayModemCommand("ATZ| OK ATO|", &IO), 1);
  EXPECT_EQ(Answering.sent, "ATZ\rATO\r");

  tFakeModem Silent;
  Silent.bAnswers = false;
  IO.pContext = &Silent;
  EXPECT_EQ(ODInExPlayModemCommand("ATZ| OK ATO|", &IO), 0);
  EXPECT_EQ(Silent.sent, "ATZ\rATZ\r");
  EXPECT_GE(Silent.nNowMs, 2u * (4u * 200u + 2000u));
}

} // namespace
