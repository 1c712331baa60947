/*
** ODDropOther.cpp - the readers of the older text drop files: CHAIN.TXT, SFDOORS.DAT (and the
** other Spitfire names), CALLINFO.BBS and TRIBBS.SYS.
**
** Each reader walks a table of its lines in order. A required line that is missing makes the file
** unreadable; an optional one reads as an empty line.
*/
#include <cstddef>
#include <cstring>

#include "ODDrop.h"
#include "ODFormat.h"
#include "ODUtil.h"

/* What a line does to the control block. */
enum tODLineAction {
  kODLineSkip,    /* not used */
  kODLineCarry,   /* kept in carried buffer nArg */
  kODLineText,    /* copied, cut to nArg characters */
  kODLineName,    /* copied as a name, cut to nArg characters */
  kODLineWord,    /* a 16-bit number */
  kODLineByte,    /* an 8-bit number */
  kODLineCount,   /* a 32-bit signed number */
  kODLineSpeed,   /* a 32-bit unsigned number */
  kODLineMinutes, /* minutes left */
  kODLinePort,    /* the port number, counted from 1 */
  kODLineFlagT,   /* true when the first character is T or t */
  kODLineFlagY,   /* true when the line begins with Y */
  kODLineCustom   /* handled by the format's own function, with nArg telling which */
};

/* One line of a format: what it does and where it goes (an offset into the control block). */
struct tODLineRule {
  tODLineAction eAction;
  size_t nField; /* offsetof(tODControl, ...) */
  int nArg;
};

#define OD_FIELD(name) offsetof(tODControl, name)

typedef void (*tODCustomLine)(int nArg, const tODDropLine *pLine, tODControl *pControl,
                              tODDropFacts *pFacts);

/* A field of the control block, by offset. */
template <typename T> static T *ODDropField(tODControl *pControl, size_t nField) {
  return reinterpret_cast<T *>(reinterpret_cast<char *>(pControl) + nField);
}

/* Applies one rule to one line. */
static void ODDropApplyRule(const tODLineRule *pRule, const tODDropLine *pLine,
                            tODControl *pControl, tODDropFacts *pFacts, tODCustomLine pfCustom) {
  size_t nField = pRule->nField;
  switch (pRule->eAction) {
  case kODLineSkip: break;
  case kODLineCarry: ODDropCarry(pRule->nArg, pLine); break;
  case kODLineText:
    ODDropTake(pLine, ODDropField<char>(pControl, nField), (size_t)pRule->nArg);
    break;
  case kODLineName:
    ODDropTakeName(pLine, ODDropField<char>(pControl, nField), (size_t)pRule->nArg);
    break;
  case kODLineWord: *ODDropField<uint16_t>(pControl, nField) = ODDropWord(pLine); break;
  case kODLineByte:
    *ODDropField<uint8_t>(pControl, nField) =
        (uint8_t)ODDropClamp(ODDropNumber(pLine->szText), 0, 255);
    break;
  case kODLineCount: *ODDropField<int32_t>(pControl, nField) = ODDropCount(pLine); break;
  case kODLineSpeed: *ODDropField<uint32_t>(pControl, nField) = ODDropUnsigned(pLine); break;
  case kODLineMinutes: *ODDropField<int16_t>(pControl, nField) = ODDropMinutes(pLine); break;
  case kODLinePort:
    pControl->com_port = (int16_t)ODDropClamp(ODDropNumber(pLine->szText) - 1, -32768, 32767);
    break;
  case kODLineFlagT:
    *ODDropField<uint8_t>(pControl, nField) = ODToUpper((unsigned char)pLine->szText[0]) == 'T';
    break;
  case kODLineFlagY: *ODDropField<uint8_t>(pControl, nField) = pLine->szText[0] == 'Y'; break;
  case kODLineCustom:
    if (pfCustom != nullptr) pfCustom(pRule->nArg, pLine, pControl, pFacts);
    break;
  }
}

