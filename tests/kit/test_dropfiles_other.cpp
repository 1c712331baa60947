/*
** The older drop files: CHAIN.TXT, SFDOORS.DAT, CALLINFO.BBS, TRIBBS.SYS (and the short DOOR.SYS
** form) read into the control block and written back, whole, truncated and with the lines that
** have rules of their own; then a real session started from each of them, in a child process of its
** own (one session per process), through to the write-back at exit.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "ODDrop.h"
#include "ODInEx.h"
#include "childproc.h"
#include "doorkit.h"
#include "dropfixture.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

// One entry per line of a drop file, without its line end, so an index here is the file's line
// number less one.
typedef std::vector<std::string> Lines;

// The last entry gets a line feed too. A test that needs an unterminated last line takes that
// character off the joined text.
std::string Join(const Lines &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

/* Fixtures whose values are already in the form the kit writes, so a write-back is the same file.
 */
Lines ChainLines(void) {
  // Thirty lines, indexes 0 to 29. The time at index 15 is in seconds behind four spaces, whatever
  // its length: 7200.00 stands for 120 minutes, and seven minutes are written as 420.00 behind the
  // same four spaces, not lined up on the right.
  return {"17",          "Johnny",   "John Q Public",
          "Jqp",         "carried0", "M",
          "carried1",    "12/25/26", "80",
          "24",          "50",       "0",
          "1",           "1",        "1",
          "    7200.00", "c3",       "c4",
          "c5",          "38400",    "2",
          "c6",          "Secret",   "c2",
          "c7",          "c8",       "c9",
          "c10",         "c11",      "8,N,1"};
}

// Gives the 32 lines a file must have and, with bLong, the seven optional ones after them, 39 in
// all. The tests patch lines by index, the RIP flag at 33 for one, so a line added in the middle
// would shift what they change.
Lines SFDoorsLines(bool bLong) {
  Lines lines = {"17",       "John Q Public",
                 "Secret",   "c0",
                 "38400",    "2",
                 "45",       "c13",
                 "c14",      "TRUE",
                 "50",       "3",
                 "4",        "c1",
                 "600",      "c3",
                 "FALSE",    "c4",
                 "c5",       "c6",
                 "TRUE",     "5",
                 "6",        "3",
                 "c10",      "c11",
                 "c12",      "100",
                 "200",      "300",
                 "555-1234", "Springfield"};
  if (bLong) lines.insert(lines.end(), {"c15", "FALSE", "TRUE", "c17", "4", "1016", "c18"});
  return lines;
}

// Fills all 31 lines with "x" and then sets the ones the reader uses, so a value taken from the
// wrong line shows up at once. The speed at index 30 is the last line, which is the one the
// truncation test drops. The names are in upper case because the reader is expected to change
// their case.
Lines CallInfoLines(void) {
  Lines lines(31, "x");
  lines[0] = "JOHN Q PUBLIC";
  lines[2] = "SPRINGFIELD";
  lines[3] = "50";
  lines[4] = "45";
  lines[5] = "MONO";
  lines[6] = "SECRET";
  lines[16] = "555-1234";
  lines[22] = "24";
  lines[28] = "COM2";
  lines[30] = "38400";
  return lines;
}

// Twenty lines. The speeds at indexes 12 and 13 differ, so a test can tell the connect speed from
// the speed of the port.
Lines TriBBSLines(void) {
  return {"17",          "John Q Public", "secret", "50", "Y",     "Y",     "45", "555-1234",
          "Springfield", "01/02/70",      "3",      "2",  "38400", "19200", "Y",  "N",
          "Test System", "Big Boss",      "Johnny", "N"};
}

class OtherDropFileTest : public DropFileFixture {};

