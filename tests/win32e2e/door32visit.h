/*
** door32visit.h - the fixture of the whole-visit tests on Windows: this test is the BBS (a node
** directory with a DOOR32.SYS that hands over no line, the door copied beside the test DOOR32.DLL)
** and the caller (the connection the library makes back to the port the test listens on), reading
** what the door sends as plain text with the escape sequences taken out.
**
** The test program must define DOOR32_DLL and HOLLOX_EXE.
*/
#ifndef DOOR32VISIT_H
#define DOOR32VISIT_H

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#include "bbsnode.h"
#include "testnet.h"

#if !defined(DOOR32_DLL) || !defined(HOLLOX_EXE)
#error "DOOR32_DLL and HOLLOX_EXE must name the test library and the game"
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

/* The game: HOLLOX.exe copied in as a Windows BBS would, up to its lobby. */
class GameSession : public Door32Session {
protected:
  /* The game under test: the build's HOLLOX.exe, or the one HOLLOX_TEST_GAME_EXE names (the release
     archive's test plays its unpacked copy this way). */
  static const char *GameExe() {
    const char *pszUnpacked = getenv("HOLLOX_TEST_GAME_EXE");
    return pszUnpacked != nullptr && pszUnpacked[0] != '\0' ? pszUnpacked : HOLLOX_EXE;
  }

  /* Starts HOLLOX.exe and answers the music question with N. */
  int VisitGame() {
    if (!Visit(GameExe(), "HOLLOX.exe", "")) return 0;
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

  /* A new caller up to the lobby: survivor "Jane", a CARVER. */
  void NewCallerToLobby() {
    ASSERT_TRUE(VisitGame()) << Unseen();
    ASSERT_TRUE(WaitFor("Example: |04Sti|01ng|04Ray")) << Unseen();
    ASSERT_TRUE(Send("Jane\r"));
    ASSERT_TRUE(WaitFor("YOUR NAME WILL LOOK LIKE THIS:")) << Unseen();
    ASSERT_TRUE(Send("Y"));
    ASSERT_TRUE(WaitFor("CHOOSE M / F")) << Unseen();
    ASSERT_TRUE(Send("F"));
    ASSERT_TRUE(WaitFor("CHOOSE YOUR CLASS")) << Unseen();
    ASSERT_TRUE(Send("1"));
    ASSERT_TRUE(ReachLobby()) << Unseen();
    Idle(300);
  }
};

} // namespace

#endif
