/*
** ODDropFind.cpp - choosing the drop file: the file drop_file_path names, or the search through the
** directories a BBS may have written it to; then reading it in its name's format.
**
** Names are matched without regard to case, so a Linux host that writes DOOR32.SYS is found as
** surely as one that writes door32.sys.
*/
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ODDrop.h"
#include "ODDropPlat.h"
#include "ODInEx.h"
#include "ODPlat.h"
#include "ODUtil.h"

namespace fs = std::filesystem;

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

/* A plain file (not a directory, not hidden or system) that can be opened for reading. */
static int ODDropIsUsableFile(const fs::path &Path, int bCheckAttributes) {
  std::error_code ec;
  if (!fs::is_regular_file(Path, ec) || ec) return 0;
  std::string Text = Path.string();
  if (bCheckAttributes && ODDropPlatIsHiddenOrSystem(Text.c_str())) return 0;
  FILE *pFile = fopen(Text.c_str(), "r");
  if (pFile == nullptr) return 0;
  fclose(pFile);
  return 1;
}

/* Copies a path into a fixed buffer; 0 when it does not fit. */
static int ODDropStorePath(const fs::path &Path, char *pszDest, size_t nSize) {
  std::string Text = Path.string();
  if (Text.size() + 1 > nSize) return 0;
  ODStringCopy(pszDest, Text.c_str(), nSize);
  return 1;
}

/*
** A directory entry spelling pszWanted in any case replaces the match kept so far when it is the
** exact spelling, or comes first in name order, so the choice does not depend on the directory's
** order.
*/
static void ODDropPreferName(const std::string &Name, const char *pszWanted, char *pszMatch) {
  if (ODStringCompareNoCase(Name.c_str(), pszWanted) != 0 || strcmp(pszMatch, pszWanted) == 0) return;
  if (pszMatch[0] == '\0' || Name == pszWanted || strcmp(Name.c_str(), pszMatch) < 0)
    ODStringCopy(pszMatch, Name.c_str(), kODDropNameSize);
}

/* The directory's entry for each list name. */
static void ODDropMatchNames(const fs::path &Dir, uint16_t nNode,
                             char aszMatch[kODDropNameCount][kODDropNameSize]) {
  char aszList[kODDropNameCount][kODDropNameSize];
  for (int i = 0; i < kODDropNameCount; ++i) {
    ODDropListName(i, nNode, aszList[i], kODDropNameSize);
    aszMatch[i][0] = '\0';
  }
  std::error_code ec;
  for (fs::directory_iterator It(Dir, ec), End; !ec && It != End; It.increment(ec)) {
    std::string Name = It->path().filename().string();
    if (Name.size() >= kODDropNameSize) continue;
    for (int i = 0; i < kODDropNameCount; ++i) ODDropPreferName(Name, aszList[i], aszMatch[i]);
  }
}

int ODDropFindInDir(const char *pszDir, const char *pszName, char *pszPath, size_t nSize) {
  if (strlen(pszName) >= kODDropNameSize) return 0;
  char szMatch[kODDropNameSize] = "";
  std::error_code ec;
  for (fs::directory_iterator It(fs::path(pszDir), ec), End; !ec && It != End; It.increment(ec)) {
    std::string Name = It->path().filename().string();
    if (Name.size() < kODDropNameSize) ODDropPreferName(Name, pszName, szMatch);
  }
  if (szMatch[0] == '\0') return 0;
  fs::path Path = fs::path(pszDir) / szMatch;
  return ODDropIsUsableFile(Path, 0) && ODDropStorePath(Path, pszPath, nSize);
}

/* An EXITINFO.BBS too small to hold a record is no drop file, and hides none beside it. */
static int ODDropEntryCounts(int nIndex, const fs::path &Path) {
  if (!ODDropIsUsableFile(Path, 1)) return 0;
  if (nIndex != kODDropIndexExitInfo) return 1;
  std::error_code ec;
  uintmax_t nSize = fs::file_size(Path, ec);
  return !ec && nSize >= kODExitInfoMinSize;
}

/*
** Files closer together than this were written at one moment: a host such as WWIV writes every
** format it knows for each door, in a few milliseconds; 2 seconds also covers file systems that
** keep times in 2-second steps.
*/
static constexpr std::chrono::seconds kODDropSameMoment{2};

/*
** A later list entry takes over when it is much newer; DOOR32.SYS also when it was written at the
** same moment, since of all the formats only it can name the caller's socket.
*/
static int ODDropReplacesCandidate(int nIndex, fs::file_time_type Time, fs::file_time_type CandidateTime) {
  if (Time - CandidateTime > std::chrono::seconds(10)) return 1;
  if (nIndex != kODDropIndexDoor32) return 0;
  fs::file_time_type::duration Gap = Time > CandidateTime ? Time - CandidateTime : CandidateTime - Time;
  return Gap <= kODDropSameMoment;
}

/* Walks the list in order; see the header for the 10-second rule and the DOOR32.SYS tie. */
int ODSearchInDir(const char *pszDir, uint16_t nNode, int *pnIndex, char *pszPath, size_t nSize) {
  fs::path Dir(pszDir);
  char aszMatch[kODDropNameCount][kODDropNameSize];
  ODDropMatchNames(Dir, nNode, aszMatch);
  int nCandidate = -1;
  fs::path CandidatePath;
  fs::file_time_type CandidateTime{};
  for (int i = 0; i < kODDropNameCount; ++i) {
    if (i == kODDropIndexChainTxt && nCandidate == kODDropIndexDorInfo) continue;
    if (aszMatch[i][0] == '\0') continue;
    fs::path Path = Dir / aszMatch[i];
    if (!ODDropEntryCounts(i, Path)) continue;
    std::error_code ec;
    fs::file_time_type Time = fs::last_write_time(Path, ec);
    if (ec) continue;
    if (nCandidate < 0 || ODDropReplacesCandidate(i, Time, CandidateTime)) {
      nCandidate = i;
      CandidatePath = Path;
      CandidateTime = Time;
    }
  }
  if (nCandidate < 0 || !ODDropStorePath(CandidatePath, pszPath, nSize)) return 0;
  *pnIndex = nCandidate;
  return 1;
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
  if (pszPath[0] == '\0' || !ODDropIsUsableFile(fs::path(pszPath), 0)) return 0;
  int nIndex = ODDropIndexOfPath(pszPath);
  if (nIndex < 0) return 0;
  fs::path Dir = fs::path(pszPath).parent_path();
  ODDropRememberDir(Dir.empty() ? "." : Dir.string().c_str());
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
