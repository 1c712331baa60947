/*
** EXITINFO.BBS: records of each RemoteAccess and QuickBBS layout built byte by byte, read into the
** control block with the dorinfo1.def beside them, and rewritten at exit: only the bytes of the
** fields the door changed may differ afterwards. Then the rules that make a record count (its size,
** its DORINFO file), the search, the write-back failures, and a whole session from an RA 2.x and a
** QuickBBS record, each in a child process of its own.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "ODDrop.h"
#include "ODInEx.h"
#include "ODSync.h"
#include "childproc.h"
#include "doorkit.h"
#include "dropfixture.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

typedef std::string Bytes;

/* Every byte set to a pattern, so string padding and spare areas are not zero and a stray write shows. */
Bytes Filler(size_t nSize) {
  Bytes bytes(nSize, '\0');
  for (size_t i = 0; i < nSize; ++i) bytes[i] = (char)(0xA5 ^ (i * 31));
  return bytes;
}

void PutByte(Bytes &bytes, int at, uint8_t value) {
  if (at >= 0) bytes[(size_t)at] = (char)value;
}
void PutWord(Bytes &bytes, int at, uint16_t value) {
  PutByte(bytes, at, (uint8_t)value);
  PutByte(bytes, at + 1, (uint8_t)(value >> 8));
}
void PutLong(Bytes &bytes, int at, uint32_t value) {
  PutWord(bytes, at, (uint16_t)value);
  PutWord(bytes, at + 2, (uint16_t)(value >> 16));
}
/* The length byte and the characters; the padding after them stays as it was. */
void PutString(Bytes &bytes, int at, const std::string &text) {
  PutByte(bytes, at, (uint8_t)text.size());
  bytes.replace((size_t)at + 1, text.size(), text);
}

/* Where a layout keeps the fields the kit uses; -1 where it has none. */
struct tLayout {
  int name, alias, lastCaller, attribute, avatar, security, elapsed, rows, rowsCopy, timeLimit, userRecord,
      wantChat, sysopNext, rip, hangUp;
};

const tLayout kBasic = {241, -1, 6, 360, 392, 373, 387, 389, -1, 435, 445, 475, -1, -1, -1};
const tLayout kExtended = {241, 929, 6, 360, 392, 373, 387, 389, -1, 435, 445, 475, 1183, -1, -1};
const tLayout kQuick275 = {241, -1, 6, 360, -1, 373, 387, 389, -1, 435, 445, 453, -1, -1, -1};
const tLayout kQuickShortStack = {241, -1, 6, 360, -1, 373, 387, 389, 639, 435, 445, 453, -1, -1, 691};
const tLayout kQuick290 = {241, -1, 6, 360, -1, 373, 387, 389, 648, 435, 445, 453, -1, 703, 700};
const tLayout kRA2 = {241, 507, 6, 675, 676, 691, 721, 723, -1, 1293, 1299, 1317, 1972, 2276, -1};

struct tRecordCase {
  const char *pszWhat;
  size_t nSize;
  const tLayout *pLayout;
  uint8_t nKind;
  std::function<void(Bytes &)> version; /* the fields this version has and the others lack */
};

const std::vector<tRecordCase> &RecordCases(void) {
  static const std::vector<tRecordCase> cases = {
      {"RA 1.x basic record", 476, &kBasic, kODDropKindExitInfoBasic, nullptr},
      {"basic record cut after 452 bytes", 452, &kBasic, kODDropKindExitInfoBasic, nullptr},
      {"RA 1.x basic and extended record", 1493, &kExtended, kODDropKindExitInfoExtended,
       [](Bytes &b) { PutString(b, 965, "A comment"); }},
      {"QuickBBS 2.75", 644, &kQuick275, kODDropKindExitInfoQuick, [](Bytes &b) { PutString(b, 635, "MAIN"); }},
      {"QuickBBS by an older Synchronet, 693 bytes", 693, &kQuickShortStack, kODDropKindExitInfoQuick,
       [](Bytes &b) { PutString(b, 626, "MAIN"); }},
      {"QuickBBS 2.8x/2.9x", 903, &kQuick290, kODDropKindExitInfoQuick,
       [](Bytes &b) {
         PutString(b, 42, "Last Alias");
         PutByte(b, 702, 1); /* CurrentLanguage, just before RIP_Active */
       }},
      {"RA 2.0x", 2363, &kRA2, kODDropKindExitInfoRA2, nullptr},
      {"RA 2.50", 2363, &kRA2, kODDropKindExitInfoRA2,
       [](Bytes &b) {
         PutString(b, 42, "Last Alias");
         PutString(b, 1210, "SECRET");
         PutByte(b, 2277, 2);
       }},
      {"RA 2.62, with bytes after the record", 2400, &kRA2, kODDropKindExitInfoRA2,
       [](Bytes &b) {
         PutString(b, 42, "Last Alias");
         for (int at : {1226, 1229, 1232, 1235, 2278, 2281}) PutString(b, at, "19");
       }},
  };
  return cases;
}

