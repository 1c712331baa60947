/*
** ODDropFind.cpp - choosing the drop file: the file drop_file_path names, or the search through the
** directories a BBS may have written it to; then reading it in its name's format.
**
** Names are matched without regard to case, so a Linux host that writes DOOR32.SYS is found as
** surely as one that writes door32.sys.
*/
#include <cstdio>
#include <cstring>

#include "ODDrop.h"
#include "ODDropPlat.h"
#include "ODInEx.h"
#include "ODPlat.h"
#include "ODUtil.h"

char szODDropFileDir[kODDropPathSize] = "";
int32_t nODDropMinutesUsed = 0;

enum { kODDropNameSize = 16 };

/* The list in search order; entry 1 stands for the node's DORINFO name. */
static constexpr const char *apszDropFileNames[kODDropNameCount] = {
    "exitinfo.bbs", "dorinfo1.def", "chain.txt",  "sfdoors.dat", "door.sys",   "callinfo.bbs",
    "sfmain.dat",   "sffile.dat",   "sfmess.dat", "sfsysop.dat", "tribbs.sys", "door32.sys"};

/* The reader of each entry. */
static const tODDropReader apfDropFileReaders[kODDropNameCount] = {
    ODDropReadExitInfo, ODDropReadDorInfo, ODDropReadChainTxt, ODDropReadSFDoors,
    ODDropReadDoorSys, ODDropReadCallInfo, ODDropReadSFDoors, ODDropReadSFDoors,
    ODDropReadSFDoors, ODDropReadSFDoors, ODDropReadTriBBS,   ODDropReadDoor32};

/* Environment variables naming BBS directories, searched after drop_file_path and ".". */
static constexpr const char *apszDropFileDirVars[] = {"RA", "QUICK", "PCB", "BBS", "WCNODEID",
                                                      "SBBSNODE"};

/* List names are kept in lower case; the directory match ignores case. */
void ODDropListName(int nIndex, uint16_t nNode, char *pszName, size_t nSize) {
  if (nIndex == kODDropIndexDorInfo)
    ODDropDorInfoName(nNode, pszName, nSize);
  else
    ODStringCopy(pszName, (nIndex >= 0 && nIndex < kODDropNameCount) ? apszDropFileNames[nIndex] : "",
                 nSize);
}

/* The path of pszName in pszDir, with one separator between; 0 when it does not fit nSize. */
static int ODDropJoinPath(const char *pszDir, const char *pszName, char *pszPath, size_t nSize) {
  size_t nDir = strlen(pszDir);
  char szSeparator[2] = {ODDropPlatSeparator(), '\0'};
  if (nDir == 0 || ODDropPlatIsSeparator(pszDir[nDir - 1])) szSeparator[0] = '\0';
  int nLength = snprintf(pszPath, nSize, "%s%s%s", pszDir, szSeparator, pszName);
  return nLength >= 0 && (size_t)nLength < nSize;
}

/* A plain file (not a directory, not hidden or system) that can be opened for reading. */
static int ODDropIsUsableFile(const char *pszPath, int bCheckAttributes) {
  uint64_t nSize = 0, nWritten = 0;
  if (!ODDropPlatRegularFile(pszPath, &nSize, &nWritten)) return 0;
  if (bCheckAttributes && ODDropPlatIsHiddenOrSystem(pszPath)) return 0;
  FILE *pFile = fopen(pszPath, "r");
  if (pFile == nullptr) return 0;
  fclose(pFile);
  return 1;
}

/*
** A directory entry spelling pszWanted in any case replaces the match kept so far when it is the
** exact spelling, or comes first in name order, so the choice does not depend on the directory's
** order.
*/
static void ODDropPreferName(const char *pszName, const char *pszWanted, char *pszMatch) {
  if (ODStringCompareNoCase(pszName, pszWanted) != 0 || strcmp(pszMatch, pszWanted) == 0) return;
  if (pszMatch[0] == '\0' || strcmp(pszName, pszWanted) == 0 || strcmp(pszName, pszMatch) < 0)
    ODStringCopy(pszMatch, pszName, kODDropNameSize);
}

/* The names looked for in one directory and the entry kept for each. */
struct tODDropNameMatch {
  const char (*paszWanted)[kODDropNameSize];
  char (*paszMatch)[kODDropNameSize];
  int nNames;
};

static int ODDropMatchEntry(const char *pszName, void *pContext) {
  const tODDropNameMatch *pMatch = static_cast<const tODDropNameMatch *>(pContext);
  if (strlen(pszName) >= kODDropNameSize) return 1;
  for (int i = 0; i < pMatch->nNames; ++i)
    ODDropPreferName(pszName, pMatch->paszWanted[i], pMatch->paszMatch[i]);
  return 1;
}

/* The directory's entry for each list name. */
static void ODDropMatchNames(const char *pszDir, uint16_t nNode,
                             char aszMatch[kODDropNameCount][kODDropNameSize]) {
  char aszList[kODDropNameCount][kODDropNameSize];
  for (int i = 0; i < kODDropNameCount; ++i) {
    ODDropListName(i, nNode, aszList[i], kODDropNameSize);
    aszMatch[i][0] = '\0';
  }
  tODDropNameMatch Match = {aszList, aszMatch, kODDropNameCount};
  ODPlatForEachName(pszDir, ODDropMatchEntry, &Match);
}