TEST_F(OtherDropFileTest, ChainTxtGivesTheCaller) {
  // The index picks the format and 1 means the file could be read. The assertion stops the test on
  // failure, since the checks below would then look at a control block that was not filled in.
  ASSERT_EQ(ODDropReadAs(kODDropIndexChainTxt, Write("chain.txt", Join(ChainLines())).c_str()), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindChainTxt);
  EXPECT_EQ(od_control.user_number, 17);
  EXPECT_STREQ(od_control.user_alias, "Johnny");
  EXPECT_STREQ(od_control.user_name, "John Q Public");
  EXPECT_STREQ(od_control.user_callsign, "Jqp");
  EXPECT_EQ(od_control.user_sex, 'M');
  EXPECT_STREQ(od_control.user_last_call_date, "12/25/26");
  EXPECT_EQ(od_control.user_screen_cols, 80);
  EXPECT_EQ(od_control.user_screen_rows, 24);
  EXPECT_EQ(od_control.user_security, 50);
  EXPECT_EQ(od_control.user_is_sysop, 0);
  EXPECT_EQ(od_control.user_is_cosysop, 1);
  EXPECT_EQ(od_control.user_ansi, 1);
  // The file counts seconds and the control block minutes: 7200 / 60 = 120.
  EXPECT_EQ(od_control.user_time_left, 120) << "7200 seconds";
  EXPECT_EQ(od_control.remote_bps, 38400u);
  // The file numbers ports from 1 and the control block from 0, so "2" is read as 1.
  EXPECT_EQ(od_control.com_port, 1);
  EXPECT_STREQ(od_control.user_password, "Secret");
  EXPECT_EQ(bUserEightBit, 1);
  // Lines kept as text keep their line feed. A line can be both kept and interpreted: "8,N,1" is
  // in slot 12 here and also decided bUserEightBit above.
  EXPECT_STREQ(apszDropFileInfo[0], "carried0\n");
  EXPECT_STREQ(apszDropFileInfo[12], "8,N,1\n");
}

TEST_F(OtherDropFileTest, SFDoorsGivesTheCaller) {
  ASSERT_EQ(
      ODDropReadAs(kODDropIndexSFDoors, Write("sfdoors.dat", Join(SFDoorsLines(true))).c_str()), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindSFDoors);
  EXPECT_EQ(od_control.user_number, 17);
  EXPECT_STREQ(od_control.user_name, "John Q Public");
  EXPECT_STREQ(od_control.user_password, "Secret");
  EXPECT_EQ(od_control.remote_bps, 38400u);
  EXPECT_EQ(od_control.com_port, 1);
  EXPECT_EQ(od_control.user_time_left, 45);
  EXPECT_EQ(od_control.user_ansi, 1);
  EXPECT_EQ(od_control.user_security, 50);
  EXPECT_EQ(od_control.user_uploads, 3);
  EXPECT_EQ(od_control.user_downloads, 4);
  // The file has the call time as minutes since midnight: 600 / 60 is 10 hours and no minutes.
  EXPECT_STREQ(od_control.user_call_time, "10:00");
  EXPECT_EQ(od_control.sysop_next, 0);
  EXPECT_EQ(od_control.error_correcting, 1);
  EXPECT_EQ(od_control.user_sf_counters[0], 5);
  EXPECT_EQ(od_control.user_sf_counters[1], 6);
  EXPECT_EQ(od_control.node_number, 3);
  EXPECT_EQ(od_control.user_kb_downloaded_today, 100);
  EXPECT_EQ(od_control.user_kb_uploaded, 200);
  EXPECT_EQ(od_control.user_kb_downloaded, 300);
  EXPECT_STREQ(od_control.user_home_phone, "555-1234");
  EXPECT_STREQ(od_control.user_location, "Springfield");
  // This and the three checks after it read optional lines, indexes 33, 34, 36 and 37, which the
  // 32-line form does not have.
  EXPECT_EQ(od_control.user_rip, 0);
  EXPECT_EQ(od_control.user_wants_chat, 1);
  EXPECT_EQ(od_control.com_irq, 4);
  EXPECT_EQ(od_control.com_address, 1016);
}

TEST_F(OtherDropFileTest, CallInfoGivesTheCaller) {
  ASSERT_EQ(
      ODDropReadAs(kODDropIndexCallInfo, Write("callinfo.bbs", Join(CallInfoLines())).c_str()), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindCallInfo);
  // The fixture has the name, the town and the password in capitals. All three come back with only
  // the first letter of each word large.
  EXPECT_STREQ(od_control.user_name, "John Q Public");
  EXPECT_STREQ(od_control.user_location, "Springfield");
  EXPECT_EQ(od_control.user_security, 50);
  EXPECT_EQ(od_control.user_time_left, 45);
  EXPECT_EQ(od_control.user_ansi, 0) << "a line beginning with M";
  EXPECT_STREQ(od_control.user_password, "Secret");
  EXPECT_STREQ(od_control.user_home_phone, "555-1234");
  EXPECT_EQ(od_control.user_screen_rows, 24);
  // The port comes from the digit in "COM2", less one.
  EXPECT_EQ(od_control.com_port, 1);
  EXPECT_EQ(od_control.remote_bps, 38400u);
}

