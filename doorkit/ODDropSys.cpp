/*
** ODDropSys.cpp - DOOR32.SYS, DORINFOn.DEF and DOOR.SYS, each described once by the table of its
** lines that the reader and the write-back both walk.
*/
#include <cstring>

#include "ODCom.h"
#include "ODDropTable.h"
#include "ODFormat.h"
#include "ODUtil.h"

/* ---- DOOR32.SYS ---- */

enum { kDoor32CommType, kDoor32Speed, kDoor32Emulation };

/* Line 10: every emulation but 0 is at least ANSI. */
static void ODDoor32Emulation(tODControl *pControl, int64_t nEmulation) {
  pControl->user_ansi = nEmulation != 0;
  if (nEmulation == 2) pControl->user_avatar = 1;
  if (nEmulation == 3) pControl->user_rip = 1;
}

static int ODDoor32Read(int nArg, const tODDropLine *pLine, tODControl *pControl, tODDropFacts *pFacts) {
  int64_t nNumber = ODDropNumber(pLine->szText);
  switch (nArg) {
  case kDoor32CommType:
    if (nNumber == 0) {
      pControl->force_local = 1;
      pFacts->bLocalCommType = 1;
    }
    if (nNumber == 2) {
      pControl->com_use_socket = 1;
      pFacts->bTelnet = 1;
    }
    break;
  case kDoor32Speed:
    ODDropCarry(0, pLine);
    pControl->remote_bps = pControl->com_port != -1 ? ODDropUnsigned(pLine) : 0;
    break;
  case kDoor32Emulation: ODDoor32Emulation(pControl, nNumber); break;
  }
  return 1;
}

static constexpr tODLineRule aDoor32Rules[] = {
    {kODLineCustom, 0, kDoor32CommType},
    {kODLineSpeed, OD_FIELD(com_open_handle), 0},
    {kODLineCustom, 0, kDoor32Speed},
    {kODLineSkip, 0, 0}, /* BBS software */
    {kODLineWord, OD_FIELD(user_number), 0},
    {kODLineName, OD_FIELD(user_name), 34},
    {kODLineName, OD_FIELD(user_alias), 34},
    {kODLineWord, OD_FIELD(user_security), 0},
    {kODLineMinutes, OD_FIELD(user_time_left), 0},
    {kODLineCustom, 0, kDoor32Emulation},
    {kODLineWord, OD_FIELD(node_number), 0},
};

/* All 11 lines are required; never written back. */
static constexpr tODDropFormat Door32Format = {OD_RULES(aDoor32Rules), 11, ODDoor32Read, nullptr, 0,
                                               kODDropKindDoor32};

/*
** Comm type 0 beside a handle that is a connected socket of this process: WWIV on Linux writes
** "local" for every door and lets the door inherit the caller's own telnet socket. That socket is
** the caller's line, spoken to as telnet; a speed of 0 must not make it local again. Handle 0
** stays local: the kit reads it as no handle at all.
*/
static void ODDoor32LocalSocket(tODControl *pControl, tODDropFacts *pFacts) {
  if (!pFacts->bLocalCommType || pControl->com_open_handle == 0) return;
  if (!ODComIsConnectedSocket(pControl->com_open_handle)) return;
  pControl->force_local = 0;
  pControl->com_use_socket = 1;
  pFacts->bTelnet = 1;
  if (pControl->remote_bps == 0) pControl->remote_bps = 1;
}

int ODDropReadDoor32(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  if (!ODDropReadTable(pRecord, &Door32Format, pControl, pFacts)) return 0;
  ODDoor32LocalSocket(pControl, pFacts);
  return 1;
}

/* ---- DORINFOn.DEF ---- */

enum {
  kDorInfoSysopLast,
  kDorInfoPort,
  kDorInfoSpeed,
  kDorInfoDataBits,
  kDorInfoCallerLast,
  kDorInfoGraphics
};