/*
** Reads the lines of a format: the first nRequired must be there, the rest of the table is
** optional and reads as empty lines when the file ends early. 1 when every required line was read.
*/
static int ODDropReadTable(FILE *pFile, const tODLineRule *paRules, size_t nRules, size_t nRequired,
                           tODControl *pControl, tODDropFacts *pFacts, tODCustomLine pfCustom) {
  int bEnded = 0;
  for (size_t i = 0; i < nRules; ++i) {
    tODDropLine Line = {};
    if (!bEnded && !ODDropReadLine(pFile, &Line)) bEnded = 1;
    if (bEnded && i < nRequired) return 0;
    if (bEnded && paRules[i].eAction == kODLineCarry) continue; /* a missing line is not carried */
    ODDropApplyRule(&paRules[i], &Line, pControl, pFacts, pfCustom);
  }
  return 1;
}

/* ---- CHAIN.TXT ---- */

enum { kChainSex, kChainSecondsLeft, kChainSpeed, kChainDataBits };

static void ODChainCustom(int nArg, const tODDropLine *pLine, tODControl *pControl,
                          tODDropFacts *pFacts) {
  switch (nArg) {
  case kChainSex: pControl->user_sex = pLine->szText[0]; break;
  case kChainSecondsLeft:
    pControl->user_time_left =
        (int16_t)ODDropClamp(ODDropNumber(pLine->szText) / 60, -32768, 32767);
    break;
  case kChainSpeed:
    pControl->remote_bps = ODDropUnsigned(pLine);
    break; /* "KB" reads as 0: local */
  case kChainDataBits:
    ODDropCarry(12, pLine);
    if (ODDropLineSaysEightBit(pLine->szText)) pFacts->bEightBit = 1;
    break;
  }
}

static constexpr tODLineRule aChainTxtRules[] = {
    {kODLineWord, OD_FIELD(user_number), 0},
    {kODLineName, OD_FIELD(user_alias), 34},
    {kODLineName, OD_FIELD(user_name), 34},
    {kODLineName, OD_FIELD(user_callsign), 11},
    {kODLineCarry, 0, 0},
    {kODLineCustom, 0, kChainSex},
    {kODLineCarry, 0, 1},
    {kODLineText, OD_FIELD(user_last_call_date), 8},
    {kODLineByte, OD_FIELD(user_screen_cols), 0},
    {kODLineWord, OD_FIELD(user_screen_rows), 0},
    {kODLineWord, OD_FIELD(user_security), 0},
    {kODLineByte, OD_FIELD(user_is_sysop), 0},
    {kODLineByte, OD_FIELD(user_is_cosysop), 0},
    {kODLineByte, OD_FIELD(user_ansi), 0},
    {kODLineSkip, 0, 0},
    {kODLineCustom, 0, kChainSecondsLeft},
    {kODLineCarry, 0, 3},
    {kODLineCarry, 0, 4},
    {kODLineCarry, 0, 5},
    {kODLineCustom, 0, kChainSpeed},
    {kODLinePort, 0, 0},
    {kODLineCarry, 0, 6},
    {kODLineName, OD_FIELD(user_password), 15},
    {kODLineCarry, 0, 2},
    {kODLineCarry, 0, 7},
    {kODLineCarry, 0, 8},
    {kODLineCarry, 0, 9},
    {kODLineCarry, 0, 10},
    {kODLineCarry, 0, 11},
    {kODLineCustom, 0, kChainDataBits},
};

/* CHAIN.TXT: all 30 lines are required. */
int ODDropReadChainTxt(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  constexpr size_t nLines = sizeof aChainTxtRules / sizeof aChainTxtRules[0];
  if (!ODDropReadTable(pFile, aChainTxtRules, nLines, nLines, pControl, pFacts, ODChainCustom))
    return 0;
  pControl->drop_file_kind = kODDropKindChainTxt;
  return 1;
}

/* ---- SFDOORS.DAT ---- */

enum { kSFCallTime };

