/*
** Drop files without a session: the line rules, each format's reader on files written by the
** test (whole, truncated, malformed, with over-long lines), the search through a directory, the
** DOOR.SYS write-back, and the strict BBSDEV.DRP rules.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ODDrop.h"
#include "ODDropText.h"
#include "ODInEx.h"
#include "doorkit.h"
#include "dropfixture.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

// Every line gets pszEnd after it, the last one too, so {"a", "b"} becomes "a\nb\n" and an empty
// list becomes an empty text. Tests that need a last line without a line end take it off again
// with pop_back.
std::string Join(const std::vector<std::string> &lines, const char *pszEnd = "\n") {
  std::string text;
  for (const std::string &line : lines) text += line + pszEnd;
  return text;
}

/* Reads a file in text mode, as the kit writes it. */
std::string ReadText(const std::string &path) {
  // Text mode turns CR LF into LF on Windows, so the result compares equal to Join with its
  // default "\n" on either platform. Tests that care about the exact bytes of the line ends use
  // TestKitReadFile instead.
  FILE *pFile = fopen(path.c_str(), "r");
  // A file that cannot be opened gives a text no test expects, so it cannot pass for an empty file
  // in a comparison.
  if (pFile == nullptr) return "(missing)";
  std::string text;
  // This has to be an int: fgetc returns EOF outside the range of a byte, and in a char a 0xFF
  // byte could be taken for the end of the file.
  int ch;
  while ((ch = fgetc(pFile)) != EOF) text += (char)ch;
  fclose(pFile);
  return text;
}

/* Each test starts from an empty control block in a directory of its own. */
class DropFileTest : public DropFileFixture {
protected:
  // Puts the text on disk under the given name and reads it as the format nIndex, whatever the
  // name says. The path that Write returns is a temporary, which lives until the whole call has
  // returned, so its c_str() stays valid for the reader. The result is 1 for a readable file and 0
  // for an unreadable one.
  int Read(int nIndex, const std::string &name, const std::string &text) {
    return ODDropReadAs(nIndex, Write(name, text).c_str());
  }
};

/* ---- line rules ---- */

