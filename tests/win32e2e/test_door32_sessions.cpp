/*
** Whole door visits on Windows, with this test as the BBS and as the caller. The BBS writes a
** DOOR32.SYS that hands over no line (serial, handle 0), so the kit opens DOOR32.DLL from the
** door's own directory; the test library there connects back to the port the test listens on.
** (Under Wine a door cannot use a socket handle it inherited, so this is the way in.)
**
** The doors are the kit's small test door and the game itself. What the caller sees is checked as
** text with the escape sequences taken out; how each visit ends is checked as the exit code.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "bbsnode.h"
#include "testnet.h"
#include "testpty.h"

#if !defined(TESTDOOR_EXE) || !defined(HOLLOX_EXE) || !defined(DOOR32_DLL)
#error "TESTDOOR_EXE, HOLLOX_EXE and DOOR32_DLL must name the doors and the test library"
#endif

namespace {

/* Wine starts a process in a second or two; a generous limit keeps a slow machine from failing. */
const int kWaitMs = 20000;

typedef std::chrono::steady_clock tClock;

/* The caller's view: CSI sequences (colour, cursor, clear) and other two-byte escapes removed. */
std::string StripAnsi(const std::string &raw) {
  std::string plain;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\x1b') {
      plain += raw[i];
    } else if (i + 1 < raw.size() && raw[i + 1] == '[') {
      i += 2;
      while (i < raw.size() && ((unsigned char)raw[i] < 0x40 || (unsigned char)raw[i] > 0x7E)) ++i;
    } else {
      ++i;
    }
  }
  return plain;
}

/*
** A DOOR32.SYS as a Windows BBS writes it, CR LF lines. Comm type 1 with handle 0 leaves the kit
** to open the line itself, which it does through DOOR32.DLL before trying a serial port.
*/
const char kDropFile[] =
    "1\r\n"            /* comm type: serial */
    "0\r\n"            /* no handle handed over */
    "38400\r\n"        /* baud */
    "HOLLOX TEST BBS 1.0\r\n"
    "7\r\n"            /* user record */
    "Jane Doe\r\n"     /* real name */
    "Jane\r\n"         /* alias */
    "100\r\n"          /* security */
    "42\r\n"           /* minutes left */
    "1\r\n"            /* ANSI */
    "3\r\n";           /* node */

class Door32Session : public ::testing::Test {
protected:
  std::string root, nodeDir, doorDir;
  tTestSocket listener = 0, caller = 0;
  bool bListening = false, bCallerOpen = false, bClosedByDoor = false;
  int nPort = 0;
  tDoorProcess door;
  std::string raw;      /* every byte the door sent on this visit */
  size_t nSeenUpTo = 0; /* where in the plain text the next wait starts looking */

  void SetUp() override {
    root = NodeMakeTempDir();
    ASSERT_FALSE(root.empty());
    nodeDir = root + "\\node 3";
    doorDir = root + "\\door";
    ASSERT_TRUE(NodeMakeDir(nodeDir));
    ASSERT_TRUE(NodeMakeDir(doorDir));
    std::ofstream drop(nodeDir + "\\DOOR32.SYS", std::ios::binary);
    drop << kDropFile;
    drop.close();
    ASSERT_TRUE(drop.good());
    ASSERT_TRUE(NodeCopyFile(NodeWindowsPath(DOOR32_DLL), doorDir + "\\DOOR32.DLL"));
    ASSERT_EQ(TestListenOpen(&listener, &nPort), 1);
    bListening = true;
  }

  void TearDown() override {
    HangUp();
    DoorKill(&door);
    if (bListening) TestSocketClose(listener);
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }

  /*
  ** Copies the door (a build output) into the door directory and starts it from the node directory
  ** with -D naming the drop file, then takes the library's connection. 1 when the door connected.
  */
  int Visit(const char *pszBuiltExe, const char *pszName, const std::string &extraArgs) {
    std::string exe = doorDir + "\\" + pszName;
    if (!NodeCopyFile(NodeWindowsPath(pszBuiltExe), exe)) {
      ADD_FAILURE() << "cannot copy " << pszBuiltExe << " to " << exe;
      return 0;
    }
    raw.clear();
    nSeenUpTo = 0;
    bClosedByDoor = false;
    std::string args = "-D \"" + nodeDir + "\\DOOR32.SYS\"" + extraArgs;
    if (!DoorStart(&door, exe, args, nodeDir, nPort)) {
      ADD_FAILURE() << "cannot start " << exe;
      return 0;
    }
    if (TestListenAccept(listener, kWaitMs, &caller) == 1) {
      bCallerOpen = true;
      return 1;
    }
    unsigned nCode = 0;
    if (DoorWait(&door, 0, &nCode))
      ADD_FAILURE() << pszName << " exited with " << nCode << " without connecting";
    else
      ADD_FAILURE() << pszName << " still runs but did not connect through DOOR32.DLL"
                    << " (a start-up error shown in a message box waits here)";
    return 0;
  }