int ODDropFindInDir(const char *pszDir, const char *pszName, char *pszPath, size_t nSize) {
  if (strlen(pszName) >= kODDropNameSize) return 0;
  char aszWanted[1][kODDropNameSize], aszMatch[1][kODDropNameSize] = {""};
  ODStringCopy(aszWanted[0], pszName, kODDropNameSize);
  tODDropNameMatch Match = {aszWanted, aszMatch, 1};
  ODPlatForEachName(pszDir, ODDropMatchEntry, &Match);
  if (aszMatch[0][0] == '\0') return 0;
  return ODDropJoinPath(pszDir, aszMatch[0], pszPath, nSize) && ODDropIsUsableFile(pszPath, 0);
}

/* An EXITINFO.BBS too small to hold a record is no drop file, and hides none beside it. */
static int ODDropEntryCounts(int nIndex, const char *pszPath) {
  if (!ODDropIsUsableFile(pszPath, 1)) return 0;
  if (nIndex != kODDropIndexExitInfo) return 1;
  uint64_t nSize = 0, nWritten = 0;
  return ODDropPlatRegularFile(pszPath, &nSize, &nWritten) && nSize >= kODExitInfoMinSize;
}

/* File times are in 100-nanosecond steps. */
static constexpr int64_t kODDropTicksPerSecond = 10000000;

/*
** Files closer together than this were written at one moment: a host such as WWIV writes every
** format it knows for each door, in a few milliseconds; 2 seconds also covers file systems that
** keep times in 2-second steps.
*/
static constexpr int64_t kODDropSameMoment = 2 * kODDropTicksPerSecond;

/*
** A later list entry takes over when it is much newer; DOOR32.SYS also when it was written at the
** same moment, since of all the formats only it can name the caller's socket.
*/
static int ODDropReplacesCandidate(int nIndex, uint64_t nTime, uint64_t nCandidateTime) {
  int64_t nNewer = (int64_t)(nTime - nCandidateTime);
  if (nNewer > 10 * kODDropTicksPerSecond) return 1;
  if (nIndex != kODDropIndexDoor32) return 0;
  return (nNewer < 0 ? -nNewer : nNewer) <= kODDropSameMoment;
}

/* Walks the list in order; see the header for the 10-second rule and the DOOR32.SYS tie. */
int ODSearchInDir(const char *pszDir, uint16_t nNode, int *pnIndex, char *pszPath, size_t nSize) {
  char aszMatch[kODDropNameCount][kODDropNameSize];
  ODDropMatchNames(pszDir, nNode, aszMatch);
  int nCandidate = -1;
  char szCandidate[kODDropPathSize] = "";
  uint64_t nCandidateTime = 0;
  for (int i = 0; i < kODDropNameCount; ++i) {
    if (i == kODDropIndexChainTxt && nCandidate == kODDropIndexDorInfo) continue;
    if (aszMatch[i][0] == '\0') continue;
    char szPath[kODDropPathSize];
    if (!ODDropJoinPath(pszDir, aszMatch[i], szPath, sizeof szPath) || !ODDropEntryCounts(i, szPath))
      continue;
    uint64_t nFileSize = 0, nTime = 0;
    if (!ODDropPlatRegularFile(szPath, &nFileSize, &nTime)) continue;
    if (nCandidate < 0 || ODDropReplacesCandidate(i, nTime, nCandidateTime)) {
      nCandidate = i;
      ODStringCopy(szCandidate, szPath, sizeof szCandidate);
      nCandidateTime = nTime;
    }
  }
  if (nCandidate < 0 || strlen(szCandidate) + 1 > nSize) return 0;
  ODStringCopy(pszPath, szCandidate, nSize);
  *pnIndex = nCandidate;
  return 1;
}

/* The length of the root that starts pszPath: "/" or "\\", or a drive's "C:\\" on Windows; 0 for none. */
static size_t ODDropRootLength(const char *pszPath) {
  if (ODDropPlatIsSeparator(pszPath[0])) return 1;
  int bDrives = ODDropPlatIsSeparator('\\');
  if (bDrives && pszPath[0] != '\0' && pszPath[1] == ':') return ODDropPlatIsSeparator(pszPath[2]) ? 3 : 2;
  return 0;
}

void ODDropParentDir(const char *pszPath, char *pszDir, size_t nSize) {
  size_t nRoot = ODDropRootLength(pszPath), nEnd = strlen(pszPath);
  while (nEnd > nRoot && !ODDropPlatIsSeparator(pszPath[nEnd - 1])) --nEnd;
  while (nEnd > nRoot && ODDropPlatIsSeparator(pszPath[nEnd - 1])) --nEnd;
  if (nSize == 0) return;
  if (nEnd + 1 < nSize) nSize = nEnd + 1;
  ODStringCopy(pszDir, pszPath, nSize);
}

