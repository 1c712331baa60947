/*
** bbshost_modes.cpp - the host modes: what each BBS writes for a native door on Linux and which
** line it hands over, after the hosts' own documentation and source; and the telnet a host does
** on a line it relays.
*/
#include "bbshost_modes.h"

#include <cstdio>
#include <cstring>

/*
** plain: this host's own way. wwiv: WWIV 5 "DOOR32 (Socket)" writes comm type 0 on Linux beside
** the inherited client socket, line 9 in seconds, every format lower case in text mode. synchronet:
** a native socket door, DOOR32.SYS upper case with LF line ends on Linux, naming one end of the
** node's loopback pair. mystic: a D3 door on Linux inherits the telnet server's pty; 1.10 writes
** handle 0. enigma: node-pty with io: stdio; comm type 2 and handle -1 hard-coded, 546 minutes.
*/
static const tHostModeDef aHostModes[] = {
    {"plain", kHostLineSocket, "DOOR32.SYS", 2, 1, 0, kHostMinutes, "\r\n", 0},
    {"wwiv", kHostLineSocket, "door32.sys", 0, 1, 0, kHostSeconds, "\n", 1},
    {"synchronet", kHostLinePassthru, "DOOR32.SYS", 2, 1, 0, kHostMinutes, "\n", 0},
    {"mystic", kHostLinePty, "door32.sys", 2, 0, 0, kHostMinutes, "\n", 0},
    {"enigma", kHostLinePty, "door32.sys", 2, 0, -1, kHostFixed546, "\r\n", 0},
};

const tHostModeDef *HostModeDef(int eMode) {
  if (eMode < 0 || (size_t)eMode >= sizeof aHostModes / sizeof aHostModes[0]) return &aHostModes[0];
  return &aHostModes[eMode];
}

int HostModeFromName(const char *pszName, uint64_t *pnMode) {
  for (size_t i = 0; i < sizeof aHostModes / sizeof aHostModes[0]; ++i) {
    if (strcmp(pszName, aHostModes[i].pszName) == 0) {
      *pnMode = i;
      return 1;
    }
  }
  return 0;
}

/* ---- drop files ---- */

/* The caller's name split at its first space, as the formats with two name lines want it. */
static void HostSplitName(const char *pszName, char *pszFirst, char *pszLast, size_t nSize) {
  const char *pszSpace = strchr(pszName, ' ');
  size_t nFirst = pszSpace ? (size_t)(pszSpace - pszName) : strlen(pszName);
  snprintf(pszFirst, nSize, "%.*s", (int)nFirst, pszName);
  snprintf(pszLast, nSize, "%s", pszSpace ? pszSpace + 1 : "");
}

/* Joins the lines with the mode's line end into pFile. Returns 0 when they do not fit. */
static int HostJoinLines(tHostDropFile *pFile, const char *pszName, const char *const *apszLines,
                         size_t nLines, const char *pszEnd) {
  pFile->pszName = pszName;
  size_t nUsed = 0;
  for (size_t i = 0; i < nLines; ++i) {
    int n = snprintf(pFile->szText + nUsed, sizeof pFile->szText - nUsed, "%s%s", apszLines[i], pszEnd);
    if (n < 0 || (size_t)n >= sizeof pFile->szText - nUsed) return 0;
    nUsed += (size_t)n;
  }
  pFile->nLength = nUsed;
  return 1;
}

/* Numbers the companion formats need, as text. */
struct tHostFigures {
  char szBaud[16], szNode[16], szSecurity[16], szUser[16], szMinutes[16], szSeconds[16];
  char szFirst[HOST_TEXT_MAX + 1], szLast[HOST_TEXT_MAX + 1];
  const char *pszAnsi;
};

static void HostFillFigures(const tHostOptions *pOptions, int nNode, tHostFigures *pFig) {
  snprintf(pFig->szBaud, sizeof pFig->szBaud, "%lu", (unsigned long)pOptions->nBaud);
  snprintf(pFig->szNode, sizeof pFig->szNode, "%d", nNode);
  snprintf(pFig->szSecurity, sizeof pFig->szSecurity, "%u", (unsigned)pOptions->nSecurity);
  snprintf(pFig->szUser, sizeof pFig->szUser, "%u", (unsigned)pOptions->nUserNumber);
  snprintf(pFig->szMinutes, sizeof pFig->szMinutes, "%d", (int)pOptions->nTimeLeft);
  snprintf(pFig->szSeconds, sizeof pFig->szSeconds, "%ld", 60L * pOptions->nTimeLeft);
  HostSplitName(pOptions->szCallerName, pFig->szFirst, pFig->szLast, sizeof pFig->szFirst);
  pFig->pszAnsi = pOptions->nEmulation != 0 ? "1" : "0";
}

/* WWIV's door.sys: the 31-line form, but line 1 "COM1" without the colon other hosts write. */
static int HostDoorSys(const tHostOptions *pOptions, const tHostFigures *pFig, const char *pszEnd,
                       tHostDropFile *pFile) {
  const char *apszLines[] = {"COM1", pFig->szBaud, "8", pFig->szNode, pFig->szBaud, "Y", "Y", "Y", "Y",
                             pOptions->szCallerName, "Local", "000-000-0000", "000-000-0000", "",
                             pFig->szSecurity, "1", "01/01/27", pFig->szSeconds, pFig->szMinutes,
                             pOptions->nEmulation != 0 ? "GR" : "NG", "25", "N", "", "", "12/31/99",
                             pFig->szUser, "Y", "0", "0", "0", "999999"};
  return HostJoinLines(pFile, "door.sys", apszLines, sizeof apszLines / sizeof apszLines[0], pszEnd);
}

