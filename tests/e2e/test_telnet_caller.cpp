/*
** A real telnet client, inside tmux, against the local BBS host: the door shows on the caller's
** terminal as a caller sees it, keys typed there reach it, and q ends the visit.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostrun.h"
#include "testwait.h"

#if !defined(TESTDOOR_BIN) || !defined(TMUX_BIN) || !defined(TELNET_BIN)
#error "TESTDOOR_BIN, TMUX_BIN and TELNET_BIN must name the test door, tmux and telnet"
#endif

static const int kWaitMs = 15000;

class TelnetCaller : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestMakeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    std::string ignored;
    Tmux({"kill-server"}, &ignored);
    HostRunKill(&host);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }

  /* Runs one tmux command on this test's own server. Returns its exit code. */
  int Tmux(std::vector<std::string> args, std::string *pOutput) {
    args.insert(args.begin(), {TMUX_BIN, "-S", dir + "/tmux.sock", "-f", "/dev/null"});
    return TestRunProgram(args, pOutput, 10000);
  }

  /* Waits until the caller's screen shows text; returns 1, leaving the screen in screen. */
  int WaitForScreen(const std::string &text) {
    return TestWaitUntil(
        [&] {
          return Tmux({"capture-pane", "-p", "-t", "caller"}, &screen) == 0 && screen.find(text) != std::string::npos;
        },
        kWaitMs, 100);
  }

  std::string dir;
  tHostRun host;
  std::string screen;
};

TEST_F(TelnetCaller, SeesTheDoorTypesKeysAndLeavesWithQ) {
  ASSERT_EQ(HostRunStart(&host, {"--port", "0", "--once", "--work-dir", dir, "--cwd", "{nodedir}", "--name",
                                 "Jane Doe", "--", TESTDOOR_BIN, "-D", "{dropfile}"}),
            1)
      << host.output;
  std::string output;
  ASSERT_EQ(Tmux({"new-session", "-d", "-s", "caller", "-x", "80", "-y", "24", TELNET_BIN, "127.0.0.1",
                  std::to_string(host.nPort)},
                 &output),
            0)
      << output;
  /* Keep the screen after telnet ends, to read how the visit ended. */
  ASSERT_EQ(Tmux({"set-option", "-t", "caller", "remain-on-exit", "on"}, &output), 0) << output;

  ASSERT_TRUE(WaitForScreen("Hello, Jane Doe. Node 1, 60 minutes left.")) << screen << host.output;

  /* telnet echoes the line itself and sends it at Enter; the door echoes it once more. */
  ASSERT_EQ(Tmux({"send-keys", "-t", "caller", "xyz", "Enter"}, &output), 0) << output;
  EXPECT_TRUE(WaitForScreen("xyz\nxyz")) << screen;

  ASSERT_EQ(Tmux({"send-keys", "-t", "caller", "q", "Enter"}, &output), 0) << output;
  EXPECT_TRUE(WaitForScreen("Connection closed by foreign host.")) << screen;
  EXPECT_NE(screen.find("Goodbye."), std::string::npos) << screen;
  int code = -1;
  ASSERT_TRUE(HostRunWaitExit(&host, kWaitMs, &code)) << host.output;
  EXPECT_EQ(code, 0);
  EXPECT_NE(host.output.find("node 1: door exited with error level 0\n"), std::string::npos) << host.output;
}