TEST_F(OtherDropFileTest, TriBBSGivesTheCaller) {
  ASSERT_EQ(ODDropReadAs(kODDropIndexTriBBS, Write("tribbs.sys", Join(TriBBSLines())).c_str()), 1);
  EXPECT_EQ(od_control.drop_file_kind, kODDropKindTriBBS);
  EXPECT_EQ(od_control.user_number, 17);
  EXPECT_STREQ(od_control.user_name, "John Q Public");
  EXPECT_STREQ(od_control.user_password, "secret") << "not normalised";
  EXPECT_EQ(od_control.user_security, 50);
  EXPECT_EQ(od_control.user_expert, 1);
  EXPECT_EQ(od_control.user_ansi, 1);
  EXPECT_EQ(od_control.user_time_left, 45);
  // The slashes of the file become dashes in the control block. The write-back has to turn them
  // round again, which the unchanged TRIBBS.SYS case further down checks.
  EXPECT_STREQ(od_control.user_birth_date, "01-02-70");
  EXPECT_EQ(od_control.node_number, 3);
  EXPECT_EQ(od_control.com_port, 1);
  // Index 12 gives the connect speed and index 13 the port speed, the reverse of what a reader
  // might expect from their order.
  EXPECT_EQ(od_control.connect_bps, 38400u);
  EXPECT_EQ(od_control.remote_bps, 19200u);
  // "Y" is stored as 1 and "N" as 2, not 0, as the port 0 case in LineRules shows.
  EXPECT_EQ(od_control.com_flow, 1);
  EXPECT_EQ(od_control.sysop_next, 0);
  EXPECT_STREQ(od_control.system_name, "Test System");
  EXPECT_STREQ(od_control.sysop_name, "Big Boss");
  EXPECT_STREQ(od_control.user_alias, "Johnny");
  EXPECT_EQ(od_control.user_rip, 0);
}