/* Line 15 is carried and also gives the time of this call in minutes since midnight. */
static void ODSFDoorsCustom(int nArg, const tODDropLine *pLine, tODControl *pControl,
                            tODDropFacts *) {
  if (nArg != kSFCallTime) return;
  ODDropCarry(2, pLine);
  unsigned nMinutes = (unsigned)ODDropClamp(ODDropNumber(pLine->szText), 0, 5999);
  ODFormatBounded(pControl->user_call_time, sizeof pControl->user_call_time, "%02u:%02u",
                  nMinutes / 60, nMinutes % 60);
}

static constexpr tODLineRule aSFDoorsRules[] = {
    {kODLineWord, OD_FIELD(user_number), 0},
    {kODLineName, OD_FIELD(user_name), 35},
    {kODLineName, OD_FIELD(user_password), 15},
    {kODLineCarry, 0, 0},
    {kODLineSpeed, OD_FIELD(remote_bps), 0},
    {kODLinePort, 0, 0},
    {kODLineMinutes, OD_FIELD(user_time_left), 0},
    {kODLineCarry, 0, 13},
    {kODLineCarry, 0, 14},
    {kODLineFlagT, OD_FIELD(user_ansi), 0},
    {kODLineWord, OD_FIELD(user_security), 0},
    {kODLineCount, OD_FIELD(user_uploads), 0},
    {kODLineCount, OD_FIELD(user_downloads), 0},
    {kODLineCarry, 0, 1},
    {kODLineCustom, 0, kSFCallTime},
    {kODLineCarry, 0, 3},
    {kODLineFlagT, OD_FIELD(sysop_next), 0},
    {kODLineCarry, 0, 4},
    {kODLineCarry, 0, 5},
    {kODLineCarry, 0, 6},
    {kODLineFlagT, OD_FIELD(error_correcting), 0},
    {kODLineCount, OD_FIELD(user_sf_counters[0]), 0},
    {kODLineCount, OD_FIELD(user_sf_counters[1]), 0},
    {kODLineWord, OD_FIELD(node_number), 0},
    {kODLineCarry, 0, 10},
    {kODLineCarry, 0, 11},
    {kODLineCarry, 0, 12},
    {kODLineCount, OD_FIELD(user_kb_downloaded_today), 0},
    {kODLineCount, OD_FIELD(user_kb_uploaded), 0},
    {kODLineCount, OD_FIELD(user_kb_downloaded), 0},
    {kODLineName, OD_FIELD(user_home_phone), 15},
    {kODLineName, OD_FIELD(user_location), 25},
    /* optional from here */
    {kODLineCarry, 0, 15},
    {kODLineFlagT, OD_FIELD(user_rip), 0},
    {kODLineFlagT, OD_FIELD(user_wants_chat), 0},
    {kODLineCarry, 0, 17},
    {kODLineByte, OD_FIELD(com_irq), 0},
    {kODLineWord, OD_FIELD(com_address), 0},
    {kODLineCarry, 0, 18},
};

/* SFDOORS.DAT: lines 1 to 32 are required, 33 to 39 optional. */
int ODDropReadSFDoors(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  constexpr size_t nLines = sizeof aSFDoorsRules / sizeof aSFDoorsRules[0];
  if (!ODDropReadTable(pFile, aSFDoorsRules, nLines, 32, pControl, pFacts, ODSFDoorsCustom))
    return 0;
  pControl->drop_file_kind = kODDropKindSFDoors;
  return 1;
}

/* ---- CALLINFO.BBS ---- */

enum { kCallInfoGraphics, kCallInfoPort };

static void ODCallInfoCustom(int nArg, const tODDropLine *pLine, tODControl *pControl,
                             tODDropFacts *) {
  if (nArg == kCallInfoGraphics) pControl->user_ansi = pLine->szText[0] != 'M';
  if (nArg == kCallInfoPort) ODDropComPortLine(pLine->szText, &pControl->com_port);
}