  /* One receive of whatever is there within nMs; notes the door's close. */
  void Receive(int nMs) {
    if (!bCallerOpen || bClosedByDoor || !TestSocketWaitReadable(caller, nMs)) return;
    char buffer[4096];
    long nGot = TestSocketReceive(caller, buffer, sizeof buffer);
    if (nGot <= 0)
      bClosedByDoor = true;
    else
      raw.append(buffer, (size_t)nGot);
  }

  /*
  ** Waits until one of the texts appears in the plain text after the last one found; its index,
  ** or -1 when the time ran out or the door closed the line first.
  */
  int WaitForAny(std::initializer_list<std::string> texts, int nMs = kWaitMs) {
    auto tEnd = tClock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
      std::string plain = StripAnsi(raw);
      int nIndex = 0;
      for (const std::string &text : texts) {
        size_t nAt = plain.find(text, nSeenUpTo);
        if (nAt != std::string::npos) {
          nSeenUpTo = nAt + text.size();
          return nIndex;
        }
        ++nIndex;
      }
      if (!bCallerOpen || bClosedByDoor || tClock::now() >= tEnd) return -1;
      Receive(50);
    }
  }

  bool WaitFor(const std::string &text, int nMs = kWaitMs) { return WaitForAny({text}, nMs) == 0; }

  /* The plain text not yet looked at, for failure messages. */
  std::string Unseen() { return StripAnsi(raw).substr(nSeenUpTo); }

  /* True when the door closed the line within the time. */
  bool WaitForClose() {
    auto tEnd = tClock::now() + std::chrono::milliseconds(kWaitMs);
    while (bCallerOpen && !bClosedByDoor && tClock::now() < tEnd) Receive(100);
    return bClosedByDoor;
  }

  /* Reads on for nMs, so the door has drawn its screen and sits in its key wait. */
  void Idle(int nMs) {
    auto tEnd = tClock::now() + std::chrono::milliseconds(nMs);
    while (bCallerOpen && !bClosedByDoor && tClock::now() < tEnd) Receive(50);
  }

  bool Send(const std::string &keys) { return bCallerOpen && TestSocketSendText(caller, keys) == 1; }

  void HangUp() {
    if (bCallerOpen) TestSocketClose(caller);
    bCallerOpen = false;
  }

  /* The door's exit code once it ended; -1 (and the door killed) when it did not end in time. */
  long ExitCode() {
    unsigned nCode = 0;
    int bEnded = DoorWait(&door, kWaitMs, &nCode);
    DoorKill(&door);
    return bEnded ? (long)nCode : -1;
  }

  /* The names of the files in the game's data directory. */
  std::vector<std::string> DataFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(doorDir + "\\data", error), end; !error && it != end;
         it.increment(error))
      names.push_back(it->path().filename().string());
    return names;
  }

  std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

/* ---- the kit's test door ---- */

class TestDoorSession : public Door32Session {
protected:
  int VisitTestDoor(const std::string &extraArgs = "") {
    if (!Visit(TESTDOOR_EXE, "testdoor.exe", extraArgs)) return 0;
    return WaitFor("q quits.");
  }
};

TEST_F(TestDoorSession, CallerQuitsWithQ) {
  ASSERT_TRUE(Visit(TESTDOOR_EXE, "testdoor.exe", ""));
  /* The greeting carries what the kit read from DOOR32.SYS at a path with backslashes and blanks. */
  ASSERT_TRUE(WaitFor("Hello, Jane Doe. Node 3, 42 minutes left.")) << Unseen();
  ASSERT_TRUE(WaitFor("q quits.")) << Unseen();
  ASSERT_TRUE(Send("xyz"));
  EXPECT_TRUE(WaitFor("xyz")) << Unseen();
  ASSERT_TRUE(Send("q"));
  EXPECT_TRUE(WaitFor("Goodbye.")) << Unseen();
  EXPECT_TRUE(WaitForClose());
  EXPECT_EQ(ExitCode(), 0);
}

/* The library's offline event is the carrier: losing it while od_get_key waits ends the visit. */
TEST_F(TestDoorSession, CallerHangsUpWhileTheDoorWaitsForAKey) {
  ASSERT_TRUE(VisitTestDoor()) << Unseen();
  HangUp();
  EXPECT_EQ(ExitCode(), 1);
}

TEST_F(TestDoorSession, IdleCallerIsLetGoAfterTheInactivityLimit) {
  ASSERT_TRUE(VisitTestDoor(" -INACTIVITY 3")) << Unseen();
  auto tStart = tClock::now();
  EXPECT_TRUE(WaitFor("Maximum user inactivity time has elapsed")) << Unseen();
  double nSeconds = std::chrono::duration<double>(tClock::now() - tStart).count();
  EXPECT_GE(nSeconds, 2.5);
  EXPECT_TRUE(WaitForClose());
  EXPECT_EQ(ExitCode(), 4);
}

