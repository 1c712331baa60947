/*
** The local host's modes without processes: the drop files each writes as its BBS does, the
** --host option, and the telnet the host does on a line it relays.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbshost.h"
#include "bbshost_modes.h"

namespace {

// Puts the program name in front of args, as main would receive it, and copies the error text out
// only when the caller asks for it.
int Parse(std::vector<const char *> args, tHostOptions *pOptions, std::string *pError = nullptr) {
  args.insert(args.begin(), "bbshost");
  char szError[256];
  int nResult = HostParseOptions((int)args.size(), args.data(), pOptions, szError, sizeof szError);
  if (pError != nullptr) *pError = szError;
  return nResult;
}

/* The file's lines without their ends, and the end the first line has. */
std::vector<std::string> Lines(const tHostDropFile &file, std::string *pEnd) {
  // The text is taken by its stated length, so a wrong nLength shows up as missing or extra
  // content.
  std::string text(file.szText, file.nLength);
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text.substr(at, end - at);
    bool bCR = !line.empty() && line.back() == '\r';
    if (bCR) line.pop_back();
    // Only the first line decides *pEnd; later lines lose their CR, if they have one, without
    // being compared with it.
    if (lines.empty()) *pEnd = bCR ? "\r\n" : "\n";
    lines.push_back(line);
  }
  // After the loop, at is one past the last '\n'. Anything left beyond it is a final line without
  // an end, which would otherwise be dropped silently.
  EXPECT_EQ(at, text.size()) << "the last line has no line end";
  return lines;
}

