/*
** Whole door sessions as a BBS runs them: the host (a real process) writes DOOR32.SYS and starts
** the test door, built on the kit, with the caller's socket; the test is the caller on a real TCP
** connection. Each way a visit can end must reach the host as the door's error level, and a drop
** file that is written back must reach the host's own file.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostfixture.h"
#include "hostrun.h"

#ifndef TESTDOOR_BIN
#error "TESTDOOR_BIN must name the test door"
#endif
#if !defined(FAKETIME_LIB) || !defined(ENV_BIN)
#error "FAKETIME_LIB and ENV_BIN must name libfaketime and env"
#endif

static const int kWaitMs = 15000;

class DoorSession : public HostCallerTest {
protected:
  /*
  ** Starts the host for one caller with hostArgs, then the door (doorPrefix in front of it, e.g. a
  ** clock wrapper) with doorArgs, connects and waits for the greeting. Returns 1 when it came.
  */
  int StartSession(const std::vector<std::string> &hostArgs, const std::vector<std::string> &doorPrefix,
                   const std::vector<std::string> &doorArgs) {
    std::vector<std::string> command = doorPrefix;
    command.insert(command.end(), {TESTDOOR_BIN, "-D", "{dropfile}"});
    command.insert(command.end(), doorArgs.begin(), doorArgs.end());
    return StartCommand(hostArgs, command);
  }

  /* The same with the host running doorCommand, in the node directory. */
  int StartCommand(const std::vector<std::string> &hostArgs, const std::vector<std::string> &doorCommand) {
    std::vector<std::string> args = {"--port", "0", "--once", "--work-dir", dir, "--cwd", "{nodedir}",
                                     "--name", "Jane Doe"};
    args.insert(args.end(), hostArgs.begin(), hostArgs.end());
    args.push_back("--");
    args.insert(args.end(), doorCommand.begin(), doorCommand.end());
    if (!HostRunStart(&host, args)) return 0;
    caller = CallerConnect(host.nPort);
    if (caller < 0) return 0;
    if (CallerReadUntil(caller, "q quits.\r\n", kWaitMs, &seen)) return 1;
    HostRunWaitFor(&host, "door exited", 2000); /* so the failure shows why */
    return 0;
  }

  /* Waits for the host's report of the door's end and for the host itself; its exit code. */
  int HostResult(int nErrorLevel) {
    EXPECT_TRUE(HostRunWaitFor(&host, "node 1: door exited with error level " + std::to_string(nErrorLevel) + "\n",
                               kWaitMs))
        << host.output;
    int code = -1;
    EXPECT_TRUE(HostRunWaitExit(&host, kWaitMs, &code)) << host.output;
    return code;
  }

  std::string seen;
};

TEST_F(DoorSession, CallerQuitsWithQ) {
  ASSERT_TRUE(StartSession({}, {}, {})) << seen << host.output;
  /* What the host wrote is what the kit read. */
  EXPECT_NE(seen.find("Hello, Jane Doe. Node 1, 60 minutes left.\r\n"), std::string::npos) << seen;
  const std::string dropFile = TestReadFile(dir + "/node1/DOOR32.SYS");

  ASSERT_TRUE(CallerSend(caller, "xyz"));
  EXPECT_TRUE(CallerReadUntil(caller, "xyz", kWaitMs, &seen)) << seen;
  ASSERT_TRUE(CallerSend(caller, "q"));
  EXPECT_TRUE(CallerReadToClose(caller, kWaitMs, &seen));
  EXPECT_NE(seen.find("Goodbye."), std::string::npos) << seen;
  EXPECT_EQ(HostResult(0), 0);
  /* DOOR32.SYS is never written back. */
  EXPECT_EQ(TestReadFile(dir + "/node1/DOOR32.SYS"), dropFile);
}

TEST_F(DoorSession, CallerHangsUpWhileTheDoorWaitsForAKey) {
  ASSERT_TRUE(StartSession({}, {}, {})) << seen << host.output;
  CallerHangUp(caller);
  caller = -1;
  EXPECT_EQ(HostResult(1), 1);
}