TEST_F(DropFileTest, LinesAreReadWholeWithTheirLineEnd) {
  // At 300 characters this is longer than the 254 that a line keeps. The 46 left over are dropped,
  // not handed out as a line of their own: the line after it must be "next".
  std::string sLong(300, 'x');
  // The cases with 253 and 254 characters before a CR LF sit at the edge of what a line holds: the
  // text must come through uncut and the line end must still be both characters. A CR in the
  // middle of a line belongs to the text, and only one directly before the LF counts as part of
  // the line end.
  struct {
    std::string input;
    std::vector<std::pair<std::string, std::string>> lines; /* text, end */
  } cases[] = {
      {"abc\ndef\n", {{"abc", "\n"}, {"def", "\n"}}},
      {"abc\r\n\r\nlast", {{"abc", "\r\n"}, {"", "\r\n"}, {"last", ""}}},
      {sLong + "\nnext\n", {{std::string(254, 'x'), "\n"}, {"next", "\n"}}},
      {std::string(253, 'y') + "\r\n", {{std::string(253, 'y'), "\r\n"}}},
      {std::string(254, 'y') + "\r\n", {{std::string(254, 'y'), "\r\n"}}},
      {"mid\rcr\n", {{"mid\rcr", "\n"}}},
      {"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    tODDropRecord Record = {};
    ASSERT_EQ(ODDropRecordLoad(&Record, Write("lines.txt", c.input).c_str()), 1);
    tODDropLine Line;
    size_t nLine = 0;
    for (const auto &expected : c.lines) {
      ASSERT_EQ(ODDropRecordLine(&Record, nLine++, &Line), 1);
      EXPECT_EQ(std::string(Line.szText), expected.first);
      EXPECT_EQ(std::string(Line.szEnd), expected.second);
    }
    // nLine is now one past the last expected line, so this proves that there are no extra lines:
    // "abc\ndef\n" has two and not an empty third, and an empty file has none at all.
    EXPECT_EQ(ODDropRecordLine(&Record, nLine, &Line), 0);
    // The record is loaded anew for each case, so it is freed here before the next round replaces
    // it.
    ODDropRecordFree(&Record);
  }
}

// A letter is a capital at the start and after a space, tab, dot, comma or hyphen, and lower case
// elsewhere. An apostrophe does not start a word, hence "O'brien-Smith". A CR or LF at the end is
// removed, while doubled spaces inside the name stay.
TEST(DropFileRules, NamesAreNormalised) {
  struct {
    const char *pszIn, *pszOut;
  } cases[] = {{"JOHN O'BRIEN-SMITH", "John O'brien-Smith"}, {"jane doe\r", "Jane Doe"},
               {"a.b,c\td", "A.B,C\tD"},                     {"x\n", "X"},
               {"MC DONALD  JR", "Mc Donald  Jr"},           {"", ""}};
  for (const auto &c : cases) {
    char szName[64];
    // ODStringToName changes the text in place, so it needs a writable copy and not the string
    // literal of the table.
    strcpy(szName, c.pszIn);
    ODStringToName(szName);
    EXPECT_STREQ(szName, c.pszOut) << c.pszIn;
  }
}

// Leading blanks and tabs are skipped, one sign is taken, and the digits are read up to the first
// other character: "\t12 34" gives 12. A number too large for 64 bits stops at INT64_MAX instead
// of wrapping. The return value tells a real 0 from a text without digits, such as " -".
TEST(DropFileRules, NumbersFollowTheLeadingDecimalRule) {
  struct {
    const char *pszIn;
    int64_t nValue;
    int bDigits;
  } cases[] = {{"  42abc", 42, 1}, {"-7", -7, 1}, {"+5", 5, 1},         {"abc", 0, 0},
               {"", 0, 0},         {" -", 0, 0},  {"\t12 34", 12, 1}, {"99999999999999999999999", INT64_MAX, 1}};
  for (const auto &c : cases) {
    // The start value is one that no case expects, so a call that finds no digits must still store
    // 0 to pass.
    int64_t nValue = -99;
    EXPECT_EQ(ODDropParseNumber(c.pszIn, &nValue), c.bDigits) << c.pszIn;
    EXPECT_EQ(nValue, c.nValue) << c.pszIn;
  }
}

// The node has one character in the name: 0 to 9 as the digit, 10 to 35 as a letter counted from
// A. Node 12 is two past 10 and gives C, and node 35 is 25 past it and gives Z. From 36 on no
// character is left, and the name falls back to that of node 1.
TEST(DropFileRules, EachNodeHasItsDorInfoName) {
  struct {
    uint16_t nNode;
    const char *pszName;
  } cases[] = {{0, "dorinfo0.def"},  {1, "dorinfo1.def"},  {9, "dorinfo9.def"}, {10, "dorinfoA.def"},
               {12, "dorinfoC.def"}, {35, "dorinfoZ.def"}, {36, "dorinfo1.def"}, {40, "dorinfo1.def"}};
  for (const auto &c : cases) {
    char szName[16];
    ODDropDorInfoName(c.nNode, szName, sizeof szName);
    EXPECT_STREQ(szName, c.pszName) << c.nNode;
  }
}

/* ---- DOOR32.SYS ---- */

std::vector<std::string> Door32Lines(void) {
  return {"2", "1234", "38400", "Synchronet", "17", "JOHN Q PUBLIC", "jqp", "50", "45", "1", "3"};
}

TEST_F(DropFileTest, Door32GivesTheCallerAndATelnetSocket) {
  ASSERT_EQ(Read(kODDropIndexDoor32, "door32.sys", Join(Door32Lines())), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoor32);
  EXPECT_EQ(od_control.com_open_handle, 1234u);
  EXPECT_EQ(od_control.com_use_socket, 1);
  EXPECT_EQ(bODTelnetSocket, 1);
  EXPECT_EQ(od_control.remote_bps, 38400u);
  // The raw line is kept beside the parsed number, with its line end still on it.
  EXPECT_STREQ(apszDropFileInfo[0], "38400\n");
  EXPECT_EQ(od_control.user_number, 17);
  EXPECT_STREQ(od_control.user_name, "John Q Public");
  EXPECT_STREQ(od_control.user_alias, "Jqp");
  EXPECT_EQ(od_control.user_security, 50);
  EXPECT_EQ(od_control.user_time_left, 45);
  EXPECT_EQ(od_control.user_ansi, 1);
  EXPECT_EQ(od_control.node_number, 3);
  EXPECT_EQ(od_control.force_local, 0);
}

// Each case replaces one line of a good file, so a failure points at the rule for that line.
// Emulations 2 and 3 switch on AVATAR or RIP in addition to ANSI, and the unlisted value 7 still
// gives plain ANSI. Names stop at 34 characters after the name rule is applied.
TEST_F(DropFileTest, Door32LinesOneThreeAndTen) {
  struct {
    const char *pszName;
    int nLine;
    std::string value;
    int16_t nPort;
    std::function<void()> check;
  } cases[] = {
      {"comm type 0 is local", 0, "0", 0, [] { EXPECT_EQ(od_control.force_local, 1); }},
      {"comm type 1 is no socket", 0, "1", 0,
       [] {
         EXPECT_EQ(od_control.com_use_socket, 0);
         EXPECT_EQ(bODTelnetSocket, 0);
       }},
      {"no port means no speed", 2, "38400", -1, [] { EXPECT_EQ(od_control.remote_bps, 0u); }},
      {"emulation 0", 9, "0", 0, [] { EXPECT_EQ(od_control.user_ansi, 0); }},
      {"emulation 2", 9, "2", 0,
       [] {
         EXPECT_EQ(od_control.user_ansi, 1);
         EXPECT_EQ(od_control.user_avatar, 1);
       }},
      {"emulation 3", 9, "3", 0,
       [] {
         EXPECT_EQ(od_control.user_ansi, 1);
         EXPECT_EQ(od_control.user_rip, 1);
       }},
      {"emulation 7", 9, "7", 0,
       [] {
         EXPECT_EQ(od_control.user_ansi, 1);
         EXPECT_EQ(od_control.user_avatar + od_control.user_rip, 0);
       }},
      {"a long name is cut to 34", 5, "ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ", 0,
       [] { EXPECT_STREQ(od_control.user_name, "Abcdefghij Abcdefghij Abcdefghij A"); }},
      {"a 300-character alias", 6, std::string(300, 'z'), 0,
       [] { EXPECT_EQ(strlen(od_control.user_alias), 34u); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszName);
    // The reader fills global state, so each round clears it first. The telnet flag lies outside
    // od_control and needs its own reset, or the 1 from an earlier case could hide a reader that
    // fails to leave it at 0.
    od_control = tODControl{};
    bODTelnetSocket = 0;
    od_control.com_port = c.nPort;
    std::vector<std::string> lines = Door32Lines();
    lines[c.nLine] = c.value;
    ASSERT_EQ(Read(kODDropIndexDoor32, "door32.sys", Join(lines)), 1);
    c.check();
  }
}

TEST_F(DropFileTest, Door32AcceptsCrLf) {
  ASSERT_EQ(Read(kODDropIndexDoor32, "door32.sys", Join(Door32Lines(), "\r\n")), 1);
  EXPECT_STREQ(od_control.user_name, "John Q Public");
  // The node is on the last line, so a right value here shows that the CR did not upset the
  // reading of any number up to the end of the file.
  EXPECT_EQ(od_control.node_number, 3);
}

/* A file cut short is as good as no file: nothing of what it did say is kept. */
TEST_F(DropFileTest, TruncatedFilesAreUnreadableAndChangeNothing) {
  // Comm type 0 would set force_local, and dropping the last line leaves ten of eleven. If the
  // reader stored fields before it knew the file was complete, force_local would be 1 below.
  std::vector<std::string> door32 = Door32Lines();
  door32[0] = "0";
  door32.pop_back();
  struct {
    int nIndex;
    const char *pszFile;
    std::string text;
  } cases[] = {
      {kODDropIndexDoor32, "door32.sys", Join(door32)},
      {kODDropIndexDoor32, "door32.sys", ""},
      {kODDropIndexDorInfo, "dorinfo1.def", "BBS\nJOE\nSYSOP\nCOM1\n2400\n0\nJOHN\nDOE\nHERE\n1\n10\n"},
      {kODDropIndexDoorSys, "door.sys", "JOHN DOE\n1\n2400\n30\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszFile);
    od_control = tODControl{};
    // A value that none of the files contain: it must survive the failed read. The short DOOR.SYS
    // has 30 on its time line, and its only fault is that the fifth line is not there.
    od_control.user_time_left = 12;
    EXPECT_EQ(Read(c.nIndex, c.pszFile, c.text), 0);
    EXPECT_EQ(od_control.force_local, 0);
    EXPECT_EQ(od_control.user_name[0], '\0');
    EXPECT_EQ(od_control.user_time_left, 12);
    EXPECT_EQ(bUserEightBit, 0);
    EXPECT_EQ(apszDropFileInfo[0][0], '\0');
  }
}

/* ---- DORINFOn.DEF ---- */

std::vector<std::string> DorInfoLines(void) {
  // Twelve lines. The SysOp's and the caller's names each take two, first name and last name,
  // which the reader joins with a space. Counted from 0, element 3 is the port, 5 the line
  // settings, 8 the location and 11 the minutes left.
  return {"The Haunted Halls BBS", "BIG",    "BOSS", "COM2", "19200", "COM2:19200,8,N,1", "JOHN",
          "PUBLIC",                "SPRINGFIELD", "1", "20", "44"};
}

TEST_F(DropFileTest, DorInfoGivesTheCaller) {
  ASSERT_EQ(Read(kODDropIndexDorInfo, "dorinfo1.def", Join(DorInfoLines())), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindDorInfo);
  EXPECT_STREQ(od_control.system_name, "The Haunted Halls BBS");
  EXPECT_STREQ(od_control.sysop_name, "Big Boss");
  // The file counts ports from 1 and com_port counts from 0, so COM2 is stored as 1. COM0 thereby
  // becomes -1, the value for no port.
  EXPECT_EQ(od_control.com_port, 1);
  EXPECT_EQ(od_control.remote_bps, 19200u);
  EXPECT_STREQ(apszDropFileInfo[0], "19200\n");
  EXPECT_STREQ(apszDropFileInfo[1], "COM2:19200,8,N,1\n");
  EXPECT_EQ(bUserEightBit, 1);
  EXPECT_STREQ(od_control.user_name, "John Public");
  EXPECT_STREQ(od_control.user_location, "Springfield");
  EXPECT_EQ(od_control.user_ansi, 1);
  EXPECT_EQ(od_control.user_security, 20);
  EXPECT_EQ(od_control.user_time_left, 44);
}

// The length limits hold for the joined name, not for each half: "Big " takes 4 of the 18
// characters and leaves 14 for "With-A-Very-Lo". An empty last name must not leave a space behind
// "Big". A port line without a digit makes the whole file unreadable, while COM0 is readable and
// means a local session with speed 0.
TEST_F(DropFileTest, DorInfoLineRules) {
  struct {
    const char *pszName;
    int nLine;
    std::string value;
    int bReadable;
    std::function<void()> check;
  } cases[] = {
      {"COM0 is a local session", 3, "COM0", 1,
       [] {
         EXPECT_EQ(od_control.com_port, -1);
         EXPECT_EQ(od_control.remote_bps, 0u);
       }},
      {"no port digit", 3, "LOCAL", 0, [] {}},
      {"no SysOp last name", 2, "", 1, [] { EXPECT_STREQ(od_control.sysop_name, "Big"); }},
      {"SysOp name cut to 18", 2, "WITH-A-VERY-LONG-LASTNAME", 1,
       [] { EXPECT_STREQ(od_control.sysop_name, "Big With-A-Very-Lo"); }},
      {"caller name cut to 16", 7, "PUBLICANDMORE", 1,
       [] { EXPECT_STREQ(od_control.user_name, "John Publicandmo"); }},
      {"7-bit line", 5, "COM2:19200,7,E,1", 1, [] { EXPECT_EQ(bUserEightBit, 0); }},
      {"8 first", 5, " 8", 1, [] { EXPECT_EQ(bUserEightBit, 1); }},
      {"no graphics", 9, "0", 1, [] { EXPECT_EQ(od_control.user_ansi, 0); }},
      {"location cut to 24", 8, "A VERY LONG PLACE NAME INDEED", 1,
       [] { EXPECT_STREQ(od_control.user_location, "A Very Long Place Name I"); }},
      {"system name cut to 39", 0, std::string(60, 'B'), 1,
       [] { EXPECT_EQ(std::string(od_control.system_name), std::string(39, 'B')); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszName);
    od_control = tODControl{};
    // This flag is not part of od_control. Without the reset, the 1 left by an earlier case would
    // let the "8 first" case pass even if the reader did nothing.
    bUserEightBit = 0;
    std::vector<std::string> lines = DorInfoLines();
    lines[c.nLine] = c.value;
    ASSERT_EQ(Read(kODDropIndexDorInfo, "dorinfo1.def", Join(lines)), c.bReadable);
    // This runs for unreadable files too, so those cases carry a lambda that does nothing. An
    // empty std::function would throw when called.
    c.check();
  }
}

/* ---- DOOR.SYS ---- */

std::vector<std::string> DoorSysLines(void) {
  // All 52 lines of the long form. Counted from 0, elements 17 and 18 are the same time in seconds
  // and minutes (45 * 60 = 2700), 19 is the graphics mode, 22 the conference list, and 9, 34 and
  // 35 the caller, the SysOp and the alias. The two time lines have to agree, since the write-back
  // tests expect an untouched file to come back unchanged.
  return {"COM2:",    "57600",         "8",           "3",          "38400",   "Y",        "Y",
          "Y",        "Y",             "JOHN Q PUBLIC", "Springfield, IL", "555-123-4567",
          "555-765-4321", "SECRET",    "100",         "42",         "01/31/24", "2700",    "45",
          "GR",       "24",            "Y",           "1,2,3",      "1",       "12/31/99", "17",
          "Y",        "5",             "7",           "100",        "9999",    "01/01/70",
          "C:\\MAIN", "C:\\GEN",       "BIG BOSS",    "JQP",        "00:00",   "Y",        "N",
          "Y",        "7",             "0",           "01/31/24",   "12:34",   "11:22",    "32768",
          "0",        "123",           "456",         "Nice caller comment", "0", "3"};
}

// Cuts the long form down to test the line counts at which the reader changes its mind. nCount
// should not be above 52, because resize would then add empty lines.
std::vector<std::string> FirstLines(size_t nCount) {
  std::vector<std::string> lines = DoorSysLines();
  lines.resize(nCount);
  return lines;
}

TEST_F(DropFileTest, DoorSysFullFormGivesEveryField) {
  ASSERT_EQ(Read(kODDropIndexDoorSys, "door.sys", Join(DoorSysLines())), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSysFull);
  EXPECT_EQ(od_control.com_port, 1);
  EXPECT_EQ(od_control.connect_bps, 57600u);
  EXPECT_EQ(bUserEightBit, 1);
  EXPECT_EQ(od_control.node_number, 3);
  EXPECT_EQ(od_control.remote_bps, 38400u);
  EXPECT_STREQ(od_control.user_name, "John Q Public");
  // The location is taken as it stands. The name rule would have turned "IL" into "Il", and the
  // password also keeps its capitals.
  EXPECT_STREQ(od_control.user_location, "Springfield, IL");
  EXPECT_STREQ(od_control.user_password, "SECRET");
  EXPECT_EQ(od_control.user_security, 100);
  EXPECT_EQ(od_control.user_time_left, 45);
  EXPECT_EQ(od_control.user_ansi, 1);
  EXPECT_EQ(od_control.user_rip, 0);
  EXPECT_EQ(od_control.user_screen_rows, 24);
  EXPECT_EQ(od_control.user_number, 17);
  EXPECT_STREQ(od_control.sysop_name, "Big Boss");
  EXPECT_STREQ(od_control.user_alias, "Jqp");
  EXPECT_STREQ(od_control.user_birth_date, "01/01/70");
  EXPECT_EQ(od_control.error_correcting, 1);
  EXPECT_EQ(od_control.user_kb_downloaded, 456);
  EXPECT_EQ(od_control.user_messages_left, 3);
  /* Lines 39 to 41 take over buffers 7, 13 and 14 after lines 32, 35 and 36 were copied out. */
  EXPECT_STREQ(apszDropFileInfo[7], "N\n");
  EXPECT_STREQ(apszDropFileInfo[13], "Y\n");
  EXPECT_STREQ(apszDropFileInfo[14], "7\n");
}

TEST_F(DropFileTest, DoorSysFormsAndLineRules) {
  struct {
    const char *pszName;
    std::vector<std::string> lines;
    int bReadable;
    std::function<void()> check;
  } cases[] = {
      {"31 lines are the short full form", FirstLines(31), 1,
       [] {
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSys);
         EXPECT_STREQ(od_control.sysop_name, "");
       }},
      {"lines 32 to 35 without 36 copy nothing", FirstLines(35), 1,
       [] {
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSys);
         EXPECT_STREQ(od_control.user_alias, "");
         EXPECT_STREQ(od_control.user_birth_date, "");
       }},
      {"51 lines are not the 52-line form", FirstLines(51), 1,
       [] {
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSys);
         EXPECT_STREQ(od_control.user_alias, "Jqp");
       }},
      {"30 lines are unreadable", FirstLines(30), 0, [] {}},
      /* Real BBSes write the port without the colon, or in lower case. */
      {"COM1 without a colon is the full form", [] { auto l = DoorSysLines(); l[0] = "COM1"; return l; }(), 1,
       [] {
         // The kind is checked first because a port line that is not recognised would be taken for
         // a name, and the file for the short form, where every later field comes from the wrong
         // line.
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSysFull);
         EXPECT_EQ(od_control.com_port, 0);
         EXPECT_STREQ(od_control.user_name, "John Q Public");
         EXPECT_EQ(od_control.user_time_left, 45);
         EXPECT_EQ(od_control.user_ansi, 1);
       }},
      {"lower-case com1: is the full form", [] { auto l = DoorSysLines(); l[0] = "com1:"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSysFull);
         EXPECT_EQ(od_control.com_port, 0);
         EXPECT_EQ(od_control.user_time_left, 45);
       }},
      {"a short-form caller whose name begins with Com", {"COMFORT JONES", "2", "9600", "30", "GR"}, 1,
       [] {
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSysShort);
         EXPECT_STREQ(od_control.user_name, "Comfort Jones");
       }},
      {"a port that is no digit", [] { auto l = DoorSysLines(); l[0] = "COMX:"; return l; }(), 0, [] {}},
      {"COM0:SOCKET with a number", [] { auto l = DoorSysLines(); l[0] = "COM0:SOCKET 880"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.com_method, COM_SOCKET);
         EXPECT_EQ(od_control.com_use_socket, 1);
         EXPECT_EQ(od_control.com_open_handle, 880u);
         EXPECT_EQ(od_control.com_port, -1);
         EXPECT_EQ(od_control.remote_bps, 38400u);
       }},
      {"COM0:HANDLE with a number", [] { auto l = DoorSysLines(); l[0] = "COM0:HANDLE77"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.com_method, COM_WIN32);
         EXPECT_EQ(od_control.com_open_handle, 77u);
         EXPECT_EQ(od_control.com_use_socket, 0);
         EXPECT_EQ(od_control.remote_bps, 38400u);
       }},
      {"COM0:SOCKET without a number is local", [] { auto l = DoorSysLines(); l[0] = "COM0:SOCKET"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.com_open_handle, 0u);
         EXPECT_EQ(od_control.remote_bps, 0u);
       }},
      {"COM0:STDIO is a local marker", [] { auto l = DoorSysLines(); l[0] = "COM0:STDIO"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.com_method, COM_STDIO);
         EXPECT_EQ(od_control.remote_bps, 0u);
       }},
      {"speed line N takes line 2", [] { auto l = DoorSysLines(); l[4] = "n"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.remote_bps, 57600u);
         EXPECT_EQ(ODDropFileRecord.chSpeedChoice, 'N');
       }},
      {"speed line Y is 19200", [] { auto l = DoorSysLines(); l[4] = "Y"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.remote_bps, 19200u);
         EXPECT_EQ(ODDropFileRecord.chSpeedChoice, 'Y');
       }},
      {"graphics RIP", [] { auto l = DoorSysLines(); l[19] = "rip"; return l; }(), 1,
       [] {
         EXPECT_EQ(od_control.user_rip, 1);
         EXPECT_EQ(od_control.user_ansi, 1);
       }},
      {"graphics NG", [] { auto l = DoorSysLines(); l[19] = "NG"; return l; }(), 1,
       [] { EXPECT_EQ(od_control.user_ansi + od_control.user_rip, 0); }},
      {"a 7-bit line", [] { auto l = DoorSysLines(); l[2] = "7"; return l; }(), 1,
       [] { EXPECT_EQ(bUserEightBit, 0); }},
      {"conference lines with commas continue line 23",
       [] {
         auto l = DoorSysLines();
         l.insert(l.begin() + 23, {"4,5,6", "7,8"});
         return l;
       }(),
       1,
       [] {
         EXPECT_STREQ(apszDropFileInfo[10], "1\n");
         EXPECT_STREQ(od_control.user_expiry_date, "12/31/99");
         EXPECT_EQ(od_control.user_number, 17);
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSysFull);
       }},
      {"short form", {"JOHN DOE", "2", "9600", "30", "GR"}, 1,
       [] {
         EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoorSysShort);
         EXPECT_STREQ(od_control.user_name, "John Doe");
         EXPECT_EQ(od_control.com_port, 1);
         EXPECT_EQ(od_control.remote_bps, 9600u);
         EXPECT_EQ(od_control.user_time_left, 30);
         EXPECT_EQ(od_control.user_ansi, 1);
       }},
      {"short form, mono, port 0", {"JOHN DOE", "0", "9600", "30", "M"}, 1,
       [] {
         // Port 0 is stored as -1 and forces the speed to 0 although the file says 9600. "M" has
         // to clear the ANSI flag that was on before the read.
         EXPECT_EQ(od_control.com_port, -1);
         EXPECT_EQ(od_control.remote_bps, 0u);
         EXPECT_EQ(od_control.user_ansi, 0);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszName);
    od_control = tODControl{};
    // Starting from 1 means that the cases expecting no graphics pass only if the reader clears
    // the flag itself.
    od_control.user_ansi = 1; /* as the command line leaves it */
    bUserEightBit = 0;
    ASSERT_EQ(Read(kODDropIndexDoorSys, "door.sys", Join(c.lines)), c.bReadable);
    c.check();
  }
}

