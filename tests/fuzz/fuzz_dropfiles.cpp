/*
** Fuzzes the drop-file readers with arbitrary files.
**
** The first input byte chooses the format (DOOR32.SYS, DORINFO1.DEF, DOOR.SYS, BBSDEV.DRP,
** CHAIN.TXT, SFDOORS.DAT, CALLINFO.BBS, TRIBBS.SYS, a node-reservation slot record, or EXITINFO.BBS
** beside a fixed dorinfo1.def); the rest is written to a file of that name and read the way session
** start reads it. Checked, besides the sanitizers' own checks:
**   - every text field of the control block stays terminated within its size;
**   - carried lines never exceed 79 characters;
**   - a file of a kind that is written back is written back, and the written file reads again as
**     the same kind with the same numbers and name, so the write-back never shifts or merges lines;
**     the same holds when every line is rewritten from the control block;
**   - an accepted BBSDEV.DRP gives an identity that is one of its lines;
**   - a valid reservation slot encodes back to bytes that decode to the same record;
**   - an EXITINFO.BBS record written back after a visit that changed every field the kit writes
**     keeps its size and every byte past its layout, and reads again with the new values.
*/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "ODDrop.h"
#include "ODInEx.h"
#include "ODRsv.h"
#include "doorkit.h"

namespace fs = std::filesystem;

static void Check(bool bHolds) {
  if (!bHolds) abort();
}

static std::string sDir;

static void RemoveDir(void) {
  std::error_code ec;
  fs::remove_all(sDir, ec);
}

static const std::string &WorkDir(void) {
  if (sDir.empty()) {
    std::random_device device;
    sDir = (fs::temp_directory_path() / ("fuzz-dropfiles-" + std::to_string(device()))).string();
    fs::create_directories(sDir);
    atexit(RemoveDir);
  }
  return sDir;
}

static std::string WriteInput(const char *pszName, const uint8_t *pbtData, size_t nSize) {
  std::string path = (fs::path(WorkDir()) / pszName).string();
  FILE *pFile = fopen(path.c_str(), "wb");
  Check(pFile != nullptr);
  if (nSize > 0) Check(fwrite(pbtData, 1, nSize, pFile) == nSize);
  Check(fclose(pFile) == 0);
  return path;
}

template <size_t N> static void CheckTerminated(const char (&szField)[N]) {
  Check(memchr(szField, '\0', N) != nullptr);
}

static void CheckControlBlock(void) {
  CheckTerminated(od_control.system_name);
  CheckTerminated(od_control.sysop_name);
  CheckTerminated(od_control.user_name);
  CheckTerminated(od_control.user_alias);
  CheckTerminated(od_control.user_location);
  CheckTerminated(od_control.user_home_phone);
  CheckTerminated(od_control.user_data_phone);
  CheckTerminated(od_control.user_password);
  CheckTerminated(od_control.user_last_call_date);
  CheckTerminated(od_control.user_birth_date);
  CheckTerminated(od_control.user_expiry_date);
  CheckTerminated(od_control.user_call_time);
  CheckTerminated(od_control.user_last_call_time);
  CheckTerminated(od_control.event_time);
  CheckTerminated(od_control.user_comment);
  CheckTerminated(od_control.user_callsign);
  CheckTerminated(od_control.system_last_caller);
  for (char *pszLine : apszDropFileInfo) Check(strnlen(pszLine, kODDropCarriedSize) <= kODDropCarriedMax);
}

/*
** Writes the file back and reads the result again as list entry nIndex. The older formats write
** back their port and speed lines as they read them, so those must come back too. With
** bRewriteAll every line whose field is not empty or zero is rewritten, as if the door had changed
** them all.
*/
static void CheckRoundTrip(int nIndex, const std::string &path, int bRewriteAll) {
  tODControl Before = od_control;
  if (bRewriteAll) ODDropFileRecord.AsRead = tODControl{};
  od_control.error_code = 0;
  ODInExWriteBackDropFile();
  Check(od_control.error_code == 0);
  od_control = tODControl{};
  Check(ODDropReadAs(nIndex, path.c_str()) == 1);
  CheckControlBlock();
  Check(od_control.drop_file_kind == Before.drop_file_kind);
  Check(od_control.user_time_left == Before.user_time_left);
  if (Before.drop_file_kind == kODDropKindDoorSysShort) return;
  Check(od_control.user_security == Before.user_security);
  Check(od_control.user_number == Before.user_number);
  if (nIndex == kODDropIndexDoorSys) {
    Check(od_control.node_number == Before.node_number);
    Check(od_control.user_screen_rows == Before.user_screen_rows);
    return;
  }
  Check(od_control.remote_bps == Before.remote_bps);
  Check(od_control.com_port == Before.com_port);
  Check(strcmp(od_control.user_name, Before.user_name) == 0);
  if (Before.drop_file_kind != kODDropKindChainTxt) Check(od_control.node_number == Before.node_number);
}