/* The directory a drop file came from, as an absolute path: the door may change directory. */
static void ODDropRememberDir(const char *pszDir) {
  if (!ODDropPlatAbsolutePath(pszDir, szODDropFileDir, sizeof szODDropFileDir))
    szODDropFileDir[0] = '\0';
}

/* Searches one directory and, when it holds a drop file, remembers the directory. */
static int ODDropSearchOne(const char *pszDir, int *pnIndex, char *pszPath, size_t nSize) {
  if (!ODSearchInDir(pszDir, od_control.node_number, pnIndex, pszPath, nSize)) return 0;
  ODDropRememberDir(pszDir);
  return 1;
}

/* The first directory holding any of the names ends the search, even if its file is unreadable. */
int ODSearchForDropFile(int *pnIndex, char *pszPath, size_t nSize) {
  if (od_control.drop_file_path[0] != '\0' &&
      ODDropSearchOne(od_control.drop_file_path, pnIndex, pszPath, nSize))
    return 1;
  if (ODDropSearchOne(".", pnIndex, pszPath, nSize)) return 1;
  for (const char *pszVariable : apszDropFileDirVars) {
    const char *pszDir = ODPlatGetEnv(pszVariable);
    if (pszDir != nullptr && pszDir[0] != '\0' && ODDropSearchOne(pszDir, pnIndex, pszPath, nSize))
      return 1;
  }
  return 0;
}

/* 1 when pszText ends with pszEnd, ignoring case. */
static int ODDropEndsWithNoCase(const char *pszText, const char *pszEnd) {
  size_t nText = strlen(pszText), nEnd = strlen(pszEnd);
  return nText >= nEnd && ODStringCompareNoCase(pszText + nText - nEnd, pszEnd) == 0;
}

/* Any "dorinfo?.def" named outright, whatever its node. */
static int ODDropIsDorInfoPath(const char *pszPath) {
  size_t nLength = strlen(pszPath);
  if (nLength < 12 || !ODDropEndsWithNoCase(pszPath, ".def")) return 0;
  char szStart[8];
  ODStringCopy(szStart, pszPath + nLength - 12, sizeof szStart);
  return ODStringCompareNoCase(szStart, "dorinfo") == 0;
}

/* The list entry whose name pszPath ends with, or -1. */
static int ODDropIndexOfPath(const char *pszPath) {
  if (ODDropIsDorInfoPath(pszPath)) return kODDropIndexDorInfo;
  for (int i = 0; i < kODDropNameCount; ++i) {
    char szName[kODDropNameSize];
    ODDropListName(i, od_control.node_number, szName, sizeof szName);
    if (ODDropEndsWithNoCase(pszPath, szName)) return i;
  }
  return -1;
}

/* Reads into a copy of the control block; only a complete reading replaces it. */
int ODDropReadAs(int nIndex, const char *pszPath) {
  if (nIndex < 0 || nIndex >= kODDropNameCount) return 0;
  if (apszDropFileInfo[0] == nullptr) return 0;
  tODDropRecord *pRecord = &ODDropFileRecord;
  if (!ODDropRecordLoad(pRecord, pszPath)) return 0;
  for (char *pszBuffer : apszDropFileInfo) pszBuffer[0] = '\0';
  tODControl Stage = od_control;
  Stage.drop_file_extended = 0;
  tODDropFacts Facts = {};
  if (!apfDropFileReaders[nIndex](pRecord, &Stage, &Facts)) {
    for (char *pszBuffer : apszDropFileInfo) pszBuffer[0] = '\0';
    ODDropRecordFree(pRecord);
    return 0;
  }
  od_control = Stage;
  if (Facts.bEightBit) bUserEightBit = 1;
  if (Facts.bTelnet) bODTelnetSocket = 1;
  pRecord->AsRead = Stage;
  pRecord->chSpeedChoice = Facts.chSpeedChoice;
  return 1;
}

/* drop_file_path names the file itself: read it by its name, or 0 to search instead. */
static int ODDropReadNamedFile(int *pbRead) {
  const char *pszPath = od_control.drop_file_path;
  if (pszPath[0] == '\0' || !ODDropIsUsableFile(pszPath, 0)) return 0;
  int nIndex = ODDropIndexOfPath(pszPath);
  if (nIndex < 0) return 0;
  char szDir[kODDropPathSize];
  ODDropParentDir(pszPath, szDir, sizeof szDir);
  ODDropRememberDir(szDir[0] != '\0' ? szDir : ".");
  *pbRead = ODDropReadAs(nIndex, pszPath);
  return 1;
}

/* Kind 100 when nothing could be read, so the caller sees the same as for no file at all. */
int ODDropFindAndRead(void) {
  int bRead = 0;
  if (!ODDropReadNamedFile(&bRead)) {
    char szPath[kODDropPathSize];
    int nIndex = -1;
    if (ODSearchForDropFile(&nIndex, szPath, sizeof szPath)) bRead = ODDropReadAs(nIndex, szPath);
  }
  if (!bRead) {
    od_control.drop_file_kind = kODDropKindNone;
    od_control.drop_file_extended = 0;
  }
  return bRead;
}