/* Line rules that read one field from an odd line. */
TEST_F(OtherDropFileTest, LineRules) {
  // Each case patches a good fixture, reads it and runs its check on the result. The format comes
  // from nIndex and not from the file name, which is why sfmain.dat goes through the same reader
  // as sfdoors.dat.
  struct {
    const char *what;
    int nIndex;
    const char *name;
    Lines lines;
    std::function<void()> check;
  } cases[] = {
      {"CHAIN.TXT KB is a local session", kODDropIndexChainTxt, "chain.txt",
       [] {
         Lines l = ChainLines();
         // Text in place of a speed: the session counts as local, which the control block shows as
         // a speed of 0.
         l[19] = "KB";
         return l;
       }(),
       [] { EXPECT_EQ(od_control.remote_bps, 0u); }},
      {"CHAIN.TXT data bits without 8", kODDropIndexChainTxt, "chain.txt",
       [] {
         Lines l = ChainLines();
         // Eight data bits are recognised by an 8 at the start of the line or by ",8," inside it.
         // "8,N,1" and "N,8,1" fit, while "7,E,1" has neither and leaves the flag 0.
         l[29] = "7,E,1";
         return l;
       }(),
       [] { EXPECT_EQ(bUserEightBit, 0); }},
      {"CHAIN.TXT ,8, inside", kODDropIndexChainTxt, "chain.txt",
       [] {
         Lines l = ChainLines();
         l[29] = "N,8,1";
         return l;
       }(),
       [] { EXPECT_EQ(bUserEightBit, 1); }},
      {"SFDOORS.DAT call time is limited", kODDropIndexSFDoors, "sfdoors.dat",
       [] {
         Lines l = SFDoorsLines(false);
         // 99999 minutes would be 1666 hours and 39 minutes, too long for an hh:mm text, so the
         // value is held at 99:59.
         l[14] = "99999";
         return l;
       }(),
       [] { EXPECT_STREQ(od_control.user_call_time, "99:59"); }},
      {"SFDOORS.DAT flags take any case", kODDropIndexSFDoors, "sfdoors.dat",
       [] {
         Lines l = SFDoorsLines(false);
         l[9] = "false";
         l[16] = "true";
         return l;
       }(),
       [] {
         EXPECT_EQ(od_control.user_ansi, 0);
         EXPECT_EQ(od_control.sysop_next, 1);
       }},
      {"SFDOORS.DAT 33 lines: the rest read as empty", kODDropIndexSFDoors, "sfmain.dat",
       [] {
         Lines l = SFDoorsLines(false);
         // Index 32 is the first optional line. With the other six absent the file must still be
         // read, each missing value counting as empty: 0 for a flag or a number.
         l.push_back("c15");
         return l;
       }(),
       [] {
         EXPECT_EQ(od_control.user_wants_chat, 0);
         EXPECT_EQ(od_control.com_address, 0);
       }},
      {"CALLINFO.BBS colour and a port that is no COM port", kODDropIndexCallInfo, "callinfo.bbs",
       [] {
         Lines l = CallInfoLines();
         l[5] = "COLOR";
         l[28] = "LOCAL";
         return l;
       }(),
       [] {
         // A port name without a COM number gives 0 here, unlike port 0 of TRIBBS.SYS below, which
         // gives -1.
         EXPECT_EQ(od_control.user_ansi, 1);
         EXPECT_EQ(od_control.com_port, 0);
       }},
      {"TRIBBS.SYS speed 0 takes line 13", kODDropIndexTriBBS, "tribbs.sys",
       [] {
         Lines l = TriBBSLines();
         // With no speed at index 13 the reader falls back to index 12, the 13th line counted from
         // 1, which holds 38400.
         l[13] = "0";
         return l;
       }(),
       [] { EXPECT_EQ(od_control.remote_bps, 38400u); }},
      {"TRIBBS.SYS port 0 has no connect speed, no flow control", kODDropIndexTriBBS, "tribbs.sys",
       [] {
         Lines l = TriBBSLines();
         l[11] = "0";
         l[14] = "N";
         return l;
       }(),
       [] {
         // The usual step from the file's numbering to the control block's, 0 - 1 = -1. The
         // connect speed is then 0 although index 12 still says 38400.
         EXPECT_EQ(od_control.com_port, -1);
         EXPECT_EQ(od_control.connect_bps, 0u);
         EXPECT_EQ(od_control.com_flow, 2);
       }},
      {"TRIBBS.SYS short birth date", kODDropIndexTriBBS, "tribbs.sys",
       [] {
         Lines l = TriBBSLines();
         // The separators are set by position, the third character being one of them. "1/2" has
         // its 2 there, so it becomes "1/-", and the text must not grow to reach the place of the
         // second separator.
         l[9] = "1/2";
         return l;
       }(),
       [] { EXPECT_STREQ(od_control.user_birth_date, "1/-"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    od_control = tODControl{};
    // This flag lives outside od_control, so clearing the control block does not clear it. Without
    // this line an earlier case could leave a 1 behind for the "7,E,1" case.
    bUserEightBit = 0;
    ASSERT_EQ(ODDropReadAs(c.nIndex, Write(c.name, Join(c.lines)).c_str()), 1);
    c.check();
  }
}

/* A required line missing makes the whole file unreadable and leaves the control block alone. */
TEST_F(OtherDropFileTest, TruncatedFilesAreUnreadable) {
  struct {
    int nIndex;
    const char *name;
    Lines lines;
  } cases[] = {
      {kODDropIndexChainTxt, "chain.txt", ChainLines()},
      {kODDropIndexSFDoors, "sfdoors.dat", SFDoorsLines(false)},
      {kODDropIndexCallInfo, "callinfo.bbs", CallInfoLines()},
      {kODDropIndexTriBBS, "tribbs.sys", TriBBSLines()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines = c.lines;
    // Each fixture here ends with a line its format requires, so one line less is enough to make
    // it unreadable. SFDOORS.DAT is used in its 32-line form for that reason: the long form would
    // only lose an optional line.
    lines.pop_back();
    od_control = tODControl{};
    // A marker: if the reader stored values before finding the file too short, the name would no
    // longer be "Before".
    strcpy(od_control.user_name, "Before");
    EXPECT_EQ(ODDropReadAs(c.nIndex, Write(c.name, Join(lines)).c_str()), 0);
    EXPECT_STREQ(od_control.user_name, "Before");
    EXPECT_EQ(ODDropReadAs(c.nIndex, Write(c.name, "").c_str()), 0);
    /* The last line without its line feed still counts. */
    std::string text = Join(c.lines);
    // Takes off only the final line feed, so the line count stays the same.
    text.pop_back();
    EXPECT_EQ(ODDropReadAs(c.nIndex, Write(c.name, text).c_str()), 1);
  }
}

/* Read, change what a session changes, write back, compare the whole file. */
TEST_F(OtherDropFileTest, WriteBackIsTheFileWithTheNewValues) {
  struct {
    const char *what;
    int nIndex;
    const char *name;
    Lines lines;
    // Plays the part of the door, between the read and the write-back. A case with an empty change
    // expects its own lines back.
    std::function<void()> change;
    Lines expected;
  } cases[] = {
      {"CHAIN.TXT unchanged", kODDropIndexChainTxt, "chain.txt", ChainLines(), [] {}, ChainLines()},
      {"CHAIN.TXT new time", kODDropIndexChainTxt, "chain.txt", ChainLines(),
       [] { od_control.user_time_left = 7; },
       [] {
         Lines l = ChainLines();
         // 7 minutes * 60 = 420 seconds.
         l[15] = "    420.00";
         return l;
       }()},
      {"CHAIN.TXT local session, its lines as the BBS wrote them", kODDropIndexChainTxt, "chain.txt",
       [] {
         Lines l = ChainLines();
         l[19] = "KB";
         return l;
       }(),
       [] {},
       [] {
         Lines l = ChainLines();
         // The control block has speed 0 for this session. The line must go back as "KB" and not
         // as that number.
         l[19] = "KB";
         return l;
       }()},
      {"SFDOORS.DAT of 32 lines stays 32", kODDropIndexSFDoors, "sfdoors.dat", SFDoorsLines(false),
       [] {}, SFDoorsLines(false)},
      {"SFDOORS.DAT of 39 lines stays 39", kODDropIndexSFDoors, "sfdoors.dat", SFDoorsLines(true),
       [] {}, SFDoorsLines(true)},
      {"SFDOORS.DAT new time and flags", kODDropIndexSFDoors, "sffile.dat", SFDoorsLines(true),
       [] {
         od_control.user_time_left = 12;
         od_control.sysop_next = 1;
         od_control.user_rip = 1;
       },
       [] {
         Lines l = SFDoorsLines(true);
         // Three changes, three lines: the time at 6, SysOp next at 16 and RIP at 33. The other 36
         // lines must stay as they were.
         l[6] = "12";
         l[16] = "TRUE";
         l[33] = "TRUE";
         return l;
       }()},
      {"TRIBBS.SYS unchanged, birth date with slashes", kODDropIndexTriBBS, "tribbs.sys",
       TriBBSLines(), [] {}, TriBBSLines()},
      {"TRIBBS.SYS new time and SysOp next", kODDropIndexTriBBS, "tribbs.sys", TriBBSLines(),
       [] {
         od_control.user_time_left = 3;
         od_control.sysop_next = 1;
       },
       [] {
         Lines l = TriBBSLines();
         l[6] = "3";
         l[15] = "Y";
         return l;
       }()},
      {"short DOOR.SYS",
       kODDropIndexDoorSys,
       "door.sys",
       {"John Doe", "2", "9600", "30", "G"},
       [] { od_control.user_time_left = 29; },
       {"John Doe", "2", "9600", "29", "G"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    od_control = tODControl{};
    std::string path = Write(c.name, Join(c.lines));
    ASSERT_EQ(ODDropReadAs(c.nIndex, path.c_str()), 1);
    c.change();
    // Cleared so that the check after the write-back sees only an error which that call set.
    od_control.error_code = 0;
    ODInExWriteBackDropFile();
    EXPECT_EQ(od_control.error_code, 0);
    // Compares the complete text, so a lost, added or reordered line fails as well as a wrong
    // value.
    EXPECT_EQ(TestKitReadText(path), Join(c.expected));
  }
}

/* The older formats as BBSes write them: upper case, long names, lines the kit does not know. */
TEST_F(OtherDropFileTest, OlderFormatsGoBackAsTheBBSWroteThemButForTheTime) {
  // These names are in capitals or longer than the kit's own form, so writing them from the
  // control block would alter them. The pair at the end of each case is a zero-based line index
  // and the text expected there: 420.00 seconds in CHAIN.TXT and 7 in the other two are the same
  // seven minutes.
  const tWriteBackCase cases[] = {
      {"CHAIN.TXT with an alias and lines after line 30", kODDropIndexChainTxt, "CHAIN.TXT",
       [] {
         Lines l = ChainLines();
         l[1] = "THE CALLER KNOWN AS JOHNNY BE GOOD";
         l[2] = "JOHN QUINCY PUBLIC OF SPRINGFIELD ILLINOIS";
         l[22] = "SECRET";
         // Lines past the 30 of the format, which the write-back must keep at the end of the file.
         l.insert(l.end(), {"EXTRA LINE 31", "EXTRA LINE 32"});
         return l;
       }(),
       {{15, "    420.00"}}},
      {"SFDOORS.DAT in upper case", kODDropIndexSFDoors, "SFDOORS.DAT",
       [] {
         Lines l = SFDoorsLines(true);
         l[1] = "JOHN Q PUBLIC";
         l[2] = "SECRET";
         l[31] = "SPRINGFIELD, ILLINOIS, UNITED STATES";
         return l;
       }(),
       {{6, "7"}}},
      {"TRIBBS.SYS in upper case", kODDropIndexTriBBS, "TRIBBS.SYS",
       [] {
         Lines l = TriBBSLines();
         l[1] = "JOHN Q PUBLIC";
         l[2] = "SECRET";
         l[16] = "MY FINE BBS";
         l[17] = "THE SYSOP PERSON";
         l[18] = "JOHNNY";
         return l;
       }(),
       {{6, "7"}}},
  };
  for (const tWriteBackCase &c : cases) ExpectOnlyTheTimeLinesChange(c);
}

TEST_F(OtherDropFileTest, CallInfoIsNotWrittenBack) {
  std::string text = Join(CallInfoLines());
  std::string path = Write("callinfo.bbs", text);
  ASSERT_EQ(ODDropReadAs(kODDropIndexCallInfo, path.c_str()), 1);
  // Differs from the 45 in the file, so a write-back would show in the comparison.
  od_control.user_time_left = 1;
  ODInExWriteBackDropFile();
  EXPECT_EQ(TestKitReadText(path), text);
}

/* ---- whole sessions, one child process each ---- */

const char kChildEnv[] = "HOLLOX_DROPFILE_CHILD";

// One session to run in a child. The role is the key FindCase looks up, and userId is the expected
// number and name with a colon between them; the number is empty for a format that has none, as in
// ":John Doe".
struct SessionCase {
  const char *role, *file;
  Lines lines;
  uint8_t kind;
  const char *userId;
};

// Declared ahead because RunSessionChild uses it, while the table it searches is defined further
// down.
const SessionCase *FindCase(const std::string &role);

/*
** Starts the session from the case's file, checks what od_init made of it, exits with no_exit so
** the file is written back, and copies the written file into the parent's directory.
*/
int RunSessionChild(const char *value) {
  // The value is the parent's directory, a bar and the role. The first bar splits it, so the
  // directory name must not contain one. Each failure returns a number of its own, 2 to 8, which
  // tells the parent's test output which step went wrong.
  std::string text = value;
  size_t bar = text.find('|');
  if (bar == std::string::npos) return 2;
  std::string parent = text.substr(0, bar), role = text.substr(bar + 1);
  // Lets od_exit return to its caller, so that the written file can still be copied after the
  // session has ended.
  od_control.no_exit = 1;
  // The level a failed start ends with. 42 is none of this function's own return values, so the
  // parent can tell the two apart.
  od_control.errorlevel_table[0] = 42;
  // The digits after "exitinfo-", which is nine characters long, are the size of the EXITINFO.BBS
  // to make: "exitinfo-451" gives 451 bytes of value 1. The role door.sys-alone makes none.
  if (role.rfind("exitinfo-", 0) == 0 || role == "door.sys-alone") {
    std::string dir = TestKitTempDir();
    if (role != "door.sys-alone")
      TestKitWriteFile((fs::path(dir) / "exitinfo.bbs").string(), std::string(std::stoul(role.substr(9)), '\1'));
    TestKitWriteFile((fs::path(dir) / "door.sys").string(), "JOHN DOE\n0\n0\n30\nGR\n");
    strcpy(od_control.drop_file_path, dir.c_str());
    od_control.force_local = 0;
    od_init();
    // Reached only when the start succeeded, as a failed one ends the process inside od_init. 3
    // means that a file other than the short DOOR.SYS was used.
    return od_control.drop_file_kind == kODDropKindDoorSysShort ? 0 : 3;
  }
  const SessionCase *pCase = FindCase(role);
  if (pCase == nullptr) return 4;
  std::string dir;
  if (!TestKitStartSocketSessionFrom(pCase->file, Join(pCase->lines), &dir)) return 5;
  if (od_control.drop_file_kind != pCase->kind) return 6;
  if (strcmp(od_get_user_id(), pCase->userId) != 0) return 7;
  // Ends the session and writes the drop file back, so the copy has to come after it. The copy is
  // needed because the session's own directory goes away with the child.
  od_exit(0, 0);
  std::error_code ec;
  fs::copy_file(fs::path(dir) / pCase->file, fs::path(parent) / "written", ec);
  return ec ? 8 : 0;
}

// The lines serve twice: the child starts its session from them, and the parent expects the same
// text back. A new role must not begin with "exitinfo-", which RunSessionChild handles before it
// looks here.
const SessionCase aSessionCases[] = {
    {"chain", "chain.txt", ChainLines(), kODDropKindChainTxt, "17:John Q Public"},
    {"sfdoors", "sfdoors.dat", SFDoorsLines(true), kODDropKindSFDoors, "17:John Q Public"},
    {"callinfo", "callinfo.bbs", CallInfoLines(), kODDropKindCallInfo, ":John Q Public"},
    {"tribbs", "tribbs.sys", TriBBSLines(), kODDropKindTriBBS, "17:John Q Public"},
    /* Port 0 reads no connect speed, and start-up fills one in: not a change of the door's. */
    {"tribbs-port0", "tribbs.sys",
     [] {
       Lines l = TriBBSLines();
       l[11] = "0";
       return l;
     }(),
     kODDropKindTriBBS, "17:John Q Public"},
    {"doorsys-short",
     "door.sys",
     {"John Doe", "1", "38400", "30", "G"},
     kODDropKindDoorSysShort,
     ":John Doe"},
};

const SessionCase *FindCase(const std::string &role) {
  for (const SessionCase &c : aSessionCases)
    if (role == c.role) return &c;
  // An unknown role, which the child reports as exit code 4.
  return nullptr;
}

/* After the cases, which a child needs constructed before it runs. */
[[maybe_unused]] const int nChild = ChildProcDispatch(kChildEnv, RunSessionChild);

TEST(OtherDropFileSession, EachFormatStartsASessionAndIsWrittenBackAtExit) {
  for (const SessionCase &c : aSessionCases) {
    SCOPED_TRACE(c.role);
    std::string dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    tChildProc child{};
    // Runs this same program again with the variable set; nChild then hands the value to
    // RunSessionChild.
    ASSERT_EQ(ChildProcStartSelf(kChildEnv, (dir + "|" + c.role).c_str(), &child), 1);
    EXPECT_EQ(ChildProcWait(&child, 240000), 0);
    /* A visit of a few seconds keeps every minute, so the file goes back as it came. */
    EXPECT_EQ(TestKitReadText((fs::path(dir) / "written").string()), Join(c.lines));
  }
}

/*
** An EXITINFO.BBS too small to hold a record must not keep a DOOR.SYS beside it from being used. One
** that holds a record is found first, and without its dorinfo1.def it is no drop file at all: the
** start fails with the start-up error level (42 here) rather than fall back to the DOOR.SYS.
*/
TEST(OtherDropFileSession, AnExitInfoBesideADoorSysLeavesTheDoorSysInUse) {
  // The first case is the control: without an EXITINFO.BBS the DOOR.SYS must be usable by itself,
  // or the other two results would prove nothing.
  struct {
    const char *role;
    int exitCode;
  } cases[] = {{"door.sys-alone", 0}, {"exitinfo-451", 0}, {"exitinfo-2363", 42}};
  for (const auto &c : cases) {
    std::string dir = TestKitTempDir();
    tChildProc child{};
    ASSERT_EQ(ChildProcStartSelf(kChildEnv, (dir + "|" + c.role).c_str(), &child), 1);
    EXPECT_EQ(ChildProcWait(&child, 240000), c.exitCode) << c.role;
  }
}

} // namespace
