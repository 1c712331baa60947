/*
** Doors whose caller is on standard input and output (-STDIO), as ENiGMA, Synchronet's Standard
** I/O, WWIV, Mystic and MaxNG run them: the test door and the game on pipes, on a pseudo-terminal
** of their own and through the local host's ENiGMA mode (--host enigma), which bridges a TCP caller
** to the door's terminal. Also the SysOp's local session (-L) in the terminal it was started from.
**
** Every case is a real process; the terminal's settings are read from the test's own handle on
** the door's terminal, the screens through libvterm.
*/
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "doorproc.h"
#include "gamevisit.h"
#include "hostrun.h"
#include "stdioproc.h"
#include "vtscreen.h"

namespace fs = std::filesystem;

namespace {

const int kWaitMs = 10000;
const char kGreeting[] = "Keys you press are echoed; q quits.\r\n";

/* A DOOR32.SYS as a standard input/output host writes it: its own comm type and handle lines. */
std::string WriteDoor32(const std::string &dir, const std::string &commType, const std::string &handle) {
  std::string path = dir + "/door32.sys";
  std::string text = commType + "\r\n" + handle + "\r\n115200\r\nTest BBS\r\n5\r\nJoe Caller\r\nJoe\r\n" +
                     "10\r\n30\r\n1\r\n2\r\n";
  FILE *pFile = fopen(path.c_str(), "wb");
  if (pFile == nullptr) return std::string();
  fwrite(text.data(), 1, text.size(), pFile);
  fclose(pFile);
  return path;
}

/* The text of the door log's last line, after its time stamp. */
std::string LastLogText(const std::string &dir) {
  std::string log = TestReadFile(dir + "/DOOR.LOG");
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
  std::string line = log.substr(log.rfind('\n') + 1);
  size_t nText = line.find("  ", 3);
  return nText == std::string::npos ? line : line.substr(nText + 2);
}

class StdioDoor : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestMakeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    DoorKill(proc.nProcess);
    StdioProcClose(&proc);
    std::error_code error;
    fs::remove_all(dir, error);
  }
  /* The test door on pipes (bTerminal false) or a cooked terminal, with the kit options given. */
  void Start(bool bTerminal, std::vector<std::string> options, std::vector<std::string> env = {}) {
    options.insert(options.begin(), TESTDOOR_BIN);
    int bStarted = bTerminal ? StdioProcStartTerminal(&proc, options, dir, env)
                             : StdioProcStartPipes(&proc, options, dir, env);
    ASSERT_TRUE(bStarted);
  }
  int Exit() {
    int nCode = -1;
    EXPECT_TRUE(DoorWaitExit(proc.nProcess, kWaitMs, &nCode)) << seen;
    proc.nProcess = 0;
    return nCode;
  }
  std::string dir, seen;
  tStdioProc proc;
};

