/*
** The host as a real process, with a stand-in door (hostprobe) that reports what it was handed:
** its caller's socket and nothing else, its node, its arguments (never through a shell), and its
** exit code back in the host's report.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "hostrun.h"

#ifndef HOSTPROBE_BIN
#error "HOSTPROBE_BIN must name the probe program"
#endif

static const int kWaitMs = 10000;

/* The probe's report lines as key -> rest of the line. */
static std::map<std::string, std::string> ProbeReport(const std::string &text) {
  std::map<std::string, std::string> report;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    std::string line = text.substr(at, end - at);
    at = end + 2;
    size_t space = line.find(' ');
    if (line.compare(0, 4, "arg ") == 0) space = line.find(' ', 4);
    report[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return report;
}

class HostSpawn : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestMakeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    HostRunKill(&host);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
  std::string dir;
  tHostRun host;
};

TEST_F(HostSpawn, DoorGetsItsCallersSocketItsDropFileAndItsArgumentsUntouched) {
  const std::string name = "Eve `id` $(exit 9); x"; /* data for a file, never a command */
  ASSERT_EQ(HostRunStart(&host, {"--port", "0", "--once", "--work-dir", dir + "/work", "--cwd", "{nodedir}",
                                 "--name", name, "--alias", "Nightjar", "--time-left", "42",
                                 "--security", "77", "--", HOSTPROBE_BIN, "{dropfile}", "{node}/{socket}",
                                 "a b;$(exit 9)|'\"", "{unknown}"}),
            1)
      << host.output;
  int caller = CallerConnect(host.nPort);
  ASSERT_GE(caller, 0);
  std::string seen;
  ASSERT_TRUE(CallerReadUntil(caller, "ready\r\n", kWaitMs, &seen)) << seen << host.output;
  auto report = ProbeReport(seen);

  const std::string nodeDir = TestRealPath(dir + "/work/node1");
  const std::string handle = report["handle"].substr(0, report["handle"].find(' '));
  EXPECT_EQ(report["handle"], handle + " socket");
  EXPECT_EQ(report["peer-port"], std::to_string(CallerLocalPort(caller)));
  EXPECT_EQ(report["node"], "1");
  EXPECT_EQ(report["inherited"], "none");
  EXPECT_EQ(report["stdin"], "/dev/null");
  EXPECT_EQ(report["cwd"], nodeDir);
  EXPECT_EQ(report["arg 1"], "[" + dir + "/work/node1/DOOR32.SYS]");
  EXPECT_EQ(report["arg 2"], "[1/" + handle + "]");
  EXPECT_EQ(report["arg 3"], "[a b;$(exit 9)|'\"]");
  EXPECT_EQ(report["arg 4"], "[{unknown}]");
  EXPECT_EQ(TestReadFile(dir + "/work/node1/DOOR32.SYS"),
            "2\r\n" + handle + "\r\n38400\r\nHOLLOX local host 1.0\r\n1\r\n" + name +
                "\r\nNightjar\r\n77\r\n42\r\n1\r\n1\r\n");

  /* The door's exit code comes back in the report and as the host's own; the caller is let go. */
  ASSERT_TRUE(CallerSend(caller, "7"));
  EXPECT_TRUE(HostRunWaitFor(&host, "node 1: door exited with error level 7\n", kWaitMs)) << host.output;
  std::string rest;
  EXPECT_TRUE(CallerReadToClose(caller, kWaitMs, &rest));
  CallerHangUp(caller);
  int code = -1;
  ASSERT_TRUE(HostRunWaitExit(&host, kWaitMs, &code));
  EXPECT_EQ(code, 7);
}