/* ---- DOOR.SYS write-back ---- */

TEST_F(DropFileTest, DoorSysIsWrittenBackLineForLine) {
  std::string path = Write("door.sys", Join(DoorSysLines()));
  ASSERT_EQ(ODDropReadAs(kODDropIndexDoorSys, path.c_str()), 1);
  od_control.user_time_left = 30;
  od_control.user_rip = 1;
  // Cleared just before the call, so that a value found afterwards can only come from the
  // write-back.
  od_control.error_code = 0;
  ODInExWriteBackDropFile();
  EXPECT_EQ(od_control.error_code, 0);
  std::vector<std::string> expected = DoorSysLines();
  expected[17] = "1800";
  expected[18] = "30";
  expected[19] = "RIP";
  EXPECT_EQ(ReadText(path), Join(expected));
}

TEST_F(DropFileTest, DoorSysWriteBackForms) {
  struct {
    const char *pszName;
    std::vector<std::string> lines;
    std::function<void()> change;
    std::vector<std::string> expected;
  } cases[] = {
      {"31 lines stay 31 lines", FirstLines(31), [] {}, FirstLines(31)},
      {"a socket line goes back as the BBS wrote it",
       [] { auto l = FirstLines(31); l[0] = "COM0:SOCKET 880"; return l; }(), [] {},
       [] { auto l = FirstLines(31); l[0] = "COM0:SOCKET 880"; return l; }()},
      {"a local session keeps its locked speed", [] { auto l = FirstLines(31); l[0] = "COM0:"; return l; }(), [] {},
       [] { auto l = FirstLines(31); l[0] = "COM0:"; return l; }()},
      {"speed N stays N", [] { auto l = FirstLines(31); l[4] = "N"; return l; }(), [] {},
       [] { auto l = FirstLines(31); l[4] = "N"; return l; }()},
      {"an over-long conference list goes back whole",
       [] { auto l = FirstLines(31); l[22] = std::string(120, '9'); return l; }(), [] {},
       [] { auto l = FirstLines(31); l[22] = std::string(120, '9'); return l; }()},
      {"short form", {"JOHN DOE", "2", "9600", "30", "GR"},
       [] {
         // The short form has one time line, in minutes, and writes "M" for no graphics where the
         // long form writes "NG".
         od_control.user_time_left = 12;
         od_control.user_ansi = 0;
       },
       {"JOHN DOE", "2", "9600", "12", "M"}},
      {"short form local", {"JOHN DOE", "0", "9600", "30", "GR"}, [] {},
       {"JOHN DOE", "0", "9600", "30", "GR"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszName);
    od_control = tODControl{};
    std::string path = Write("door.sys", Join(c.lines));
    ASSERT_EQ(ODDropReadAs(kODDropIndexDoorSys, path.c_str()), 1);
    // The change has to come between the read and the write-back: earlier, the reader would
    // overwrite it, and later, it would not reach the file.
    c.change();
    ODInExWriteBackDropFile();
    EXPECT_EQ(od_control.error_code, 0);
    EXPECT_EQ(ReadText(path), Join(c.expected));
  }
}

/* A 52-line DOOR.SYS as a BBS writes it: upper case, and names longer than the kit keeps. */
std::vector<std::string> BBSDoorSysLines(const std::string &lineOne) {
  // Elements 9, 10, 34 and 35 are the caller, location, SysOp and alias. If the write-back put out
  // the kit's own copies, the changed capitals and the cut ends would show in these lines.
  std::vector<std::string> lines = DoorSysLines();
  lines[0] = lineOne;
  lines[9] = "JOHN QUINCY PUBLIC THE THIRD OF SPRINGFIELD";
  lines[10] = "SPRINGFIELD, ILLINOIS, UNITED STATES";
  lines[34] = "THE SYSOP PERSON";
  lines[35] = "JQP THE GREAT AND POWERFUL CALLER OF THIS BOARD";
  return lines;
}

TEST_F(DropFileTest, DoorSysGoesBackAsTheBBSWroteItButForTheTime) {
  // Pairs of a line counted from 0 and the text expected there, for 7 minutes left: 7 * 60 = 420
  // seconds, then the minutes. The continued conference list is inserted at element 23, behind
  // both, so the same pairs hold for it. The short form has its only time line at element 3.
  const std::vector<std::pair<size_t, std::string>> fullTime = {{17, "420"}, {18, "7"}};
  const tWriteBackCase cases[] = {
      {"52 lines, upper case, long names", kODDropIndexDoorSys, "DOOR.SYS", BBSDoorSysLines("COM2:"), fullTime},
      {"COM1 without a colon", kODDropIndexDoorSys, "DOOR.SYS", BBSDoorSysLines("COM1"), fullTime},
      {"lower-case com1:", kODDropIndexDoorSys, "door.sys", BBSDoorSysLines("com1:"), fullTime},
      {"COM0: with a locked speed of 38400", kODDropIndexDoorSys, "door.sys", BBSDoorSysLines("COM0:"),
       fullTime},
      {"COM0:SOCKET", kODDropIndexDoorSys, "door.sys", BBSDoorSysLines("COM0:SOCKET 880"), fullTime},
      {"a conference list continued on lines with commas", kODDropIndexDoorSys, "door.sys",
       [] {
         auto l = BBSDoorSysLines("COM2:");
         l.insert(l.begin() + 23, {"4,5,6", "7,8"});
         return l;
       }(),
       fullTime},
      {"31 lines", kODDropIndexDoorSys, "door.sys", FirstLines(31), fullTime},
      {"the short form", kODDropIndexDoorSys, "door.sys", {"JOHN DOE", "2", "9600", "30", "GR"}, {{3, "7"}}},
  };
  for (const tWriteBackCase &c : cases) ExpectOnlyTheTimeLinesChange(c);
}

/* What the door changes goes back in the BBS's own spelling of a field. */
TEST_F(DropFileTest, DoorSysFieldsTheDoorChangedAreRewritten) {
  // CR LF here and a byte-for-byte read at the end show that rewritten lines get the line end of
  // the original as well.
  std::string path = Write("door.sys", Join(BBSDoorSysLines("COM2:"), "\r\n"));
  ASSERT_EQ(ODDropReadAs(kODDropIndexDoorSys, path.c_str()), 1);
  strcpy(od_control.user_name, "Jane Roe");
  od_control.user_ansi = 0;
  ODInExWriteBackDropFile();
  std::vector<std::string> expected = BBSDoorSysLines("COM2:");
  // The new name is set as "Jane Roe" but goes back in capitals because the line it replaces was
  // in capitals. The long location, SysOp and alias lines were not changed by the door and must
  // come back uncut.
  expected[9] = "JANE ROE";
  expected[19] = "NG";
  EXPECT_EQ(TestKitReadFile(path), Join(expected, "\r\n"));
}

/*
** The file the kit read is the file it writes back, wherever the door has gone since: a relative
** -D and the search of the current directory both keep the absolute path.
*/
TEST_F(DropFileTest, ARelativeDropFileIsWrittenBackWhereItWasRead) {
  const char *apszNamed[] = {"DOOR.SYS", ""};
  for (const char *pszNamed : apszNamed) {
    SCOPED_TRACE(pszNamed[0] ? "named by -D DOOR.SYS" : "found by the search");
    od_control = tODControl{};
    // Each round has a directory of its own, so the search in the second round cannot find the
    // file written for the first.
    std::string node = (fs::path(dir) / (pszNamed[0] ? "named" : "searched")).string();
    std::string game = (fs::path(node) / "game").string();
    fs::create_directories(game);
    std::string path = (fs::path(node) / "DOOR.SYS").string();
    ASSERT_EQ(TestKitWriteFile(path, Join(DoorSysLines())), 1);
    // The order matters: the file is read from the node directory, and the directory is changed
    // before the write-back, as a door would do. The working directory belongs to the whole
    // process, so it is restored before the ASSERT below, which leaves the test at once when it
    // fails.
    fs::path previous = fs::current_path();
    fs::current_path(node);
    strcpy(od_control.drop_file_path, pszNamed);
    int bRead = ODDropFindAndRead();
    fs::current_path(game);
    od_control.user_time_left = 7;
    ODInExWriteBackDropFile();
    fs::current_path(previous);
    ASSERT_EQ(bRead, 1);
    EXPECT_TRUE(fs::path(ODDropFileRecord.szPath).is_absolute());
    // A file here would mean that the relative name was looked up again from the new directory
    // instead of using the kept path.
    EXPECT_FALSE(fs::exists(fs::path(game) / "DOOR.SYS"));
    std::vector<std::string> expected = DoorSysLines();
    expected[17] = "420";
    expected[18] = "7";
    EXPECT_EQ(TestKitReadFile(path), Join(expected));
  }
}

TEST_F(DropFileTest, CarriedLinesKeepTheirLineEndWhenCut) {
  std::vector<std::string> lines = FirstLines(31);
  lines[22] = std::string(120, '9');
  ASSERT_EQ(Read(kODDropIndexDoorSys, "door.sys", Join(lines, "\r\n")), 1);
  std::string carried = apszDropFileInfo[9];
  EXPECT_LE(carried.size(), 79u);
  EXPECT_EQ(carried.back(), '\n');
  // Finds the first character that is neither a nine nor part of a line end, so npos means that
  // nothing foreign got into the cut line.
  EXPECT_EQ(carried.find_first_not_of("9\r\n"), std::string::npos);
}

/* The end of a file goes back as it was: a last line without its line end, a DOS end-of-file mark. */
TEST_F(DropFileTest, TheEndOfTheFileGoesBackAsItWas) {
  std::string withoutEnd = Join(FirstLines(31));
  withoutEnd.pop_back();
  std::vector<std::string> zeros = FirstLines(31);
  // The length has to be given: without it the string would end at the first zero byte and be
  // empty. Zero bytes also end a C string, so this line only survives if the write-back works with
  // lengths.
  zeros[30] = std::string("\0\0", 2);
  struct {
    const char *pszWhat;
    std::string text;
    std::function<void()> change;
    std::string expected;
  } cases[] = {
      {"line 31 without a line feed", withoutEnd, [] {}, withoutEnd},
      {"zero bytes in line 31", Join(zeros), [] {}, Join(zeros)},
      {"a DOS end-of-file mark", Join(FirstLines(31), "\r\n") + "\x1A", [] { od_control.user_time_left = 7; },
       [] {
         auto l = FirstLines(31);
         l[17] = "420";
         l[18] = "7";
         return Join(l, "\r\n") + "\x1A";
       }()},
      {"a new last line keeps having no line end", "JOHN DOE\n2\n9600\n30\nGR", [] { od_control.user_ansi = 0; },
       "JOHN DOE\n2\n9600\n30\nM"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszWhat);
    std::string path = Write("door.sys", c.text);
    ASSERT_EQ(ODDropReadAs(kODDropIndexDoorSys, path.c_str()), 1);
    c.change();
    ODInExWriteBackDropFile();
    // Compared as raw bytes, since a text-mode read could hide a changed line end or stop at the
    // end-of-file mark on Windows.
    EXPECT_EQ(TestKitReadFile(path), c.expected);
  }
}

TEST_F(DropFileTest, AWriteBackThatCannotCreateTheFileSetsError4) {
  ASSERT_EQ(Read(kODDropIndexDoorSys, "door.sys", Join(DoorSysLines())), 1);
  // The whole directory goes, not just the file. With the directory still there, the write-back
  // could simply create the file again.
  fs::remove_all(dir);
  od_control.error_code = 0;
  ODInExWriteBackDropFile();
  EXPECT_EQ(od_control.error_code, ERR_FILEOPEN);
}

TEST_F(DropFileTest, FormatsThatAreNotWrittenBackStayUntouched) {
  std::string text = Join(Door32Lines());
  std::string path = Write("door32.sys", text);
  ASSERT_EQ(ODDropReadAs(kODDropIndexDoor32, path.c_str()), 1);
  // The time is changed from 45 so that a write-back would leave a trace. With nothing changed, a
  // rewritten file could look the same as an untouched one.
  od_control.user_time_left = 1;
  ODInExWriteBackDropFile();
  EXPECT_EQ(ReadText(path), text);
}

/* ---- choosing the file ---- */

TEST_F(DropFileTest, SearchPrefersListOrderUnlessALaterNameIsMuchNewer) {
  // DOOR.SYS comes before DOOR32.SYS in the list. With ages of 100 and 95 seconds the later name
  // is only 5 seconds newer and loses, and with 100 and 70 it is 30 seconds newer and wins.
  // CHAIN.TXT does not get this chance against a DORINFO file: it loses even when it is 90 seconds
  // newer. A winner of -1 means that nothing was found.
  struct {
    const char *pszName;
    std::vector<std::pair<const char *, int>> files; /* name, age in seconds */
    uint16_t nNode;
    int nWinner;
  } cases[] = {
      {"door32.sys 5 s newer", {{"door.sys", 100}, {"door32.sys", 95}}, 1, kODDropIndexDoorSys},
      {"door32.sys 30 s newer", {{"door.sys", 100}, {"door32.sys", 70}}, 1, kODDropIndexDoor32},
      {"door32.sys older", {{"door.sys", 100}, {"door32.sys", 200}}, 1, kODDropIndexDoorSys},
      {"upper-case name", {{"DOOR32.SYS", 10}}, 1, kODDropIndexDoor32},
      {"the node's DORINFO file", {{"dorinfo1.def", 10}, {"dorinfoC.def", 10}, {"door.sys", 10}}, 12,
       kODDropIndexDorInfo},
      {"another node's DORINFO file does not count", {{"dorinfo1.def", 10}}, 12, -1},
      {"DORINFO hides a newer CHAIN.TXT", {{"dorinfo1.def", 100}, {"chain.txt", 10}}, 1, kODDropIndexDorInfo},
      {"CHAIN.TXT on its own", {{"chain.txt", 10}}, 1, kODDropIndexChainTxt},
      {"nothing", {{"readme.txt", 10}}, 1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszName);
    // The number of the case is worked out from the address of c, which is right only because the
    // loop takes c by reference. A copy would not lie inside the array.
    EXPECT_EQ(SearchAgedFiles((size_t)(&c - cases), c.files, 1000, c.nNode), c.nWinner);
  }
}

TEST_F(DropFileTest, ADirectoryWithADropFileNameDoesNotCount) {
  // The directory takes the name that stands earlier in the list, so the search must look at what
  // the name stands for and go on to the real file.
  fs::create_directory(fs::path(dir) / "door.sys");
  Write("door32.sys", Join(Door32Lines()));
  int nIndex = -1;
  char szPath[kODDropPathSize];
  ASSERT_EQ(ODSearchInDir(dir.c_str(), 1, &nIndex, szPath, sizeof szPath), 1);
  EXPECT_EQ(nIndex, kODDropIndexDoor32);
}

/* drop_file_path may name the file itself, under any name that ends like one of the list. */
TEST_F(DropFileTest, ANamedFileIsReadByTheEndOfItsName) {
  // The start of the name is free and the case of the letters does not matter: "node7door.sys"
  // counts as DOOR.SYS. For DORINFO the digit need not be that of the current node.
  struct {
    const char *pszFile;
    std::string text;
    int nKind;
  } cases[] = {
      {"node7door.sys", Join(DoorSysLines()), kODDropKindDoorSysFull},
      {"DORINFO3.DEF", Join(DorInfoLines()), kODDropKindDorInfo},
      {"NODE1.DOOR32.SYS", Join(Door32Lines()), kODDropKindDoor32},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszFile);
    od_control = tODControl{};
    std::string path = Write(c.pszFile, c.text);
    // Strictly less, because strcpy also writes the closing zero byte into the fixed buffer.
    ASSERT_LT(path.size(), sizeof od_control.drop_file_path);
    strcpy(od_control.drop_file_path, path.c_str());
    ASSERT_EQ(ODDropFindAndRead(), 1);
    EXPECT_EQ(od_control.drop_file_kind, c.nKind);
    // Asks whether both paths lead to the same file instead of comparing text, as one file can
    // have several spellings of its path.
    EXPECT_TRUE(fs::equivalent(ODDropFileRecord.szPath, path));
  }
}