static int ODDorInfoRead(int nArg, const tODDropLine *pLine, tODControl *pControl, tODDropFacts *pFacts) {
  switch (nArg) {
  case kDorInfoSysopLast: ODDropAppendName(pControl->sysop_name, pLine->szText, 18); break;
  case kDorInfoPort: return ODDropComPortLine(pLine->szText, &pControl->com_port);
  case kDorInfoSpeed:
    ODDropCarry(0, pLine);
    pControl->remote_bps = pControl->com_port == -1 ? 0 : ODDropUnsigned(pLine);
    break;
  case kDorInfoDataBits:
    ODDropCarry(1, pLine);
    if (ODDropLineSaysEightBit(pLine->szText)) pFacts->bEightBit = 1;
    break;
  case kDorInfoCallerLast: ODDropAppendName(pControl->user_name, pLine->szText, 16); break;
  case kDorInfoGraphics: pControl->user_ansi = pLine->szText[0] != '0'; break;
  }
  return 1;
}

static constexpr tODLineRule aDorInfoRules[] = {
    {kODLineText, OD_FIELD(system_name), 39},   {kODLineName, OD_FIELD(sysop_name), 18},
    {kODLineCustom, 0, kDorInfoSysopLast},      {kODLineCustom, 0, kDorInfoPort},
    {kODLineCustom, 0, kDorInfoSpeed},          {kODLineCustom, 0, kDorInfoDataBits},
    {kODLineName, OD_FIELD(user_name), 16},     {kODLineCustom, 0, kDorInfoCallerLast},
    {kODLineName, OD_FIELD(user_location), 24}, {kODLineCustom, 0, kDorInfoGraphics},
    {kODLineWord, OD_FIELD(user_security), 0},  {kODLineMinutes, OD_FIELD(user_time_left), 0},
};

/* All 12 lines are required; never written back. */
static constexpr tODDropFormat DorInfoFormat = {OD_RULES(aDorInfoRules), 12, ODDorInfoRead, nullptr, 0,
                                                kODDropKindDorInfo};

int ODDropReadDorInfo(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  return ODDropReadTable(pRecord, &DorInfoFormat, pControl, pFacts);
}

/* ---- DOOR.SYS ---- */

enum {
  kDoorSysPort,
  kDoorSysConnectSpeed,
  kDoorSysDataBits,
  kDoorSysSpeed,
  kDoorSysSecondsLeft,
  kDoorSysGraphics,
  kDoorSysBirthDate,
  kDoorSysSysopName,
  kDoorSysAlias,
  kDoorSysErrorCorrecting,
  kDoorSysShortPort,
  kDoorSysShortSpeed,
  kDoorSysShortGraphics
};

/*
** Line 1 of the full form: the port, however the BBS spells it (COM1:, COM1, com1:), and the
** COM0 forms of a host that hands over its line. 0 when it names no port.
*/
static int ODDoorSysLineOne(const char *pszText, tODControl *pControl, tODDropFacts *pFacts) {
  if (!ODDropComPortLine(pszText, &pControl->com_port)) return 0;
  if (pszText[3] != '0') return 1;
  const char *pszForm = pszText + (pszText[4] == ':' ? 5 : 4);
  int64_t nHandle = 0;
  if (strcmp(pszForm, "STDIO") == 0) {
    pControl->com_method = COM_STDIO;
  } else if (strncmp(pszForm, "SOCKET", 6) == 0 && ODDropParseNumber(pszForm + 6, &nHandle)) {
    pControl->com_method = COM_SOCKET;
    pControl->com_use_socket = 1;
    pControl->com_open_handle = (uint32_t)ODDropClamp(nHandle, 0, UINT32_MAX);
    pFacts->bNumberedLine = 1;
  } else if (strncmp(pszForm, "HANDLE", 6) == 0 && ODDropParseNumber(pszForm + 6, &nHandle)) {
    pControl->com_method = COM_WIN32;
    pControl->com_open_handle = (uint32_t)ODDropClamp(nHandle, 0, UINT32_MAX);
    pFacts->bNumberedLine = 1;
  }
  return 1;
}