/* The record a BBS writes for John Q Public: ANSI, AVATAR, RIP, 12 minutes used today of 90. */
Bytes BuildRecord(const tRecordCase &c) {
  const tLayout &l = *c.pLayout;
  Bytes b = Filler(c.nSize);
  PutWord(b, 0, 38400);
  PutLong(b, 2, 123456);
  PutString(b, l.lastCaller, "Last Caller");
  PutString(b, l.name, "John Q Public");
  PutString(b, 277, "Springfield");
  PutByte(b, l.attribute, 0x0A); /* clear screen, ANSI */
  if (l.avatar >= 0) PutByte(b, l.avatar, (uint8_t)(b[(size_t)l.avatar] | 0x02));
  PutWord(b, l.security, 50);
  PutWord(b, l.elapsed, 12);
  PutWord(b, l.rows, 25);
  PutWord(b, l.rowsCopy, 25);
  PutWord(b, l.timeLimit, 90);
  PutWord(b, l.userRecord, 17);
  if (l.wantChat >= 0 && (size_t)l.wantChat < c.nSize) PutByte(b, l.wantChat, 0);
  PutByte(b, l.sysopNext, 0);
  PutByte(b, l.rip, 1);
  PutByte(b, l.hangUp, 0);
  if (l.alias >= 0) PutString(b, l.alias, "Johnny");
  if (c.version) c.version(b);
  return b;
}

/* The DORINFO file beside the record; its name, security and minutes win over the record's. */
std::string DorInfoText(void) {
  return "TEST BBS\nJOE\nSYSOP\nCOM1\n38400\n0\nJOHN\nPUBLIC\nSHELBYVILLE\n1\n60\n45\n";
}

class ExitInfoTest : public DropFileFixture {
protected:
  /* Writes the record and its DORINFO file and reads them as the session start does. */
  int ReadRecord(const Bytes &record, const char *pszDorInfoName = "dorinfo1.def") {
    recordPath = Write("exitinfo.bbs", record);
    if (pszDorInfoName != nullptr) Write(pszDorInfoName, DorInfoText());
    return ODDropReadAs(kODDropIndexExitInfo, recordPath.c_str());
  }
  std::string recordPath;
};