TEST_F(DropFileTest, AFileWithAnUnknownNameIsSearchedPast) {
  // The content is a good DOOR32.SYS, so only the name keeps it from being read. The reader cannot
  // tell the format from the name and goes on to the current directory, where the same content
  // waits under a known name.
  std::string named = Write("drop.txt", Join(Door32Lines()));
  std::string sub = (fs::path(dir) / "node").string();
  fs::create_directory(sub);
  ASSERT_EQ(TestKitWriteFile((fs::path(sub) / "door32.sys").string(), Join(Door32Lines())), 1);
  fs::path previous = fs::current_path();
  fs::current_path(sub);
  strcpy(od_control.drop_file_path, named.c_str());
  int bRead = ODDropFindAndRead();
  fs::current_path(previous);
  ASSERT_EQ(bRead, 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindDoor32);
  EXPECT_TRUE(fs::path(szODDropFileDir).is_absolute());
  // Both files hold the same text, so the directory is what shows which of them was read.
  EXPECT_TRUE(fs::equivalent(szODDropFileDir, sub));
}

/* ---- BBSDEV.DRP ---- */

std::vector<std::string> BBSDevLines(void) {
  // Nineteen lines, the exact number for version 1.0. Counted from 0, element 1 is the transport
  // and 2 its handle, 10 the deadline (empty here, for none), 11 the character set, 16 the rank
  // and 17 the node.
  return {"1.0",         "socket",  "5",         "Jane Doe",  "bbs.example:jane", "80",   "25",
          "Y",           "N",       "1.2.3",     "",          "UTF-8",            "en-US", "Terminal",
          "Example BBS", "The Sysop", "12",      "7",         "Y"};
}