/* A valid slot record survives encoding unchanged. */
static void CheckReserveSlot(const uint8_t *pbtData, size_t nSize) {
  uint8_t abtBytes[kODReserveBlock - 1] = {};
  memcpy(abtBytes, pbtData, nSize < sizeof abtBytes ? nSize : sizeof abtBytes);
  tODReserveSlot Slot, Again;
  ODReserveDecodeSlot(abtBytes, &Slot);
  Check(memchr(Slot.szName, '\0', sizeof Slot.szName) != nullptr);
  if (!ODReserveSlotValid(&Slot)) return;
  uint8_t abtEncoded[kODReserveBlock - 1];
  ODReserveEncodeSlot(&Slot, abtEncoded);
  ODReserveDecodeSlot(abtEncoded, &Again);
  Check(Slot.btMarker == Again.btMarker && Slot.btKind == Again.btKind && Slot.wNode == Again.wNode &&
        Slot.btState == Again.btState && Slot.btNameLength == Again.btNameLength &&
        strcmp(Slot.szName, Again.szName) == 0 && Slot.dwTicketLow == Again.dwTicketLow &&
        Slot.dwTicketHigh == Again.dwTicketHigh && Slot.dwProcessId == Again.dwProcessId &&
        Slot.dwWriteTime == Again.dwWriteTime);
}

/* The bytes of the layout a record of nSize bytes is read by; the write-back never goes past them. */
static size_t ExitInfoLayoutEnd(size_t nSize) {
  if (nSize <= 476) return nSize;
  if (nSize < 1493) return nSize < 903 ? nSize : 903;
  return nSize < 2363 ? 1493 : 2363;
}

/* A visit that changes everything the write-back may write, hanging up. */
static void CheckExitInfoRoundTrip(const std::string &path, const uint8_t *pbtData, size_t nSize) {
  tODControl Before = od_control;
  nODDropMinutesUsed = -7;
  od_control.user_security = (uint16_t)(Before.user_security + 1);
  od_control.user_time_limit = (uint16_t)(Before.user_time_limit ^ 0x5A5A);
  od_control.user_wants_chat = !Before.user_wants_chat;
  od_control.sysop_next = !Before.sysop_next;
  od_control.user_rip = !Before.user_rip;
  od_control.user_ansi = !Before.user_ansi;
  od_control.error_code = 0;
  ODDropExitInfoWriteBack(1);
  Check(od_control.error_code == 0);
  std::error_code ec;
  Check(fs::file_size(path, ec) == nSize && !ec);
  size_t nEnd = ExitInfoLayoutEnd(nSize);
  FILE *pFile = fopen(path.c_str(), "rb");
  Check(pFile != nullptr);
  std::string Written(nSize, '\0');
  Check(nSize == 0 || fread(&Written[0], 1, nSize, pFile) == nSize);
  fclose(pFile);
  Check(memcmp(Written.data() + nEnd, pbtData + nEnd, nSize - nEnd) == 0);
  uint16_t nTimeLimit = od_control.user_time_limit;
  od_control = tODControl{};
  Check(ODDropReadAs(kODDropIndexExitInfo, path.c_str()) == 1);
  CheckControlBlock();
  Check(od_control.drop_file_kind == Before.drop_file_kind && od_control.drop_file_extended);
  Check(nODDropMinutesUsed == -7);
  Check(od_control.user_time_limit == nTimeLimit);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  if (nSize == 0) return 0;
  static int bReady = 0;
  if (!bReady) {
    Check(ODDropCarriedAlloc() == 1);
    bReady = 1;
  }
  od_control = tODControl{};
  bUserEightBit = 0;
  bODTelnetSocket = 0;
  int nFormat = pbtData[0] % 10;
  ++pbtData, --nSize;

  if (nFormat == 3) {
    std::string path = WriteInput("bbsdev.drp", pbtData, nSize);
    if (ODInitReadBBSDevDropFile(path.c_str())) {
      CheckControlBlock();
      const char *pszIdentity = od_get_user_id();
      Check(pszIdentity != nullptr && pszIdentity[0] != '\0');
      Check(std::string(reinterpret_cast<const char *>(pbtData), nSize).find(pszIdentity) != std::string::npos);
      ODInitBBSDevFree();
    }
    return 0;
  }
  if (nFormat == 8) {
    CheckReserveSlot(pbtData, nSize);
    return 0;
  }
  if (nFormat == 9) {
    static const char szDorInfo[] = "BBS\nJOE\nSYSOP\nCOM1\n38400\n0\nJOHN\nDOE\nHERE\n1\n10\n30\n";
    WriteInput("dorinfo1.def", reinterpret_cast<const uint8_t *>(szDorInfo), sizeof szDorInfo - 1);
    std::string path = WriteInput("exitinfo.bbs", pbtData, nSize);
    if (!ODDropReadAs(kODDropIndexExitInfo, path.c_str())) {
      Check(nSize < kODExitInfoMinSize);
      return 0;
    }
    CheckControlBlock();
    CheckExitInfoRoundTrip(path, pbtData, nSize);
    return 0;
  }

  /* Entry 3 is BBSDEV.DRP, handled above. */
  static const struct {
    int nIndex;
    const char *pszName;
    int bWrittenBack;
  } aFormats[] = {{kODDropIndexDoor32, "door32.sys", 0},  {kODDropIndexDorInfo, "dorinfo1.def", 0},
                  {kODDropIndexDoorSys, "door.sys", 1},   {-1, "", 0},
                  {kODDropIndexChainTxt, "chain.txt", 1}, {kODDropIndexSFDoors, "sfdoors.dat", 1},
                  {kODDropIndexCallInfo, "callinfo.bbs", 0}, {kODDropIndexTriBBS, "tribbs.sys", 1}};
  std::string path = WriteInput(aFormats[nFormat].pszName, pbtData, nSize);
  if (!ODDropReadAs(aFormats[nFormat].nIndex, path.c_str())) return 0;
  CheckControlBlock();
  if (aFormats[nFormat].bWrittenBack) {
    CheckRoundTrip(aFormats[nFormat].nIndex, path, 0);
    CheckRoundTrip(aFormats[nFormat].nIndex, path, 1);
  }
  return 0;
}