TEST_F(ExitInfoTest, EachLayoutIsReadAndOnlyTheChangedFieldsAreRewritten) {
  for (const tRecordCase &c : RecordCases()) {
    SCOPED_TRACE(c.pszWhat);
    const tLayout &l = *c.pLayout;
    bool bHasWantChat = (size_t)l.wantChat < c.nSize;
    od_control = tODControl{};
    const Bytes record = BuildRecord(c);
    ASSERT_EQ(ReadRecord(record), 1);
    EXPECT_EQ(od_control.drop_file_kind, c.nKind);
    EXPECT_EQ(od_control.drop_file_extended, 1);
    EXPECT_STREQ(od_control.user_name, "John Public"); /* DORINFO's */
    EXPECT_EQ(od_control.user_security, 60);
    EXPECT_EQ(od_control.user_time_left, 45);
    EXPECT_STREQ(od_control.user_location, "Shelbyville");
    EXPECT_STREQ(od_control.system_last_caller, "Last Caller"); /* the record's own */
    EXPECT_EQ(od_control.system_calls, 123456);
    EXPECT_EQ(nODDropMinutesUsed, 12);
    EXPECT_EQ(od_control.user_time_limit, 90);
    EXPECT_EQ(od_control.user_number, 17);
    EXPECT_EQ(od_control.user_screen_rows, 25);
    EXPECT_EQ(od_control.user_attribute, 0x0A);
    EXPECT_EQ(od_control.user_avatar, l.avatar >= 0 ? 1 : 0);
    EXPECT_EQ(od_control.user_rip, l.rip >= 0 ? 1 : 0);
    EXPECT_STREQ(od_control.user_alias, l.alias >= 0 ? "Johnny" : "");

    /* A visit that changes nothing leaves every byte as the BBS wrote it. */
    bODPendingExitTermCall = 0;
    od_control.error_code = 0;
    ODInExWriteBackDropFile();
    EXPECT_EQ(od_control.error_code, 0);
    EXPECT_EQ(TestKitReadFile(recordPath), record);

    /* A visit that hangs up and changes what a door can change. */
    nODDropMinutesUsed = 33;
    od_control.user_security = 70;
    od_control.user_screen_rows = 40;
    od_control.user_ansi = 0;
    od_control.user_wants_chat = 1;
    od_control.sysop_next = 1;
    od_control.user_rip = 0;
    od_control.user_name[0] = 'X'; /* text of the record is never rewritten */
    bODPendingExitTermCall = 1;
    ODInExWriteBackDropFile();
    EXPECT_EQ(od_control.error_code, 0);
    Bytes expected = record;
    PutWord(expected, l.elapsed, 33);
    PutWord(expected, l.security, 70);
    PutWord(expected, l.rows, 40);
    PutWord(expected, l.rowsCopy, 40);
    PutByte(expected, l.attribute, 0x02);
    if (bHasWantChat) PutByte(expected, l.wantChat, 1);
    PutByte(expected, l.sysopNext, 1);
    PutByte(expected, l.rip, 0);
    PutByte(expected, l.hangUp, 1);
    EXPECT_EQ(TestKitReadFile(recordPath), expected);
  }
}

TEST_F(ExitInfoTest, ARecordCountsOnlyWithItsSizeAndItsDorInfoFile) {
  struct {
    const char *pszWhat;
    size_t nSize;
    const char *pszDorInfo; /* null: none */
    std::string dorInfoText;
    int bRead;
  } cases[] = {
      {"451 bytes", 451, "dorinfo1.def", DorInfoText(), 0},
      {"no dorinfo1.def", 2363, nullptr, "", 0},
      {"another node's DORINFO file", 2363, "dorinfo2.def", DorInfoText(), 0},
      {"a dorinfo1.def lacking its last line", 2363, "dorinfo1.def", "A\nB\nC\nCOM1\n1\n0\nD\nE\nF\n1\n10\n", 0},
      {"DORINFO1.DEF in capitals", 2363, "DORINFO1.DEF", DorInfoText(), 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszWhat);
    std::string sub = (fs::path(dir) / std::to_string(&c - cases)).string();
    fs::create_directory(sub);
    od_control = tODControl{};
    strcpy(od_control.user_name, "Before");
    std::string path = (fs::path(sub) / "exitinfo.bbs").string();
    ASSERT_EQ(TestKitWriteFile(path, Filler(c.nSize)), 1);
    if (c.pszDorInfo != nullptr) {
      ASSERT_EQ(TestKitWriteFile((fs::path(sub) / c.pszDorInfo).string(), c.dorInfoText), 1);
    }
    EXPECT_EQ(ODDropReadAs(kODDropIndexExitInfo, path.c_str()), c.bRead);
    /* An unusable record leaves nothing behind. */
    if (!c.bRead) {
      EXPECT_STREQ(od_control.user_name, "Before");
      EXPECT_EQ(od_control.drop_file_extended, 0);
    }
  }
}

