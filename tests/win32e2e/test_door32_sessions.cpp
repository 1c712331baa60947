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
#include <string>
#include <vector>

#include "door32visit.h"

#if !defined(TESTDOOR_EXE) || !defined(HOLLOX_EXE) || !defined(DOOR32_DLL)
#error "TESTDOOR_EXE, HOLLOX_EXE and DOOR32_DLL must name the doors and the test library"
#endif

namespace {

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

/*
** A door that cannot start (here: no drop file where -D points) ends with error level 6 on its own:
** the error box closes itself after a few seconds, and -SILENT shows none, so an unattended node
** is never held up. The waits are the fixture's, far longer than the box stays.
*/
TEST_F(TestDoorSession, StartUpFailureEndsWithItsErrorLevelWithoutTheSysOp) {
  const std::string empty = root + "\\empty";
  ASSERT_TRUE(NodeMakeDir(empty));
  const struct {
    const char *pszBuilt, *pszName, *pszExtra;
  } cases[] = {{TESTDOOR_EXE, "testdoor.exe", ""},
               {TESTDOOR_EXE, "testdoor.exe", " -SILENT"},
               {HOLLOX_EXE, "HOLLOX.exe", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.pszName) + c.pszExtra);
    std::string exe = doorDir + "\\" + c.pszName;
    ASSERT_TRUE(NodeCopyFile(NodeWindowsPath(c.pszBuilt), exe));
    ASSERT_TRUE(DoorStart(&door, exe, "-D \"" + empty + "\"" + c.pszExtra, empty, nPort));
    EXPECT_EQ(ExitCode(), 6) << "-1 means the door still waited after " << kWaitMs << " ms";
  }
}

/* ---- the game ---- */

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
** Cursor and function keys in the lobby are escape sequences that must not end the visit; the
** hall still opens afterwards, and a lone Escape then returns the caller to the BBS.
*/
TEST_F(GameSession, CursorKeysInTheLobbyDoNotEndTheVisit) {
  ASSERT_NO_FATAL_FAILURE(NewCallerToLobby());
  for (const char *sequence : {"\x1b[A", "\x1bOP", "\x1b[11~"}) {
    ASSERT_TRUE(Send(sequence));
    Idle(300);
  }
  EXPECT_FALSE(bClosedByDoor) << "a key sequence ended the visit";
  ASSERT_TRUE(Send("H"));
  ASSERT_TRUE(WaitFor("STORY MODE - TOP SCORES")) << Unseen();
  ASSERT_TRUE(Send("C"));
  ASSERT_TRUE(WaitFor("[Q] RETURN TO BBS")) << Unseen();
  ASSERT_TRUE(Send("\x1b"));
  EXPECT_TRUE(WaitForClose());
  EXPECT_EQ(ExitCode(), 0);
}

/*
** A hang-up while the game waits for the answer to its first question: the kit's kernel finds it
** and ends the process with 1; nothing is saved. (Hang-ups while the screen is still being drawn
** are test_door32_hangup's.)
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
