/*
** ODDropOther.cpp - the older text drop files, each described once by the table of its lines that
** the reader and the write-back both walk: CHAIN.TXT, SFDOORS.DAT (and the other Spitfire names),
** CALLINFO.BBS and TRIBBS.SYS.
*/
#include <cstddef>
#include <cstring>

#include "ODDropTable.h"
#include "ODFormat.h"
#include "ODUtil.h"

/* ---- CHAIN.TXT ---- */

enum { kChainSex, kChainOnline, kChainSecondsLeft, kChainSpeed, kChainDataBits };

static int ODChainRead(int nArg, const tODDropLine *pLine, tODControl *pControl,
                       tODDropFacts *pFacts) {
  switch (nArg) {
  // The first character alone is kept; an empty line leaves '\0' in user_sex.
  case kChainSex: pControl->user_sex = pLine->szText[0]; break;
  case kChainSecondsLeft:
    // The file counts seconds and the control block minutes, so the division drops a part minute:
    // 3599 gives 59, which ODChainPut would put back as 3540.
    pControl->user_time_left = ODDropMinutesField(ODDropNumber(pLine->szText) / 60);
    break;
  case kChainSpeed: pControl->remote_bps = ODDropUnsigned(pLine); break; /* "KB" reads as 0: local */
  case kChainDataBits:
    // Slot 12 keeps the line as it was for ODDropWriteChainTxt, since the control block takes no
    // value from it. The test below can set bEightBit but does not clear it.
    ODDropCarry(12, pLine);
    if (ODDropLineSaysEightBit(pLine->szText)) pFacts->bEightBit = 1;
    break;
  }
  return 1;
}

