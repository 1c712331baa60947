/*
** The host modes that relay the caller's line, as real processes: Synchronet's loopback socket
** (the probe door reports what it was handed) and the pty of Mystic and ENiGMA (a shell door
** reports its terminal). The caller's telnet never reaches the door, the door's exit code comes
** back, and a caller's hang-up reaches the door as the end of its line.
*/
#include <gtest/gtest.h>

#include <string>

#include "hostfixture.h"
#include "hostrun.h"

#ifndef HOSTPROBE_BIN
#error "HOSTPROBE_BIN must name the probe program"
#endif

namespace {

const int kWaitMs = 10000;

/* A shell door on the pty: what its terminal is, line 2 of its drop file, then the exit code typed. */
const char kPtyDoorScript[] =
    "[ -t 0 ] && [ -t 1 ] && echo on-a-tty; "
    "case \"$(stty -a)\" in *' icanon'*) echo cooked;; esac; "
    "echo \"handle=$(sed -n 2p \"$1\" | tr -d '\\r')\"; "
    "read code; exit \"$code\"";

class HostLines : public HostCallerTest {
protected:
  void Start(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"--port", "0", "--once", "--work-dir", dir};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(HostRunStart(&host, all), 1) << host.output;
    caller = CallerConnect(host.nPort);
    ASSERT_GE(caller, 0);
  }
  int ExitCode() {
    int nCode = -1;
    EXPECT_TRUE(HostRunWaitExit(&host, kWaitMs, &nCode)) << host.output;
    return nCode;
  }
};

TEST_F(HostLines, SynchronetHandsTheDoorALoopbackSocketWithoutTheCallersTelnet) {
  ASSERT_NO_FATAL_FAILURE(Start({"--host", "synchronet", "--", HOSTPROBE_BIN, "{dropfile}"}));
  std::string seen;
  ASSERT_TRUE(CallerReadUntil(caller, "ready\r\n", kWaitMs, &seen)) << seen << host.output;
  EXPECT_NE(seen.find(" socket\r\n"), std::string::npos) << seen;
  /* The door's peer is the host's end of the pair, not the caller. */
  EXPECT_EQ(seen.find("peer-port " + std::to_string(CallerLocalPort(caller)) + "\r\n"), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("inherited none\r\n"), std::string::npos) << seen;
  /* IAC DO ECHO goes no further than the host; the door's first byte is the digit. */
  ASSERT_TRUE(CallerSend(caller, "\xff\xfd\x01" "5"));
  EXPECT_EQ(ExitCode(), 5);
  EXPECT_NE(host.output.find("node 1: door exited with error level 5\n"), std::string::npos) << host.output;
}

TEST_F(HostLines, ACallerWhoHangsUpEndsTheRelayedLine) {
  ASSERT_NO_FATAL_FAILURE(Start({"--host", "synchronet", "--", HOSTPROBE_BIN, "{dropfile}"}));
  std::string seen;
  ASSERT_TRUE(CallerReadUntil(caller, "ready\r\n", kWaitMs, &seen)) << seen << host.output;
  CallerHangUp(caller);
  caller = -1;
  /* The probe reads the end of its line and ends with 98. */
  EXPECT_EQ(ExitCode(), 98);
  EXPECT_NE(host.output.find("node 1: caller hung up"), std::string::npos) << host.output;
}

TEST_F(HostLines, PtyHostsPutTheCallerOnTheDoorsTerminal) {
  const struct {
    const char *pszMode;
    const char *pszHandle;
  } cases[] = {{"mystic", "0"}, {"enigma", "-1"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszMode);
    ASSERT_NO_FATAL_FAILURE(Start({"--host", c.pszMode, "--", "/bin/sh", "-c", kPtyDoorScript, "door", "{dropfile}"}));
    std::string seen;
    const std::string handle = std::string("handle=") + c.pszHandle + "\r\n";
    ASSERT_TRUE(CallerReadUntil(caller, handle, kWaitMs, &seen)) << seen << host.output;
    EXPECT_NE(seen.find("on-a-tty\r\n"), std::string::npos) << seen;
    /* Left cooked, as these hosts leave it: a door must make it raw itself. */
    EXPECT_NE(seen.find("cooked\r\n"), std::string::npos) << seen;
    ASSERT_TRUE(CallerSend(caller, "\xff\xfb\x18" "6\r"));
    EXPECT_EQ(ExitCode(), 6);
    CallerHangUp(caller);
    caller = -1;
    HostRunKill(&host);
    host = tHostRun();
  }
}

/* Closing the pty's other side hangs its terminal up: the door gets SIGHUP. */
TEST_F(HostLines, APtyDoorsCallerHangingUpSendsItSighup) {
  ASSERT_NO_FATAL_FAILURE(Start({"--host", "mystic", "--", "/bin/sh", "-c", kPtyDoorScript, "door", "{dropfile}"}));
  std::string seen;
  ASSERT_TRUE(CallerReadUntil(caller, "handle=0\r\n", kWaitMs, &seen)) << seen << host.output;
  CallerHangUp(caller);
  caller = -1;
  EXPECT_EQ(ExitCode(), 128 + 1);
  EXPECT_NE(host.output.find("node 1: door ended by signal 1"), std::string::npos) << host.output;
}

} // namespace