static int HostDorInfo(const tHostOptions *pOptions, const tHostFigures *pFig, const char *pszEnd,
                       tHostDropFile *pFile) {
  char szLine[64];
  snprintf(szLine, sizeof szLine, "%s BAUD,N,8,1", pFig->szBaud);
  const char *apszLines[] = {pOptions->szBBSName, "Sysop", "", "COM1", szLine, "0", pFig->szFirst,
                             pFig->szLast, "Local", pFig->pszAnsi, pFig->szSecurity, pFig->szMinutes};
  return HostJoinLines(pFile, "dorinfo1.def", apszLines, sizeof apszLines / sizeof apszLines[0], pszEnd);
}

/* WWIV's own chain.txt: record, alias, name, ..., seconds left, ..., speed, port, BBS name. */
static int HostChainTxt(const tHostOptions *pOptions, const tHostFigures *pFig, const char *pszEnd,
                        tHostDropFile *pFile) {
  const char *pszAlias = pOptions->szCallerAlias[0] ? pOptions->szCallerAlias : pOptions->szCallerName;
  const char *apszLines[] = {pFig->szUser, pszAlias, pOptions->szCallerName, "", "21", "M", "0",
                             "01/01/27", "80", "25", pFig->szSecurity, "0", "0", pFig->pszAnsi, "1",
                             pFig->szSeconds, "gfiles/", "data/", "", pFig->szBaud, "1",
                             pOptions->szBBSName, "Sysop", "0", "0", "0", "0", "0", "8N1", "0", "0"};
  return HostJoinLines(pFile, "chain.txt", apszLines, sizeof apszLines / sizeof apszLines[0], pszEnd);
}

static int HostCallInfo(const tHostOptions *pOptions, const tHostFigures *pFig, const char *pszEnd,
                        tHostDropFile *pFile) {
  const char *apszLines[] = {pOptions->szCallerName, "5", "Local", pFig->szSecurity, pFig->szMinutes,
                             pOptions->nEmulation != 0 ? "COLOR" : "MONO", "", pFig->szUser, "0",
                             "00:00", "00:00", "00:00", "0", "0", "0", "0", "000-000-0000", "01/01/27 00:00",
                             "NOVICE", "All", "01/01/27", "1", "25", "0", "0", "0", "0", "0", "8N1",
                             "LOCAL", "COM1", "01/01/27", "0", "0", "0", "0"};
  return HostJoinLines(pFile, "callinfo.bbs", apszLines, sizeof apszLines / sizeof apszLines[0], pszEnd);
}

int HostDropFiles(const tHostOptions *pOptions, int nNode, int hLine, tHostDropSet *pSet) {
  const tHostModeDef *pMode = HostModeDef(pOptions->eMode);
  pSet->nCount = 0;
  tHostDropFile *pDoor32 = &pSet->aFiles[0];
  pDoor32->pszName = pMode->pszDoor32Name;
  pDoor32->nLength = HostDoor32Text(pOptions, nNode, hLine, pDoor32->szText, sizeof pDoor32->szText);
  if (pDoor32->nLength == 0) return 0;
  pSet->nCount = 1;
  if (!pMode->bEveryFormat) return 1;

  tHostFigures Figures;
  HostFillFigures(pOptions, nNode, &Figures);
  int (*const apfWriters[])(const tHostOptions *, const tHostFigures *, const char *, tHostDropFile *) = {
      HostDoorSys, HostDorInfo, HostChainTxt, HostCallInfo};
  for (auto pfWriter : apfWriters) {
    if (!pfWriter(pOptions, &Figures, pMode->pszLineEnd, &pSet->aFiles[pSet->nCount])) return 0;
    ++pSet->nCount;
  }
  return 1;
}

/* ---- telnet on a relayed line ---- */

enum { kTelnetData = 0, kTelnetCommand, kTelnetOption, kTelnetSub, kTelnetSubIAC, kTelnetAfterCR };

enum { kIAC = 255, kSB = 250, kSE = 240, kWILL = 251, kDONT = 254 };

size_t HostTelnetFromCaller(int *pnState, const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut) {
  size_t nOut = 0;
  for (size_t i = 0; i < nLength; ++i) {
    uint8_t bt = pbtIn[i];
    switch (*pnState) {
    case kTelnetAfterCR:
      *pnState = kTelnetData;
      if (bt == 0) break;
      [[fallthrough]];
    case kTelnetData:
      if (bt == kIAC) {
        *pnState = kTelnetCommand;
      } else {
        pbtOut[nOut++] = bt;
        if (bt == '\r') *pnState = kTelnetAfterCR;
      }
      break;
    case kTelnetCommand:
      if (bt == kIAC) pbtOut[nOut++] = bt;
      *pnState = bt == kSB ? kTelnetSub : (bt >= kWILL && bt <= kDONT) ? kTelnetOption : kTelnetData;
      break;
    case kTelnetOption: *pnState = kTelnetData; break;
    case kTelnetSub:
      if (bt == kIAC) *pnState = kTelnetSubIAC;
      break;
    case kTelnetSubIAC: *pnState = bt == kSE ? kTelnetData : kTelnetSub; break;
    default: *pnState = kTelnetData; break;
    }
  }
  return nOut;
}

size_t HostTelnetToCaller(const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut) {
  size_t nOut = 0;
  for (size_t i = 0; i < nLength; ++i) {
    pbtOut[nOut++] = pbtIn[i];
    if (pbtIn[i] == kIAC) pbtOut[nOut++] = kIAC;
  }
  return nOut;
}