/* ---- the game ---- */

class GameSession : public Door32Session {
protected:
  /* Starts HOLLOX.exe and answers the music question with N. */
  int VisitGame() {
    if (!Visit(HOLLOX_EXE, "HOLLOX.exe", "")) return 0;
    if (!WaitFor("SYNCTERM ANSI MUSIC") || !WaitFor("HOLLOX CAN PLAY ANSI MUSIC NOTES.")) return 0;
    return Send("N");
  }

  /* From after the last survivor screen to the lobby; October puts its welcome in between. */
  int ReachLobby() {
    int nFound = WaitForAny({"[G] GO STRAIGHT TO THE LOBBY", "[S] STORY - 8 MONTHLY STAGES"});
    if (nFound < 0) return 0;
    if (nFound == 0 && (!Send("G") || !WaitFor("[S] STORY - 8 MONTHLY STAGES"))) return 0;
    return WaitFor("[Q] RETURN TO BBS");
  }
};

/*
** A new caller makes a survivor with colour codes in the handle and quits from the lobby; on the
** next visit the saved survivor is offered, and a hang-up in the lobby ends that visit.
*/
TEST_F(GameSession, NewSurvivorIsKeptAndOfferedOnTheNextVisit) {
  ASSERT_TRUE(VisitGame()) << Unseen();
  ASSERT_TRUE(WaitFor("CHOOSE YOUR SURVIVOR")) << Unseen();
  ASSERT_TRUE(WaitFor("Example: |04Sti|01ng|04Ray")) << Unseen();
  ASSERT_TRUE(Send("|04Sti|01ng|04Ray\r"));
  ASSERT_TRUE(WaitFor("|04Sti|01ng|04Ray")) << "the typed handle is echoed\n" << Unseen();
  ASSERT_TRUE(WaitFor("YOUR NAME WILL LOOK LIKE THIS:")) << Unseen();
  /* The codes became colours: the caller sees only the letters. */
  ASSERT_TRUE(WaitFor("StingRay")) << Unseen();
  ASSERT_TRUE(Send("Y"));
  ASSERT_TRUE(WaitFor("CHOOSE M / F")) << Unseen();
  ASSERT_TRUE(Send("M"));
  ASSERT_TRUE(WaitFor("CHOOSE YOUR CLASS")) << Unseen();
  ASSERT_TRUE(Send("1"));
  ASSERT_TRUE(ReachLobby()) << Unseen();
  ASSERT_TRUE(Send("Q"));
  EXPECT_TRUE(WaitForClose());
  EXPECT_EQ(ExitCode(), 0);
  HangUp();

  std::vector<std::string> files = DataFiles();
  ASSERT_EQ(files.size(), 1u) << "one profile, no temporary file left";
  EXPECT_TRUE(files[0].size() == 28 && files[0].rfind("profile-", 0) == 0 &&
              files[0].substr(24) == ".tsv")
      << files[0];
  std::string profile = ReadFile(doorDir + "\\data\\" + files[0]);
  EXPECT_EQ(profile.rfind("|04Sti|01ng|04Ray\t0\t0", 0), 0u) << profile;

  ASSERT_TRUE(VisitGame()) << Unseen();
  ASSERT_TRUE(WaitFor("YOUR SURVIVOR PROFILE WAS FOUND:")) << Unseen();
  ASSERT_TRUE(WaitFor("StingRay")) << Unseen();
  ASSERT_TRUE(Send("C"));
  ASSERT_TRUE(ReachLobby()) << Unseen();
  HangUp();
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_EQ(ReadFile(doorDir + "\\data\\" + files[0]), profile);
}

/*
** A hang-up while the game waits for the answer to its first question: the kit's kernel finds it
** and ends the process with 1; nothing is saved. (A hang-up while the screen is still being drawn
** may be seen first by the game's own carrier test, which runs on to the lobby and ends with 0, so
** the test lets the screen settle.)
*/
TEST_F(GameSession, HangUpAtTheMusicQuestion) {
  ASSERT_TRUE(Visit(HOLLOX_EXE, "HOLLOX.exe", ""));
  ASSERT_TRUE(WaitFor("HOLLOX CAN PLAY ANSI MUSIC NOTES.")) << Unseen();
  ASSERT_TRUE(WaitFor("[Y] ENABLE SOUND  [N] SILENT")) << Unseen();
  ASSERT_TRUE(WaitFor("SyncTERM: enable ANSI music in setup.")) << Unseen();
  Idle(500);
  HangUp();
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_TRUE(DataFiles().empty());
}

}  // namespace