// Gives a good file with one line replaced. nLine counts from 0 and is not checked, so it must be
// 0 to 18.
std::vector<std::string> BBSDevWith(int nLine, const std::string &value) {
  std::vector<std::string> lines = BBSDevLines();
  lines[nLine] = value;
  return lines;
}

TEST_F(DropFileTest, BBSDevGivesTheSession) {
  std::string path = Write("bbsdev.drp", Join(BBSDevLines()));
  // Set so that the 0 expected below has to come from the reader: without a deadline in the file,
  // an older time must not stay behind.
  od_control.user_time_left = 5;
  ASSERT_EQ(ODInitReadBBSDevDropFile(path.c_str()), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindBBSDev);
  EXPECT_EQ(od_control.com_use_socket, 1);
  EXPECT_EQ(od_control.com_open_handle, 5u);
  // The format has no speed line. A remote session gets 1, which only has to differ from the 0
  // that stands for a local one.
  EXPECT_EQ(od_control.remote_bps, 1u);
  EXPECT_STREQ(od_control.user_name, "Jane Doe");
  EXPECT_STREQ(od_control.user_alias, "Jane Doe");
  EXPECT_EQ(od_control.user_screen_cols, 80);
  EXPECT_EQ(od_control.user_screen_rows, 25);
  EXPECT_EQ(od_control.user_ansi, 1);
  EXPECT_EQ(od_control.user_rip, 0);
  EXPECT_EQ(od_control.cp437_to_utf8, 1);
  EXPECT_STREQ(od_control.system_name, "Example BBS");
  EXPECT_STREQ(od_control.sysop_name, "The Sysop");
  EXPECT_EQ(od_control.user_security, 12);
  EXPECT_EQ(od_control.node_number, 7);
  EXPECT_EQ(od_control.silent, 0);
  EXPECT_EQ(od_control.user_time_left, 0);
  EXPECT_EQ(bUserEightBit, 1);
  ODInitBBSDevFree();
}