/* Line 5: N takes line 2's speed, Y a locked 19200, anything else is the speed itself. */
static void ODDoorSysSpeedLine(const char *pszText, tODControl *pControl, tODDropFacts *pFacts) {
  if (ODDropContainsNoCase(pszText, 'N')) {
    pControl->remote_bps = pControl->connect_bps;
    pFacts->chSpeedChoice = 'N';
  } else if (ODDropContainsNoCase(pszText, 'Y')) {
    pControl->remote_bps = 19200;
    pFacts->chSpeedChoice = 'Y';
  } else {
    pControl->remote_bps = (uint32_t)ODDropClamp(ODDropNumber(pszText), 0, UINT32_MAX);
    pFacts->chSpeedChoice = 0;
  }
  if (!pFacts->bNumberedLine && pControl->com_port == -1) pControl->remote_bps = 0;
}

/* Line 20: RIP implies ANSI; a line starting with G is ANSI; anything else is neither. */
static void ODDoorSysGraphics(const char *pszText, tODControl *pControl) {
  pControl->user_rip = ODStringCompareNoCase(pszText, "RIP") == 0;
  pControl->user_ansi = pControl->user_rip || pszText[0] == 'G';
}

static int ODDoorSysRead(int nArg, const tODDropLine *pLine, tODControl *pControl, tODDropFacts *pFacts) {
  switch (nArg) {
  case kDoorSysPort: return ODDoorSysLineOne(pLine->szText, pControl, pFacts);
  case kDoorSysConnectSpeed:
    ODDropCarry(0, pLine);
    pControl->connect_bps = ODDropUnsigned(pLine);
    break;
  case kDoorSysDataBits:
    ODDropCarry(1, pLine);
    if (ODDropLineSaysEightBit(pLine->szText)) pFacts->bEightBit = 1;
    break;
  case kDoorSysSpeed: ODDoorSysSpeedLine(pLine->szText, pControl, pFacts); break;
  case kDoorSysGraphics: ODDoorSysGraphics(pLine->szText, pControl); break;
  /* Lines 32 and 35 count only when line 36 is there; the reader takes them afterwards. */
  case kDoorSysBirthDate: ODDropCarry(7, pLine); break;
  case kDoorSysSysopName: ODDropCarry(13, pLine); break;
  case kDoorSysAlias:
    ODDropCarry(14, pLine);
    ODDropTakeName(pLine, pControl->user_alias, 35);
    break;
  case kDoorSysErrorCorrecting:
    if (ODToUpper((unsigned char)pLine->szText[0]) == 'Y') pControl->error_correcting = 1;
    break;
  case kDoorSysShortPort:
    pControl->com_port = ODDropPortNumber(pLine);
    break;
  case kDoorSysShortSpeed: pControl->remote_bps = pControl->com_port == -1 ? 0 : ODDropUnsigned(pLine); break;
  /* "M" must read as no ANSI, or the write-back would turn a mono caller into a colour one. */
  case kDoorSysShortGraphics: pControl->user_ansi = pLine->szText[0] == 'G'; break;
  }
  return 1;
}

static void ODDoorSysPutText(char *pszText, size_t nSize, const char *pszValue) {
  ODStringCopy(pszText, pszValue, nSize);
}