// Builds the text of the custom lines from the control block and returns 1. For kChainDataBits it
// returns 0 and leaves pszText untouched, because the control block has no value to format for
// that line.
static int ODChainPut(int nArg, const tODControl *pControl, const tODDropRecord *, char *pszText,
                      size_t nSize) {
  int bLocal = ODDropIsLocalSession(pControl);
  switch (nArg) {
  case kChainSex: ODFormatBounded(pszText, nSize, "%c", pControl->user_sex); break;
  case kChainOnline: ODStringCopy(pszText, bLocal ? "0" : "1", nSize); break;
  case kChainSecondsLeft:
    // Turns minutes back into the seconds the file uses: 45 becomes "    2700.00", with four
    // leading spaces and a fixed fraction.
    ODFormatBounded(pszText, nSize, "    %ld.00", (long)pControl->user_time_left * 60);
    break;
  case kChainSpeed:
    // A local session puts "KB" whatever remote_bps holds, so the next reader of the file does not
    // take it for a remote call.
    if (bLocal)
      ODStringCopy(pszText, "KB", nSize);
    else
      ODFormatBounded(pszText, nSize, "%lu", (unsigned long)pControl->remote_bps);
    break;
  default: return 0;
  }
  return 1;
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
    {kODLineCustom, 0, kChainOnline},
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

/* All 30 lines are required; lines a BBS adds after them are kept. */
static constexpr tODDropFormat ChainTxtFormat = {OD_RULES(aChainTxtRules), 30, ODChainRead, ODChainPut, 1,
                                                kODDropKindChainTxt};

int ODDropReadChainTxt(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  return ODDropReadTable(pRecord, &ChainTxtFormat, pControl, pFacts);
}

/* ---- SFDOORS.DAT ---- */

enum { kSFCallTime };

/* Line 15 is carried and also gives the time of this call in minutes since midnight. */
static int ODSFDoorsRead(int nArg, const tODDropLine *pLine, tODControl *pControl,
                         tODDropFacts *) {
  if (nArg != kSFCallTime) return 1;
  // The raw text has to be kept as well, because the clamped HH:MM form cannot give back a number
  // above 5999.
  ODDropCarry(2, pLine);
  // The upper limit keeps the hours to two digits: 754 gives 12:34, 5999 gives 99:59, and a
  // negative number becomes 00:00.
  unsigned nMinutes = (unsigned)ODDropClamp(ODDropNumber(pLine->szText), 0, 5999);
  ODFormatBounded(pControl->user_call_time, sizeof pControl->user_call_time, "%02u:%02u",
                  nMinutes / 60, nMinutes % 60);
  return 1;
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

/* Lines 1 to 32 are required, 33 to 39 optional; line 15 is never rewritten. */
static constexpr tODDropFormat SFDoorsFormat = {OD_RULES(aSFDoorsRules), 32, ODSFDoorsRead, nullptr, 1,
                                                kODDropKindSFDoors};

int ODDropReadSFDoors(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  return ODDropReadTable(pRecord, &SFDoorsFormat, pControl, pFacts);
}

/* ---- CALLINFO.BBS ---- */

enum { kCallInfoGraphics, kCallInfoPort };

static int ODCallInfoRead(int nArg, const tODDropLine *pLine, tODControl *pControl,
                          tODDropFacts *) {
  // A capital M in first place means no ANSI; other text, and an empty line too, turns ANSI on.
  if (nArg == kCallInfoGraphics) pControl->user_ansi = pLine->szText[0] != 'M';
  if (nArg == kCallInfoPort) ODDropComPortLine(pLine->szText, &pControl->com_port);
  return 1;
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

/* All 31 lines are required; never written back. */
static constexpr tODDropFormat CallInfoFormat = {OD_RULES(aCallInfoRules), 31, ODCallInfoRead, nullptr, 0,
                                                kODDropKindCallInfo};

int ODDropReadCallInfo(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  return ODDropReadTable(pRecord, &CallInfoFormat, pControl, pFacts);
}

/* ---- TRIBBS.SYS ---- */

enum { kTriBirthDate, kTriConnect, kTriRemote, kTriFlow };

/* The speed line 13 gave, for line 14 when that one says 0. */
static uint32_t nODTriLine13 = 0;

static int ODTriBBSRead(int nArg, const tODDropLine *pLine, tODControl *pControl,
                        tODDropFacts *) {
  switch (nArg) {
  case kTriBirthDate:
    ODDropTake(pLine, pControl->user_birth_date, 8);
    // The control block holds the date with dashes: "03/15/72" becomes "03-15-72". The length
    // tests keep a short or empty date from being written past its end.
    if (strlen(pControl->user_birth_date) > 2) pControl->user_birth_date[2] = '-';
    if (strlen(pControl->user_birth_date) > 5) pControl->user_birth_date[5] = '-';
    break;
  case kTriConnect:
    // The number is kept apart from connect_bps, which is forced to 0 when there is no port.
    nODTriLine13 = ODDropUnsigned(pLine);
    pControl->connect_bps = pControl->com_port == -1 ? 0 : nODTriLine13;
    break;
  case kTriRemote:
    pControl->remote_bps = ODDropUnsigned(pLine);
    if (pControl->remote_bps == 0) pControl->remote_bps = nODTriLine13;
    break;
  // Y gives 1 and anything else 2, so both answers differ from a com_flow of 0.
  case kTriFlow: pControl->com_flow = pLine->szText[0] == 'Y' ? 1 : 2; break;
  }
  return 1;
}

/* The birth date goes back with slashes. */
static int ODTriBBSPut(int nArg, const tODControl *pControl, const tODDropRecord *, char *pszText,
                       size_t nSize) {
  switch (nArg) {
  case kTriBirthDate:
    // The slashes go into the copy in pszText, so the control block keeps its dashes.
    ODStringCopy(pszText, pControl->user_birth_date, nSize);
    if (strlen(pszText) > 2) pszText[2] = '/';
    if (strlen(pszText) > 5) pszText[5] = '/';
    break;
  case kTriConnect: ODFormatBounded(pszText, nSize, "%lu", (unsigned long)pControl->connect_bps); break;
  case kTriRemote: ODFormatBounded(pszText, nSize, "%lu", (unsigned long)pControl->remote_bps); break;
  case kTriFlow: ODStringCopy(pszText, pControl->com_flow == 1 ? "Y" : "N", nSize); break;
  default: return 0;
  }
  return 1;
}

// No line is carried here: all 20 map to control block fields, so the write-back needs no saved
// text.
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

/* All 20 lines are required. */
static constexpr tODDropFormat TriBBSFormat = {OD_RULES(aTriBBSRules), 20, ODTriBBSRead, ODTriBBSPut, 1,
                                               kODDropKindTriBBS};

int ODDropReadTriBBS(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  nODTriLine13 = 0;
  return ODDropReadTable(pRecord, &TriBBSFormat, pControl, pFacts);
}