// Two kinds of limit are tested. A value outside the format's range rejects the file: width 65536,
// handle 4294967296, or a rank of 2 to the power of 64. A value the format allows but the field
// cannot hold is lowered to the field's largest: width 300 becomes 255, and rank 70000 and node
// 99999 become 65535. Extra lines are allowed from version 1.1 on, but not in 1.0.
TEST_F(DropFileTest, BBSDevRules) {
  std::string sNameUtf8 = std::string(34, 'a') + "\xC3\xA9"; /* 36 bytes: the cut at 35 backs off */
  struct {
    const char *pszName;
    std::string text;
    int bAccepted;
    // May be left empty, as it is for the rejected files and some accepted ones. The loop tests it
    // before calling, because calling an empty std::function throws.
    std::function<void()> check;
  } cases[] = {
      {"CR LF after every line", Join(BBSDevLines(), "\r\n"), 1, [] {}},
      {"a lone CR", [] { std::string t = Join(BBSDevLines()); t.insert(t.find("Jane") + 4, "\r"); return t; }(), 0, {}},
      {"a byte-order mark", "\xEF\xBB\xBF" + Join(BBSDevLines()), 0, {}},
      {"no line feed at the end", [] { std::string t = Join(BBSDevLines()); t.pop_back(); return t; }(), 0, {}},
      {"a zero byte", [] { std::string t = Join(BBSDevLines()); t[t.find("Jane")] = '\0'; return t; }(), 0, {}},
      {"18 lines", [] { auto l = BBSDevLines(); l.pop_back(); return Join(l); }(), 0, {}},
      {"version 1.0 with 20 lines", Join(BBSDevLines()) + "extra\n", 0, {}},
      {"version 1.1 with 20 lines", Join(BBSDevWith(0, "1.1")) + "extra\n", 1, {}},
      {"version 1.10", Join(BBSDevWith(0, "1.10")), 1, {}},
      {"version 1.01", Join(BBSDevWith(0, "1.01")), 0, {}},
      {"version 2.0", Join(BBSDevWith(0, "2.0")), 0, {}},
      {"trailing space", Join(BBSDevWith(3, "Jane Doe ")), 0, {}},
      {"leading no-break space", Join(BBSDevWith(13, "\xC2\xA0Terminal")), 0, {}},
      {"ideographic space at the end", Join(BBSDevWith(14, "BBS\xE3\x80\x80")), 0, {}},
      {"a space inside", Join(BBSDevWith(13, "Two words")), 1, {}},
      {"a tab", Join(BBSDevWith(13, "Tab\there")), 0, {}},
      {"a C1 control", Join(BBSDevWith(13, "x\xC2\x85y")), 0, {}},
      {"an overlong form", Join(BBSDevWith(13, "\xC0\xAF")), 0, {}},
      {"a surrogate", Join(BBSDevWith(13, "\xED\xA0\x80")), 0, {}},
      {"above U+10FFFF", Join(BBSDevWith(13, "\xF4\x90\x80\x80")), 0, {}},
      {"a cut sequence", Join(BBSDevWith(13, "\xE2\x82")), 0, {}},
      {"serial", Join(BBSDevWith(1, "serial")), 0, {}},
      {"stdio", Join(BBSDevWith(1, "stdio")), 0, {}},
      {"winserial", Join(BBSDevWith(1, "winserial")), 1,
       [] {
         // A serial handle is no socket, but the session is still remote and so gets speed 1.
         EXPECT_EQ(od_control.com_use_socket, 0);
         EXPECT_EQ(od_control.remote_bps, 1u);
       }},
      {"local", [] { auto l = BBSDevWith(1, "local"); l[2] = ""; return Join(l); }(), 1,
       [] {
         // A local session must leave the handle line empty, which is why this case clears element
         // 2 as well. The next case keeps the handle and is rejected.
         EXPECT_EQ(od_control.force_local, 1);
         EXPECT_EQ(od_control.remote_bps, 0u);
       }},
      {"local with a handle", Join(BBSDevWith(1, "local")), 0, {}},
      {"socket without a handle", Join(BBSDevWith(2, "")), 0, {}},
      {"handle with a leading zero", Join(BBSDevWith(2, "05")), 0, {}},
      {"largest handle", Join(BBSDevWith(2, "4294967295")), 1,
       [] { EXPECT_EQ(od_control.com_open_handle, 4294967295u); }},
      {"handle too large", Join(BBSDevWith(2, "4294967296")), 0, {}},
      {"empty name", Join(BBSDevWith(3, "")), 0, {}},
      {"name cut without splitting a character", Join(BBSDevWith(3, sNameUtf8)), 1,
       [] { EXPECT_EQ(std::string(od_control.user_name), std::string(34, 'a')); }},
      {"empty identity", Join(BBSDevWith(4, "")), 0, {}},
      {"width with a leading zero", Join(BBSDevWith(5, "080")), 0, {}},
      {"width 0", Join(BBSDevWith(5, "0")), 0, {}},
      {"width 300", Join(BBSDevWith(5, "300")), 1, [] { EXPECT_EQ(od_control.user_screen_cols, 255); }},
      {"width 65536", Join(BBSDevWith(5, "65536")), 0, {}},
      {"height 65535", Join(BBSDevWith(6, "65535")), 1, [] { EXPECT_EQ(od_control.user_screen_rows, 65535); }},
      {"ANSI y", Join(BBSDevWith(7, "y")), 0, {}},
      {"RIP Y", Join(BBSDevWith(8, "Y")), 1, [] { EXPECT_EQ(od_control.user_rip, 1); }},
      {"dotted empty", Join(BBSDevWith(9, "")), 1, {}},
      {"dotted double dot", Join(BBSDevWith(9, "1..2")), 0, {}},
      {"dotted leading zero", Join(BBSDevWith(9, "1.02")), 0, {}},
      {"dotted trailing dot", Join(BBSDevWith(9, "1.")), 0, {}},
      {"deadline", Join(BBSDevWith(10, "2024-02-29T23:59:59Z")), 1,
       [] { EXPECT_EQ(od_control.user_time_left, 32767); }},
      {"deadline on a day that is not there", Join(BBSDevWith(10, "2023-02-29T00:00:00Z")), 0, {}},
      {"deadline at hour 24", Join(BBSDevWith(10, "2024-01-01T24:00:00Z")), 0, {}},
      {"deadline without Z", Join(BBSDevWith(10, "2024-01-01T00:00:00")), 0, {}},
      {"character set IBM437", Join(BBSDevWith(11, "ibm437")), 1, [] { EXPECT_EQ(od_control.cp437_to_utf8, 0); }},
      {"character set latin1", Join(BBSDevWith(11, "ISO-8859-1")), 0, {}},
      {"an unregistered but well-formed language", Join(BBSDevWith(12, "english")), 1, {}},
      {"a malformed language", Join(BBSDevWith(12, "en--US")), 0, {}},
      {"empty line 14", Join(BBSDevWith(13, "")), 0, {}},
      {"empty BBS name", Join(BBSDevWith(14, "")), 0, {}},
      {"rank sysop", Join(BBSDevWith(16, "sysop")), 1, [] { EXPECT_EQ(od_control.user_is_sysop, 1); }},
      {"rank cosysop", Join(BBSDevWith(16, "cosysop")), 1, [] { EXPECT_EQ(od_control.user_is_cosysop, 1); }},
      {"rank Sysop", Join(BBSDevWith(16, "Sysop")), 0, {}},
      {"rank 70000", Join(BBSDevWith(16, "70000")), 1, [] { EXPECT_EQ(od_control.user_security, 65535); }},
      {"rank at the limit", Join(BBSDevWith(16, "18446744073709551615")), 1,
       [] { EXPECT_EQ(od_control.user_security, 65535); }},
      {"rank one above the limit", Join(BBSDevWith(16, "18446744073709551616")), 0, {}},
      {"node 0", Join(BBSDevWith(17, "0")), 1, [] { EXPECT_EQ(od_control.node_number, 0); }},
      {"node 99999", Join(BBSDevWith(17, "99999")), 1, [] { EXPECT_EQ(od_control.node_number, 65535); }},
      {"node -1", Join(BBSDevWith(17, "-1")), 0, {}},
      {"no local display", Join(BBSDevWith(18, "N")), 1, [] { EXPECT_EQ(od_control.silent, 1); }},
      {"over 8191 bytes", [] { auto l = BBSDevWith(0, "1.1"); l.push_back(std::string(8200, 'x')); return Join(l); }(), 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszName);
    od_control = tODControl{};
    std::string path = Write("bbsdev.drp", c.text);
    EXPECT_EQ(ODInitReadBBSDevDropFile(path.c_str()), c.bAccepted);
    if (c.bAccepted && c.check) c.check();
    if (!c.bAccepted) {
      EXPECT_EQ(od_control.drop_file_kind, 0); /* a rejected file changes nothing */
    }
    // Called after rejected files too, so that nothing kept from one case reaches the next.
    ODInitBBSDevFree();
  }
}