static int ODDoorSysPut(int nArg, const tODControl *pControl, const tODDropRecord *pRecord, char *pszText,
                        size_t nSize) {
  int bLocal = ODDropIsLocalSession(pControl);
  switch (nArg) {
  case kDoorSysPort: ODFormatBounded(pszText, nSize, "COM%d:", bLocal ? 0 : pControl->com_port + 1); break;
  case kDoorSysSpeed:
    if (pRecord->chSpeedChoice != 0)
      ODFormatBounded(pszText, nSize, "%c", pRecord->chSpeedChoice);
    else
      ODFormatBounded(pszText, nSize, "%lu", (unsigned long)pControl->remote_bps);
    break;
  case kDoorSysSecondsLeft:
    ODFormatBounded(pszText, nSize, "%ld", (long)pControl->user_time_left * 60);
    break;
  case kDoorSysGraphics:
    ODDoorSysPutText(pszText, nSize, pControl->user_rip ? "RIP" : pControl->user_ansi ? "GR" : "NG");
    break;
  case kDoorSysBirthDate: ODDoorSysPutText(pszText, nSize, pControl->user_birth_date); break;
  case kDoorSysSysopName: ODDoorSysPutText(pszText, nSize, pControl->sysop_name); break;
  case kDoorSysAlias:
    ODDoorSysPutText(pszText, nSize, pControl->user_alias);
    ODStringToUpper(pszText);
    break;
  case kDoorSysErrorCorrecting:
    ODDoorSysPutText(pszText, nSize, pControl->error_correcting ? "Y" : "N");
    break;
  case kDoorSysShortPort: ODFormatBounded(pszText, nSize, "%d", bLocal ? -1 : pControl->com_port + 1); break;
  case kDoorSysShortSpeed: ODFormatBounded(pszText, nSize, "%lu", (unsigned long)pControl->remote_bps); break;
  case kDoorSysShortGraphics: ODDoorSysPutText(pszText, nSize, pControl->user_ansi ? "G" : "M"); break;
  default: return 0;
  }
  return 1;
}

/* The full form: lines 1 to 31 are required, 32 to 52 optional. */
static constexpr tODLineRule aDoorSysRules[] = {
    {kODLineCustom, 0, kDoorSysPort},
    {kODLineCustom, 0, kDoorSysConnectSpeed},
    {kODLineCustom, 0, kDoorSysDataBits},
    {kODLineWord, OD_FIELD(node_number), 0},
    {kODLineCustom, 0, kDoorSysSpeed},
    {kODLineCarry, 0, 3},
    {kODLineCarry, 0, 4},
    {kODLineCarry, 0, 5},
    {kODLineCarry, 0, 22},
    {kODLineName, OD_FIELD(user_name), 35, kODPutUpper}, /* 10 */
    {kODLineText, OD_FIELD(user_location), 25},
    {kODLineName, OD_FIELD(user_home_phone), 15},
    {kODLineName, OD_FIELD(user_data_phone), 15},
    {kODLineText, OD_FIELD(user_password), 15},
    {kODLineWord, OD_FIELD(user_security), 0},
    {kODLineCount, OD_FIELD(user_times_on), 0},
    {kODLineName, OD_FIELD(user_last_call_date), 8},
    {kODLineCustom, 0, kDoorSysSecondsLeft},
    {kODLineMinutes, OD_FIELD(user_time_left), 0},
    {kODLineCustom, 0, kDoorSysGraphics}, /* 20 */
    {kODLineWord, OD_FIELD(user_screen_rows), 0},
    {kODLineCarry, 0, 8},
    {kODLineCarry, 0, 9},
    {kODLineConference, 0, 10},
    {kODLineName, OD_FIELD(user_expiry_date), 8},
    {kODLineWord, OD_FIELD(user_number), 0},
    {kODLineCarry, 0, 6},
    {kODLineCount, OD_FIELD(user_uploads), 0},
    {kODLineCount, OD_FIELD(user_downloads), 0},
    {kODLineCount, OD_FIELD(user_kb_downloaded_today), 0}, /* 30 */
    {kODLineCarry, 0, 21},
    {kODLineCustom, 0, kDoorSysBirthDate},
    {kODLineCarry, 0, 11},
    {kODLineCarry, 0, 12},
    {kODLineCustom, 0, kDoorSysSysopName},
    {kODLineCustom, 0, kDoorSysAlias},
    {kODLineText, OD_FIELD(event_time), 5},
    {kODLineCustom, 0, kDoorSysErrorCorrecting},
    {kODLineCarry, 0, 7},
    {kODLineCarry, 0, 13}, /* 40 */
    {kODLineCarry, 0, 14},
    {kODLineCarry, 0, 15},
    {kODLineCarry, 0, 16},
    {kODLineText, OD_FIELD(user_call_time), 5},
    {kODLineText, OD_FIELD(user_last_call_time), 5},
    {kODLineCarry, 0, 17},
    {kODLineCarry, 0, 18},
    {kODLineCount, OD_FIELD(user_kb_uploaded), 0},
    {kODLineCount, OD_FIELD(user_kb_downloaded), 0},
    {kODLineText, OD_FIELD(user_comment), 79}, /* 50 */
    {kODLineCarry, 0, 19},
    {kODLineCount, OD_FIELD(user_messages_left), 0},
};