TEST(HostModes, EachModesDropFilesAsItsBBSWritesThem) {
  // Every mode gets the same caller, 42 minutes and socket 17, so the differences come from the
  // mode alone. The wwiv row expects the time in seconds, 42 * 60 = 2520, and communication type 0
  // although the handle is still 17. The mystic and enigma rows expect 0 and -1 where the others
  // name the socket.
  const struct {
    const char *pszMode;
    std::vector<std::string> names;
    std::string commType, handle, time, end;
  } cases[] = {
      {"plain", {"DOOR32.SYS"}, "2", "17", "42", "\r\n"},
      {"wwiv", {"door32.sys", "door.sys", "dorinfo1.def", "chain.txt", "callinfo.bbs"}, "0", "17", "2520", "\n"},
      {"synchronet", {"DOOR32.SYS"}, "2", "17", "42", "\n"},
      {"mystic", {"door32.sys"}, "2", "0", "42", "\n"},
      {"enigma", {"door32.sys"}, "2", "-1", "546", "\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszMode);
    tHostOptions o;
    ASSERT_EQ(Parse({"--host", c.pszMode, "--name", "Jane Doe", "--time-left", "42", "door"}, &o), kHostParseOk);
    static tHostDropSet set;
    ASSERT_EQ(HostDropFiles(&o, 3, 17, &set), 1);
    ASSERT_EQ(set.nCount, (int)c.names.size());
    // The order of the files matters as well as their names: the first must be the DOOR32.SYS
    // variant, which is read again below.
    for (int i = 0; i < set.nCount; ++i) {
      EXPECT_EQ(set.aFiles[i].pszName, c.names[i]);
      std::string end;
      Lines(set.aFiles[i], &end);
      EXPECT_EQ(end, c.end) << set.aFiles[i].pszName;
    }
    std::string end;
    std::vector<std::string> door32 = Lines(set.aFiles[0], &end);
    // Indexes count from 0, so door32[1] is the second line, the handle, and door32[10] is the
    // last, the node number 3 passed to HostDropFiles.
    ASSERT_EQ(door32.size(), 11u);
    EXPECT_EQ(door32[0], c.commType);
    EXPECT_EQ(door32[1], c.handle);
    EXPECT_EQ(door32[5], "Jane Doe");
    EXPECT_EQ(door32[8], c.time);
    EXPECT_EQ(door32[10], "3");
  }
}

/* What the WWIV mode's companions say that would mislead a door reading them instead. */
TEST(HostModes, WWIVsCompanionFormatsNameAPortNotTheSocket) {
  tHostOptions o;
  ASSERT_EQ(Parse({"--host", "wwiv", "--name", "Jane Doe", "door"}, &o), kHostParseOk);
  static tHostDropSet set;
  ASSERT_EQ(HostDropFiles(&o, 1, 9, &set), 1);
  std::string end;
  // Entries 1 and 2 of the wwiv set are door.sys and dorinfo1.def, in the order the table above
  // checks.
  std::vector<std::string> doorSys = Lines(set.aFiles[1], &end);
  ASSERT_GE(doorSys.size(), 31u);
  EXPECT_EQ(doorSys[0], "COM1"); /* no colon, unlike other hosts */
  EXPECT_EQ(doorSys[9], "Jane Doe");
  std::vector<std::string> dorInfo = Lines(set.aFiles[2], &end);
  ASSERT_EQ(dorInfo.size(), 12u);
  EXPECT_EQ(dorInfo[3], "COM1");
  // This format has separate lines for first and last name, so "Jane Doe" is split at the space.
  EXPECT_EQ(dorInfo[6], "Jane");
  EXPECT_EQ(dorInfo[7], "Doe");
}

TEST(HostModes, TheHostOptionTakesTheModeNamesOnly) {
  tHostOptions o;
  ASSERT_EQ(Parse({"door"}, &o), kHostParseOk);
  // Without --host the mode is plain.
  EXPECT_EQ(o.eMode, kHostModePlain);
  ASSERT_EQ(Parse({"--host=synchronet", "door"}, &o), kHostParseOk);
  EXPECT_EQ(o.eMode, kHostModeSynchronet);
  EXPECT_EQ(HostModeDef(o.eMode)->eLine, kHostLinePassthru);
  // Mode names are matched with their case, so "WWIV" is refused although "wwiv" is valid; an
  // empty name is refused too.
  for (const char *pszBad : {"WWIV", "", "telnet"}) {
    std::string error;
    EXPECT_EQ(Parse({"--host", pszBad, "door"}, &o, &error), kHostParseError) << pszBad;
    EXPECT_NE(error.find("--host needs plain, wwiv, synchronet, mystic or enigma"), std::string::npos) << error;
  }
}

/* A byte string that may hold NULs. */
template <size_t N> std::string Bytes(const char (&ach)[N]) { return std::string(ach, N - 1); }

TEST(HostTelnet, TheCallersCommandsAreDroppedAndItsDataKept) {
  // In the last case the command 255 253 1 arrives over three reads and vanishes, and the NUL that
  // follows the CR comes one read later and is dropped as well, leaving "ab\rc".
  const struct {
    const char *pszWhat;
    std::vector<std::string> pieces; /* as they arrive, one read each */
    std::string expected;
  } cases[] = {
      {"plain text", {"abc"}, "abc"},
      {"negotiation", {"a\xff\xfd\x01" "b\xff\xfb\x03"}, "ab"},
      {"an escaped 255", {"\xff\xff"}, "\xff"},
      {"subnegotiation", {Bytes("x\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0y")}, "xy"},
      {"an IAC inside a subnegotiation", {"\xff\xfa\x18\xff\xff\xff\xf0z"}, "z"},
      {"a one-byte command", {"\xff\xf1q"}, "q"},
      {"CR NUL", {Bytes("\r\0k")}, "\rk"},
      {"CR LF", {"\r\n"}, "\r\n"},
      {"split across reads", {"a\xff", "\xfd", "\x01" "b\r", Bytes("\0c")}, "ab\rc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszWhat);
    // The state starts at 0 for each case and is carried from piece to piece; resetting it between
    // reads would let the rest of a split command through as data.
    int nState = 0;
    std::string out;
    for (const std::string &piece : c.pieces) {
      std::vector<uint8_t> buffer(piece.size() + 1);
      size_t n = HostTelnetFromCaller(&nState, (const uint8_t *)piece.data(), piece.size(), buffer.data());
      out.append((const char *)buffer.data(), n);
    }
    EXPECT_EQ(out, c.expected);
  }
}

TEST(HostTelnet, EveryByte255ToTheCallerIsDoubled) {
  // The literal is split because a hex escape takes every hex digit after it, and 'b' is one.
  const std::string in = "a\xff" "b\xff\xff";
  // Doubling can at most turn the 5 input bytes into 10, so 16 are enough; here three bytes of 255
  // make the result 8 long.
  uint8_t abtOut[16];
  size_t n = HostTelnetToCaller((const uint8_t *)in.data(), in.size(), abtOut);
  EXPECT_EQ(std::string((const char *)abtOut, n), "a\xff\xff" "b\xff\xff\xff\xff");
}

} // namespace