TEST_F(DropFileTest, BBSDevNeedsAnAbsolutePath) {
  std::string path = Write("bbsdev.drp", Join(BBSDevLines()));
  fs::path previous = fs::current_path();
  // The current directory holds the file, so the relative name would open. The refusal can then
  // only come from the form of the path.
  fs::current_path(dir);
  int bRelative = ODInitReadBBSDevDropFile("bbsdev.drp");
  fs::current_path(previous);
  EXPECT_EQ(bRelative, 0);
  EXPECT_EQ(ODInitReadBBSDevDropFile(path.c_str()), 1);
  EXPECT_EQ(ODInitReadBBSDevDropFile((path + ".missing").c_str()), 0);
  ODInitBBSDevFree();
}

// Checks the form of a tag, not whether the language exists: "abcdefgh" passes with eight letters,
// and nine are too many. A variant or a single-letter extension may not occur twice, but behind an
// "x" all is private, so the second "a" in "en-a-bbb-x-a-ccc" is allowed. Tags starting with "i"
// pass only if they are known as a whole. Upper and lower case count as equal.
TEST(DropFileText, LanguageTags) {
  struct {
    const char *pszTag;
    int bValid;
  } cases[] = {
      {"en", 1},           {"en-US", 1},          {"EN-us", 1},           {"zh-Hant-TW", 1},
      {"sr-Latn-RS", 1},   {"es-419", 1},         {"zh-yue-HK", 1},       {"de-DE-1996", 1},
      {"sl-rozaj-biske", 1}, {"en-a-bbb-x-a-ccc", 1}, {"x-whatever", 1},   {"en-US-x-private", 1},
      {"i-default", 1},    {"zh-min-nan", 1},     {"EN-GB-OED", 1},       {"art-lojban", 1},
      {"qaa-Qaaa-QM-x-southern", 1}, {"abcdefgh", 1},
      {"", 0},             {"e", 0},              {"en-", 0},             {"-en", 0},
      {"en--US", 0},       {"123", 0},            {"abcdefghi", 0},       {"de-DE-1996-1996", 0},
      {"en-a-bbb-a-ccc", 0}, {"en-a", 0},         {"x", 0},               {"en-x", 0},
      {"i-unknown", 0},    {"en-US-", 0},         {"en_US", 0},           {"en-x-toolongsubtag", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(ODLanguageTagValid(c.pszTag), c.bValid) << c.pszTag;
}

// The results are seconds since 1970. The two dates in 2000 lie 86400 apart, one day, so 29
// February is counted there: 2000 is divisible by 400 and a leap year, 2100 is not. The time in
// 2038 is one more than 32 bits with a sign can hold. A time before 1970 is valid but gives 0, not
// a negative number.
TEST(DropFileText, UtcTimes) {
  struct {
    const char *pszText;
    int bValid;
    int64_t nSeconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 1, 0},          {"2000-03-01T00:00:00Z", 1, 951868800},
      {"2024-02-29T12:34:56Z", 1, 1709210096}, {"2038-01-19T03:14:08Z", 1, 2147483648LL},
      {"1969-12-31T23:59:59Z", 1, 0},          {"2100-02-29T00:00:00Z", 0, 0},
      {"2000-02-29T00:00:00Z", 1, 951782400},  {"2024-13-01T00:00:00Z", 0, 0},
      {"2024-04-31T00:00:00Z", 0, 0},          {"2024-01-01T00:60:00Z", 0, 0},
      {"2024-01-01 00:00:00Z", 0, 0},          {"2024-01-01T00:00:00Zx", 0, 0},
  };
  for (const auto &c : cases) {
    // Not 0, because 0 is a right answer for two of the cases and would hide a call that stores
    // nothing.
    int64_t nSeconds = -1;
    EXPECT_EQ(ODUtcTimeParse(c.pszText, &nSeconds), c.bValid) << c.pszText;
    // For a refused text only the return value counts, and what is left in nSeconds is not part of
    // the rule.
    if (c.bValid) {
      EXPECT_EQ(nSeconds, c.nSeconds) << c.pszText;
    }
  }
}

} // namespace