/* Table entries (from 0) whose lines the reader looks at again. */
enum {
  kDoorSysRuleBirthDate = 31,
  kDoorSysRuleSysopName = 34,
  kDoorSysRuleAlias = 35,
  kDoorSysRuleLast = 51,
  kDoorSysFullLines = 31
};

static constexpr tODDropFormat DoorSysFormat = {
    OD_RULES(aDoorSysRules), kDoorSysFullLines, ODDoorSysRead, ODDoorSysPut, 1, kODDropKindDoorSys};

/* The short form: name, port, speed, minutes and graphics. */
static constexpr tODLineRule aDoorSysShortRules[] = {
    {kODLineName, OD_FIELD(user_name), 35},    {kODLineCustom, 0, kDoorSysShortPort},
    {kODLineCustom, 0, kDoorSysShortSpeed},    {kODLineMinutes, OD_FIELD(user_time_left), 0},
    {kODLineCustom, 0, kDoorSysShortGraphics},
};

static constexpr tODDropFormat DoorSysShortFormat = {
    OD_RULES(aDoorSysShortRules), 5, ODDoorSysRead, ODDoorSysPut, 1, kODDropKindDoorSysShort};

/* The birth date and the SysOp's name of lines 32 and 35 count only when line 36 is there. */
static void ODDoorSysTakeLate(const tODDropRecord *pRecord, tODControl *pControl) {
  if (!ODDropRuleWasRead(pRecord, kDoorSysRuleAlias)) return;
  tODDropLine Line;
  if (ODDropRecordLine(pRecord, (size_t)pRecord->anRuleLine[kDoorSysRuleBirthDate], &Line))
    ODDropTake(&Line, pControl->user_birth_date, 8);
  if (ODDropRecordLine(pRecord, (size_t)pRecord->anRuleLine[kDoorSysRuleSysopName], &Line))
    ODDropTakeName(&Line, pControl->sysop_name, 39);
}

/*
** A file of 31 lines or more is the full form, whatever its first line says; so is a shorter one
** that starts with a port, which then lacks required lines. Anything else is the short form.
*/
static int ODDoorSysIsFullForm(const tODDropRecord *pRecord) {
  tODDropLine First;
  int16_t nPort = 0;
  return pRecord->nLines >= kDoorSysFullLines ||
         (ODDropRecordLine(pRecord, 0, &First) && ODDropComPortLine(First.szText, &nPort));
}

int ODDropReadDoorSys(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  if (!ODDoorSysIsFullForm(pRecord)) return ODDropReadTable(pRecord, &DoorSysShortFormat, pControl, pFacts);
  if (!ODDropReadTable(pRecord, &DoorSysFormat, pControl, pFacts)) return 0;
  ODDoorSysTakeLate(pRecord, pControl);
  if (ODDropRuleWasRead(pRecord, kDoorSysRuleLast)) pControl->drop_file_kind = kODDropKindDoorSysFull;
  return 1;
}