/* Hosts that run a door on its standard streams name a line of their own in DOOR32.SYS. */
TEST_F(StdioDoor, StdioWinsOverEveryHostsCommTypeAndHandle) {
  /* The option in any case, with - or /, as every door option. */
  const struct {
    const char *host, *commType, *handle, *option;
  } cases[] = {{"ENiGMA", "2", "-1", "-STDIO"},
               {"Mystic on Linux", "2", "0", "/stdio"},
               {"Synchronet Standard", "0", "-1", "-Stdio"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    std::string drop = WriteDoor32(dir, c.commType, c.handle);
    ASSERT_NO_FATAL_FAILURE(Start(false, {c.option, "-D", drop}));
    seen.clear();
    ASSERT_TRUE(StdioProcReadUntil(&proc, kGreeting, kWaitMs, &seen)) << seen;
    EXPECT_NE(seen.find("Hello, Joe Caller. Node 2, 30 minutes left."), std::string::npos) << seen;
    ASSERT_TRUE(StdioProcWrite(&proc, "a\xDB"));
    ASSERT_TRUE(StdioProcReadUntil(&proc, "a\xDB", kWaitMs, &seen)) << "bytes pass unchanged: " << seen;
    ASSERT_TRUE(StdioProcWrite(&proc, "q"));
    EXPECT_TRUE(StdioProcReadUntil(&proc, "Goodbye.\r\n", kWaitMs, &seen)) << seen;
    EXPECT_EQ(Exit(), 0);
    StdioProcClose(&proc);
  }

  /* Without -STDIO the same ENiGMA drop file names no line the door can use. */
  std::string drop = WriteDoor32(dir, "2", "-1");
  ASSERT_NO_FATAL_FAILURE(Start(false, {"-D", drop}));
  EXPECT_EQ(Exit(), 6);
}

/* -CP437UTF8 still converts; without it CP437 passes as it is (above). */
TEST_F(StdioDoor, Cp437ToUtf8StillConvertsWhenAsked) {
  std::string drop = WriteDoor32(dir, "2", "-1");
  ASSERT_NO_FATAL_FAILURE(Start(false, {"-STDIO", "-CP437UTF8", "-D", drop}));
  ASSERT_TRUE(StdioProcReadUntil(&proc, kGreeting, kWaitMs, &seen)) << seen;
  ASSERT_TRUE(StdioProcWrite(&proc, "\xDBq"));
  EXPECT_TRUE(StdioProcReadUntil(&proc, "\xE2\x96\x88\r\nGoodbye.", kWaitMs, &seen)) << seen;
  EXPECT_EQ(Exit(), 0);
}

/* On pipes the caller is gone when input ends or nobody reads the output any more. */
TEST_F(StdioDoor, EndOfInputAndAVanishedReaderAreALostCarrier) {
  for (bool bCloseOutput : {false, true}) {
    SCOPED_TRACE(bCloseOutput ? "reader gone" : "end of input");
    fs::remove(dir + "/DOOR.LOG");
    std::string drop = WriteDoor32(dir, "2", "-1");
    ASSERT_NO_FATAL_FAILURE(Start(false, {"-STDIO", "-LOG", "-D", drop}));
    seen.clear();
    ASSERT_TRUE(StdioProcReadUntil(&proc, kGreeting, kWaitMs, &seen)) << seen;
    if (bCloseOutput) {
      close(proc.hFromDoor);
      proc.hFromDoor = -1;
      ASSERT_TRUE(StdioProcWrite(&proc, "xyz")); /* the echo has nobody to go to */
    } else {
      StdioProcCloseInput(&proc);
    }
    EXPECT_EQ(Exit(), 1);
    EXPECT_EQ(LastLogText(dir), "Carrier lost, exiting door") << TestReadFile(dir + "/DOOR.LOG");
    StdioProcClose(&proc);
  }
}

/*
** A child program the door runs does not get the caller's line unless the door asks for it: on
** standard streams that means the child's output goes nowhere, or, asked for, to the caller.
*/
TEST_F(StdioDoor, AChildProgramReachesTheCallerOnlyWhenGivenTheLine) {
  for (bool bKeep : {false, true}) {
    SCOPED_TRACE(bKeep ? "line given" : "line kept back");
    std::string drop = WriteDoor32(dir, "2", "-1");
    ASSERT_NO_FATAL_FAILURE(Start(false, {"-STDIO", bKeep ? "-SPAWNKEEP" : "-SPAWN", "/bin/echo", "-D", drop}));
    seen.clear();
    ASSERT_TRUE(StdioProcReadUntil(&proc, kGreeting, kWaitMs, &seen)) << seen;
    ASSERT_TRUE(StdioProcWrite(&proc, "s"));
    ASSERT_TRUE(StdioProcReadUntil(&proc, "spawned 0\r\n", kWaitMs, &seen)) << seen;
    EXPECT_EQ(seen.find("child-was-here") != std::string::npos, bKeep) << seen;
    ASSERT_TRUE(StdioProcWrite(&proc, "q"));
    EXPECT_TRUE(StdioProcReadUntil(&proc, "Goodbye.\r\n", kWaitMs, &seen)) << seen;
    EXPECT_EQ(Exit(), 0);
    StdioProcClose(&proc);
  }
}

/*
** On a terminal that is cooked at start the door reads raw keys, and every way the session ends
** leaves the terminal as it was found: its own end, the kernel's inactivity limit, and the
** host's hang-up and termination signals (a lost carrier).
*/
TEST_F(StdioDoor, CookedTerminalIsRawWhileTheDoorRunsAndRestoredAfter) {
  const struct {
    const char *how;
    int nSignal;      /* sent once the door greets, 0 for none */
    const char *keys; /* typed once the door greets */
    int nInactivity;  /* the door's inactivity limit in seconds, -1 for the kit's own */
    int nErrorLevel;
  } cases[] = {{"quit", 0, "q", -1, 0},
               {"inactivity", 0, "", 1, 4},
               {"hang-up signal", SIGHUP, "", -1, 1},
               {"termination signal", SIGTERM, "", -1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    std::string drop = WriteDoor32(dir, "2", "-1");
    std::vector<std::string> options = {"-STDIO", "-D", drop};
    if (c.nInactivity >= 0) options.insert(options.end(), {"-INACTIVITY", std::to_string(c.nInactivity)});
    ASSERT_NO_FATAL_FAILURE(Start(true, options));
    std::string before = StdioProcTerminalSettings(&proc);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(StdioProcTerminalCooked(&proc)) << "the kernel's default terminal is cooked";
    seen.clear();
    ASSERT_TRUE(StdioProcReadUntil(&proc, kGreeting, kWaitMs, &seen)) << seen;
    EXPECT_FALSE(StdioProcTerminalCooked(&proc));
    /* Raw: a key arrives without Enter, is not echoed by the terminal, and CR stays CR. */
    ASSERT_TRUE(StdioProcWrite(&proc, "b\r"));
    ASSERT_TRUE(StdioProcReadUntil(&proc, "b\r", kWaitMs, &seen)) << seen;
    EXPECT_EQ(seen.substr(seen.find(kGreeting) + sizeof kGreeting - 1), "b\r");
    if (c.nSignal != 0) StdioProcSignal(&proc, c.nSignal);
    ASSERT_TRUE(StdioProcWrite(&proc, c.keys));
    EXPECT_EQ(Exit(), c.nErrorLevel) << seen;
    EXPECT_TRUE(StdioProcTerminalSettings(&proc) == before) << "the terminal was not put back";
    StdioProcClose(&proc);
  }
}

/* ---- the local session in a terminal ---- */

/* The screen of the local session, as the SysOp's terminal shows it. */
struct tLocalScreen {
  tVtScreen *pScreen = VtScreenNew();
  ~tLocalScreen() { VtScreenFree(pScreen); }
};

/* Reads the door's terminal into the screen until it shows text at (row, column). */
bool WaitScreen(tStdioProc *pProc, tVtScreen *pScreen, int nRow, int nColumn, const std::string &text,
                std::string *pRaw) {
  for (int i = 0; i < kWaitMs / 50; ++i) {
    if (VtScreenText(pScreen, nRow, nColumn, Utf8Length(text)) == text) return true;
    std::string more;
    StdioProcReadSome(pProc, 50, &more);
    VtScreenFeed(pScreen, more);
    pRaw->append(more);
  }
  return VtScreenText(pScreen, nRow, nColumn, Utf8Length(text)) == text;
}

/*
** -L on Linux: the kit's local name prompt in the terminal, the door's screen drawn there, raw
** keys, and the terminal's settings identical after the session, however it ended.
*/
TEST_F(StdioDoor, LocalSessionRunsInTheTerminalAndPutsItBack) {
  const struct {
    const char *how;
    int nSignal; /* sent instead of quitting */
    int nExitCode;
  } cases[] = {{"quit", 0, 0},
               {"termination signal", SIGTERM, 128 + SIGTERM},
               {"hang-up signal", SIGHUP, 128 + SIGHUP}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    tLocalScreen screen;
    std::string raw;
    /* A terminal without UTF-8 gets CP437 as it is, which the test's terminal shows as CP437. */
    ASSERT_NO_FATAL_FAILURE(Start(true, {"-L"}, {"LANG=C", "LC_ALL=", "LC_CTYPE="}));
    std::string before = StdioProcTerminalSettings(&proc);
    ASSERT_TRUE(WaitScreen(&proc, screen.pScreen, 14, 12, "Your name:", &raw))
        << VtScreenDump(screen.pScreen);
    EXPECT_EQ(VtScreenText(screen.pScreen, 9, 12, 44), "This program has been started in local mode,");
    EXPECT_EQ(VtScreenText(screen.pScreen, 8, 10, 1), "\u250C") << "the box is drawn in CP437";
    EXPECT_NE(raw.find('\xDA'), std::string::npos);
    EXPECT_FALSE(StdioProcTerminalCooked(&proc));
    if (c.nSignal != 0) {
      StdioProcSignal(&proc, c.nSignal);
    } else {
      ASSERT_TRUE(StdioProcWrite(&proc, "Sam\r"));
      ASSERT_TRUE(WaitScreen(&proc, screen.pScreen, 2, 1, "Hello, Sam. Node 1, 60 minutes left.", &raw))
          << VtScreenDump(screen.pScreen);
      EXPECT_EQ(VtScreenText(screen.pScreen, 9, 12), "") << "the prompt's box is gone";
      ASSERT_TRUE(StdioProcWrite(&proc, "xq"));
    }
    EXPECT_EQ(Exit(), c.nExitCode);
    if (c.nSignal == 0) {
      std::string rest;
      while (StdioProcReadSome(&proc, 200, &rest) && !rest.empty()) {
        VtScreenFeed(screen.pScreen, rest);
        rest.clear();
      }
      /* The last screen, then the terminal left on a new line below it: one line up. */
      EXPECT_EQ(VtScreenText(screen.pScreen, 3, 1), "x") << VtScreenDump(screen.pScreen);
      EXPECT_EQ(VtScreenText(screen.pScreen, 4, 1), "Goodbye.") << VtScreenDump(screen.pScreen);
      EXPECT_EQ(VtScreenText(screen.pScreen, 25, 1), "");
    }
    EXPECT_TRUE(StdioProcTerminalSettings(&proc) == before) << "the terminal was not put back";
    StdioProcClose(&proc);
  }
}

/* In a UTF-8 locale the local terminal gets CP437's pictures as UTF-8. */
TEST_F(StdioDoor, LocalSessionShowsCp437AsUtf8InAUtf8Locale) {
  ASSERT_NO_FATAL_FAILURE(Start(true, {"-L"}, {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="}));
  ASSERT_TRUE(StdioProcReadUntil(&proc, "Your name:", kWaitMs, &seen)) << seen;
  EXPECT_NE(seen.find("\xE2\x94\x8C\xE2\x94\x80 HOLLOX test door \xE2\x94\x80"), std::string::npos) << seen;
  EXPECT_EQ(seen.find('\xDA'), std::string::npos);
  StdioProcSignal(&proc, SIGTERM);
  EXPECT_EQ(Exit(), 128 + SIGTERM);
}

/* ---- through the local host's ENiGMA mode ---- */

/* The host's mode that runs a door on a pseudo-terminal as its standard streams. */
const std::vector<std::string> kStdioHostOptions = {"--host", "enigma"};

class StdioHost : public GameVisit {
protected:
  void SetUp() override {
    GameVisit::SetUp();
    hostOptions = kStdioHostOptions;
    doorOptions = {"-STDIO", "-D", "{dropfile}"};
  }
};

/* The test door on the host's pseudo-terminal: raw keys, and the caller's hang-up is error level 1. */
TEST_F(StdioHost, TheDoorReadsRawKeysAndAHangUpIsALostCarrier) {
  for (bool bHangUp : {false, true}) {
    SCOPED_TRACE(bHangUp ? "hang-up" : "quit");
    std::vector<std::string> args = {"--port", "0", "--once", "--work-dir", dir + "/nodes"};
    args.insert(args.end(), kStdioHostOptions.begin(), kStdioHostOptions.end());
    args.insert(args.end(), {"--", TESTDOOR_BIN, "-STDIO", "-D", "{dropfile}"});
    ASSERT_TRUE(HostRunStart(&host, args)) << host.output;
    caller = CallerConnect(host.nPort);
    ASSERT_GE(caller, 0);
    std::string seen;
    ASSERT_TRUE(CallerReadUntil(caller, kGreeting, kWaitMs, &seen)) << seen << host.output;
    /* Cooked, the terminal would echo each key itself, hold them back until Enter, turn CR into LF
    ** and turn Ctrl-C into a signal; raw, the door gets each one at once and echoes it once. */
    ASSERT_TRUE(CallerSend(caller, "k\r\x03"));
    ASSERT_TRUE(CallerReadUntil(caller, "k\r\x03", kWaitMs, &seen)) << seen;
    EXPECT_EQ(seen.substr(seen.find(kGreeting) + sizeof kGreeting - 1), "k\r\x03");
    if (bHangUp) {
      CallerHangUp(caller);
    } else {
      ASSERT_TRUE(CallerSend(caller, "q"));
      EXPECT_TRUE(CallerReadToClose(caller, kWaitMs, &seen));
      EXPECT_NE(seen.find("Goodbye."), std::string::npos) << seen;
      CallerHangUp(caller);
    }
    caller = -1;
    int nExit = -1;
    ASSERT_TRUE(HostRunWaitExit(&host, kWaitMs, &nExit)) << host.output;
    EXPECT_EQ(nExit, bHangUp ? 1 : 0) << host.output;
    if (bHangUp) {
      EXPECT_NE(host.output.find("caller hung up"), std::string::npos) << host.output;
    }
    host = tHostRun();
  }
}

/*
** The game itself over standard input/output: a whole visit to the lobby, where cursor keys are
** decoded as keys (not a quitting Escape), and out again with a lone Escape.
*/
TEST_F(StdioHost, TheGameVisitWorksAndQuitsWithZero) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2027-01-15 12:00:00", "January"));
  for (const char *sequence : {"\x1b[A", "\x1bOP", "\x1b[6~"}) {
    ASSERT_NO_FATAL_FAILURE(Send(sequence));
    ReadSome(100);
  }
  ReadSome(500);
  ASSERT_FALSE(closed) << "a key sequence ended the visit\n" << Dump();
  ASSERT_NO_FATAL_FAILURE(Send("\x1b"));
  EXPECT_TRUE(ReadToClose()) << Dump();
  EXPECT_EQ(ErrorLevel(), 0);
}

TEST_F(StdioHost, TheGameEndsWithOneWhenTheCallerHangsUp) {
  ASSERT_NO_FATAL_FAILURE(Visit("2027-01-15 12:00:00"));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs)) << Dump();
  /* Once the game waits for the answer, as a caller takes a moment to read the question: a loss
  ** the game's own carrier test sees between its screens ends the visit normally (0). */
  ReadSome(kGameQuietMs);
  CallerHangUp(caller);
  caller = -1;
  EXPECT_EQ(ErrorLevel(), 1);
}

} // namespace