static constexpr tODLineRule aCallInfoRules[] = {
    {kODLineName, OD_FIELD(user_name), 35},
    {kODLineSkip, 0, 0},
    {kODLineName, OD_FIELD(user_location), 25},
    {kODLineWord, OD_FIELD(user_security), 0},
    {kODLineMinutes, OD_FIELD(user_time_left), 0},
    {kODLineCustom, 0, kCallInfoGraphics},
    {kODLineName, OD_FIELD(user_password), 15},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineName, OD_FIELD(user_home_phone), 15},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineWord, OD_FIELD(user_screen_rows), 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineSkip, 0, 0},
    {kODLineCustom, 0, kCallInfoPort},
    {kODLineSkip, 0, 0},
    {kODLineSpeed, OD_FIELD(remote_bps), 0},
};

/* CALLINFO.BBS: all 31 lines are required. */
int ODDropReadCallInfo(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  constexpr size_t nLines = sizeof aCallInfoRules / sizeof aCallInfoRules[0];
  if (!ODDropReadTable(pFile, aCallInfoRules, nLines, nLines, pControl, pFacts, ODCallInfoCustom))
    return 0;
  pControl->drop_file_kind = kODDropKindCallInfo;
  return 1;
}

/* ---- TRIBBS.SYS ---- */

enum { kTriBirthDate, kTriConnect, kTriRemote, kTriFlow };

/* The speed line 13 gave, for line 14 when that one says 0. */
static uint32_t nODTriLine13 = 0;

static void ODTriBBSCustom(int nArg, const tODDropLine *pLine, tODControl *pControl,
                           tODDropFacts *) {
  switch (nArg) {
  case kTriBirthDate:
    ODDropTake(pLine, pControl->user_birth_date, 8);
    if (strlen(pControl->user_birth_date) > 2) pControl->user_birth_date[2] = '-';
    if (strlen(pControl->user_birth_date) > 5) pControl->user_birth_date[5] = '-';
    break;
  case kTriConnect:
    nODTriLine13 = ODDropUnsigned(pLine);
    pControl->connect_bps = pControl->com_port == -1 ? 0 : nODTriLine13;
    break;
  case kTriRemote:
    pControl->remote_bps = ODDropUnsigned(pLine);
    if (pControl->remote_bps == 0) pControl->remote_bps = nODTriLine13;
    break;
  case kTriFlow: pControl->com_flow = pLine->szText[0] == 'Y' ? 1 : 2; break;
  }
}

static constexpr tODLineRule aTriBBSRules[] = {
    {kODLineWord, OD_FIELD(user_number), 0},
    {kODLineName, OD_FIELD(user_name), 34},
    {kODLineText, OD_FIELD(user_password), 14},
    {kODLineWord, OD_FIELD(user_security), 0},
    {kODLineFlagY, OD_FIELD(user_expert), 0},
    {kODLineFlagY, OD_FIELD(user_ansi), 0},
    {kODLineMinutes, OD_FIELD(user_time_left), 0},
    {kODLineName, OD_FIELD(user_home_phone), 15},
    {kODLineName, OD_FIELD(user_location), 24},
    {kODLineCustom, 0, kTriBirthDate},
    {kODLineWord, OD_FIELD(node_number), 0},
    {kODLinePort, 0, 0},
    {kODLineCustom, 0, kTriConnect},
    {kODLineCustom, 0, kTriRemote},
    {kODLineCustom, 0, kTriFlow},
    {kODLineFlagY, OD_FIELD(sysop_next), 0},
    {kODLineName, OD_FIELD(system_name), 39},
    {kODLineName, OD_FIELD(sysop_name), 39},
    {kODLineName, OD_FIELD(user_alias), 34},
    {kODLineFlagY, OD_FIELD(user_rip), 0},
};

/* TRIBBS.SYS: all 20 lines are required. */
int ODDropReadTriBBS(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  constexpr size_t nLines = sizeof aTriBBSRules / sizeof aTriBBSRules[0];
  nODTriLine13 = 0;
  if (!ODDropReadTable(pFile, aTriBBSRules, nLines, nLines, pControl, pFacts, ODTriBBSCustom))
    return 0;
  pControl->drop_file_kind = kODDropKindTriBBS;
  return 1;
}