TEST_F(HostSpawn, CallersAtOnceGetDistinctNodesAndTheOneTooManyIsTurnedAway) {
  ASSERT_EQ(HostRunStart(&host, {"--port", "0", "--nodes", "2", "--work-dir", dir, HOSTPROBE_BIN,
                                 "{dropfile}"}),
            1)
      << host.output;
  int first = CallerConnect(host.nPort), second = CallerConnect(host.nPort);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::string seenFirst, seenSecond;
  ASSERT_TRUE(CallerReadUntil(first, "ready\r\n", kWaitMs, &seenFirst)) << host.output;
  ASSERT_TRUE(CallerReadUntil(second, "ready\r\n", kWaitMs, &seenSecond)) << host.output;
  EXPECT_EQ(ProbeReport(seenFirst)["node"], "1");
  EXPECT_EQ(ProbeReport(seenSecond)["node"], "2");
  /* Each door holds only its own caller's socket, not the other node's. */
  EXPECT_EQ(ProbeReport(seenSecond)["inherited"], "none");

  int third = CallerConnect(host.nPort);
  ASSERT_GE(third, 0);
  std::string seenThird;
  EXPECT_TRUE(CallerReadToClose(third, kWaitMs, &seenThird));
  EXPECT_NE(seenThird.find("every node is busy"), std::string::npos) << seenThird;
  EXPECT_TRUE(HostRunWaitFor(&host, "turned away", kWaitMs)) << host.output;
  CallerHangUp(third);

  /* Node 1 is free again once its door ended, and is the one handed out next. */
  ASSERT_TRUE(CallerSend(first, "0"));
  EXPECT_TRUE(HostRunWaitFor(&host, "node 1: door exited with error level 0\n", kWaitMs)) << host.output;
  CallerHangUp(first);
  int fourth = CallerConnect(host.nPort);
  ASSERT_GE(fourth, 0);
  std::string seenFourth;
  ASSERT_TRUE(CallerReadUntil(fourth, "ready\r\n", kWaitMs, &seenFourth)) << host.output;
  EXPECT_EQ(ProbeReport(seenFourth)["node"], "1");

  /* A caller hanging up is that door's business; the probe ends with 98. */
  CallerHangUp(second);
  EXPECT_TRUE(HostRunWaitFor(&host, "node 2: door exited with error level 98\n", kWaitMs)) << host.output;

  /* Stopping the host ends the doors still running and reports them. */
  HostRunStop(&host);
  int code = -1;
  ASSERT_TRUE(HostRunWaitExit(&host, kWaitMs, &code));
  EXPECT_EQ(code, 0);
  EXPECT_NE(host.output.find("node 1: door ended by signal 15"), std::string::npos) << host.output;
  CallerHangUp(fourth);
}

TEST_F(HostSpawn, ADoorThatCannotStartIsReportedAndItsCallerToldSo) {
  ASSERT_EQ(HostRunStart(&host, {"--port", "0", "--once", "--work-dir", dir, "--cwd", dir + "/missing",
                                 HOSTPROBE_BIN, "{dropfile}"}),
            1)
      << host.output;
  int caller = CallerConnect(host.nPort);
  ASSERT_GE(caller, 0);
  std::string seen;
  EXPECT_TRUE(CallerReadToClose(caller, kWaitMs, &seen));
  EXPECT_NE(seen.find("could not be started"), std::string::npos) << seen;
  CallerHangUp(caller);
  int code = -1;
  ASSERT_TRUE(HostRunWaitExit(&host, kWaitMs, &code));
  EXPECT_EQ(code, 127);
  EXPECT_NE(host.output.find("node 1: could not start the door: cannot enter " + dir +
                             "/missing: No such file or directory"),
            std::string::npos)
      << host.output;
}

TEST_F(HostSpawn, AMissingDoorProgramStopsTheHostBeforeItListens) {
  EXPECT_EQ(HostRunStart(&host, {"--port", "0", "--work-dir", dir, dir + "/no-such-door"}), 0);
  int code = -1;
  ASSERT_TRUE(HostRunWaitExit(&host, kWaitMs, &code));
  EXPECT_EQ(code, 2);
  EXPECT_NE(host.output.find("cannot find the door program"), std::string::npos) << host.output;
}