TEST_F(ExitInfoTest, TheSearchPassesOverARecordTooSmallToHoldOne) {
  struct {
    size_t nSize;
    int nWinner;
  } cases[] = {{451, kODDropIndexDoorSys}, {452, kODDropIndexExitInfo}, {2363, kODDropIndexExitInfo}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nSize);
    std::string sub = (fs::path(dir) / std::to_string(c.nSize)).string();
    fs::create_directory(sub);
    ASSERT_EQ(TestKitWriteFile((fs::path(sub) / "EXITINFO.BBS").string(), Filler(c.nSize)), 1);
    ASSERT_EQ(TestKitWriteFile((fs::path(sub) / "door.sys").string(), "JOHN DOE\n0\n0\n30\nGR\n"), 1);
    int nIndex = -1;
    char szPath[kODDropPathSize] = "";
    ASSERT_EQ(ODSearchInDir(sub.c_str(), 1, &nIndex, szPath, sizeof szPath), 1);
    EXPECT_EQ(nIndex, c.nWinner);
  }
}

TEST_F(ExitInfoTest, AWriteBackThatCannotOpenTheRecordSetsError4) {
  ASSERT_EQ(ReadRecord(BuildRecord(RecordCases()[0])), 1);
  fs::remove_all(dir);
  od_control.error_code = 0;
  ODDropExitInfoWriteBack(0);
  EXPECT_EQ(od_control.error_code, ERR_FILEOPEN);
  EXPECT_FALSE(fs::exists(recordPath)); /* "r+b" never creates one */
}

#ifndef _WIN32
/* A device that takes no bytes: the changed field cannot be written. */
TEST_F(ExitInfoTest, AWriteBackThatCannotWriteSetsError8) {
  ASSERT_EQ(ReadRecord(BuildRecord(RecordCases()[0])), 1);
  strcpy(ODDropFileRecord.szPath, "/dev/full");
  nODDropMinutesUsed = 99;
  od_control.error_code = 0;
  ODDropExitInfoWriteBack(0);
  EXPECT_EQ(od_control.error_code, ERR_GENERALFAILURE);
}
#endif

/* ---- whole sessions, one child process each ---- */

const char kChildEnv[] = "HOLLOX_EXITINFO_CHILD";

const tRecordCase *SessionCase(const std::string &role) {
  for (const tRecordCase &c : RecordCases())
    if (role == c.pszWhat) return &c;
  return nullptr;
}

/*
** Starts the session from the case's record and dorinfo1.def, takes ten minutes off the caller,
** exits (no_exit, so the child lives to copy the written record into the parent's directory).
*/
int RunSessionChild(const char *value) {
  std::string text = value;
  size_t bar = text.find('|');
  if (bar == std::string::npos) return 2;
  const tRecordCase *pCase = SessionCase(text.substr(bar + 1));
  if (pCase == nullptr) return 3;
  od_control.no_exit = 1;
  std::string dir;
  if (!TestKitStartSocketSessionFromFiles({{"EXITINFO.BBS", BuildRecord(*pCase)}, {"DORINFO1.DEF", DorInfoText()}},
                                          &dir))
    return 4;
  if (od_control.drop_file_kind != pCase->nKind || !od_control.drop_file_extended) return 5;
  if (strcmp(od_get_user_id(), "17:John Public") != 0) return 6;
  od_control.user_time_left = (int16_t)(od_control.user_time_left - 10);
  od_exit(0, 0);
  if (od_control.error_code != ERR_NONE) return 7;
  std::error_code ec;
  fs::copy_file(fs::path(dir) / "EXITINFO.BBS", fs::path(text.substr(0, bar)) / "written", ec);
  return ec ? 8 : 0;
}

[[maybe_unused]] const int nChild = ChildProcDispatch(kChildEnv, RunSessionChild);

TEST(ExitInfoSession, TheMinutesTheDoorTookReachTheRecordAndNothingElseChanges) {
  for (const char *pszRole : {"RA 2.62, with bytes after the record", "QuickBBS 2.8x/2.9x"}) {
    SCOPED_TRACE(pszRole);
    std::string dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    tChildProc child{};
    ASSERT_EQ(ChildProcStartSelf(kChildEnv, (dir + "|" + pszRole).c_str(), &child), 1);
    EXPECT_EQ(ChildProcWait(&child, 240000), 0);
    const tRecordCase &c = *SessionCase(pszRole);
    /* 12 minutes used before, and the ten the door took; the visit itself lasts seconds. */
    Bytes expected = BuildRecord(c);
    PutWord(expected, c.pLayout->elapsed, 22);
    EXPECT_EQ(TestKitReadFile((fs::path(dir) / "written").string()), expected);
  }
}

} // namespace