TEST_F(DoorSession, IdleCallerIsLetGoAfterTheInactivityLimit) {
  ASSERT_TRUE(StartSession({}, {}, {"-INACTIVITY", "3"})) << seen << host.output;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(CallerReadUntil(caller, "Maximum user inactivity time has elapsed", kWaitMs, &seen)) << seen;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 2.5);
  EXPECT_TRUE(CallerReadToClose(caller, kWaitMs, &seen));
  EXPECT_EQ(HostResult(4), 4);
}

TEST_F(DoorSession, CallerWhoseTimeRunsOutIsLetGo) {
  /* One minute left; the door's clock (only the door's) runs sixty times as fast. */
  ASSERT_TRUE(StartSession({"--time-left", "1"},
                           {ENV_BIN, "LD_PRELOAD=" FAKETIME_LIB, "FAKETIME=+0 x60"}, {}))
      << seen << host.output;
  EXPECT_NE(seen.find("Node 1, 1 minutes left."), std::string::npos) << seen;
  EXPECT_TRUE(CallerReadUntil(caller, "you have used up all of your time", kWaitMs, &seen)) << seen;
  EXPECT_TRUE(CallerReadToClose(caller, kWaitMs, &seen));
  EXPECT_EQ(HostResult(3), 3);
}

/* The lines of a CR LF text; "" when a line ends without its CR. */
static std::vector<std::string> CrLfLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    if (at == start || text[at - 1] != '\r') return {};
    lines.push_back(text.substr(start, at - 1 - start));
  }
  return lines;
}

/*
** A BBS that writes a CR LF DOOR.SYS into the node directory and starts the door there with the
** relative path; the door then changes into its game directory, as the game does. The caller's
** new time must reach the BBS's own file, line ends and every other line as the BBS wrote them,
** and no copy of the caller's file may be left in the game directory.
*/
TEST_F(DoorSession, ARelativeDoorSysIsWrittenBackWhereTheBBSWroteIt) {
  const std::string game = dir + "/game";
  ASSERT_TRUE(std::filesystem::create_directory(game));
  const std::string writeDoorSys =
      "printf '%s\\r\\n' 'COM0:SOCKET {socket}' 38400 8 1 38400 Y Y Y Y 'JANE DOE' 'SPRINGFIELD, IL' "
      "555-123-4567 555-765-4321 SECRET 100 42 01/31/24 2700 45 GR 24 Y 1,2,3 1 12/31/99 17 Y 5 7 100 "
      "9999 > DOOR.SYS && cp DOOR.SYS DOOR.ORIG && exec \"$0\" -D DOOR.SYS -CHDIR \"$1\"";
  /* The door's clock runs sixty times as fast, so a visit of seconds uses minutes. */
  ASSERT_TRUE(StartCommand({}, {ENV_BIN, "LD_PRELOAD=" FAKETIME_LIB, "FAKETIME=+0 x60", "/bin/sh", "-c",
                                writeDoorSys, TESTDOOR_BIN, game}))
      << seen << host.output;
  EXPECT_NE(seen.find("Hello, Jane Doe. Node 1, 45 minutes left.\r\n"), std::string::npos) << seen;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(CallerSend(caller, "q"));
  EXPECT_TRUE(CallerReadToClose(caller, kWaitMs, &seen));
  EXPECT_EQ(HostResult(0), 0);

  EXPECT_FALSE(std::filesystem::exists(game + "/DOOR.SYS"));
  std::vector<std::string> original = CrLfLines(TestReadFile(dir + "/node1/DOOR.ORIG"));
  std::vector<std::string> written = CrLfLines(TestReadFile(dir + "/node1/DOOR.SYS"));
  ASSERT_EQ(original.size(), 31u);
  ASSERT_EQ(written.size(), 31u) << TestReadFile(dir + "/node1/DOOR.SYS");
  int nMinutes = std::stoi(written[18]);
  EXPECT_LT(nMinutes, 45);
  EXPECT_GE(nMinutes, 30);
  EXPECT_EQ(written[17], std::to_string(nMinutes * 60));
  for (size_t i = 0; i < original.size(); ++i) {
    if (i == 17 || i == 18) continue; /* the time lines */
    EXPECT_EQ(written[i], original[i]) << "line " << i + 1;
  }
}
