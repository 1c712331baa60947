/*
** ODDrop.h - drop files: finding the one the BBS wrote, the line rules every text format shares,
** the readers of DOOR32.SYS, DORINFOn.DEF and DOOR.SYS, and the write-back at exit.
**
** A reader works on a copy of the control block and the kit takes the copy only when the whole
** file was readable, so a file that turns out to be unreadable halfway leaves nothing behind.
*/
#ifndef ODDROP_H
#define ODDROP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "doorkit.h"

/* drop_file_kind values. */
enum {
  kODDropKindDorInfo = 0,
  kODDropKindExitInfoBasic = 1,    /* RemoteAccess 1.x, 452 to 476 bytes */
  kODDropKindExitInfoExtended = 2, /* RemoteAccess 1.x with the extended record */
  kODDropKindChainTxt = 3,
  kODDropKindSFDoors = 4,
  kODDropKindCallInfo = 5,
  kODDropKindDoorSys = 6,
  kODDropKindDoorSysShort = 7,
  kODDropKindExitInfoQuick = 8, /* QuickBBS */
  kODDropKindConfigured = 9,
  kODDropKindDoorSysFull = 10,
  kODDropKindExitInfoRA2 = 11, /* RemoteAccess 2.x */
  kODDropKindTriBBS = 12,
  kODDropKindDoor32 = 13,
  kODDropKindBBSDev = 14,
  kODDropKindNone = 100
};

/* Entries of the name list that the search walks. */
enum {
  kODDropIndexExitInfo = 0,
  kODDropIndexDorInfo = 1,
  kODDropIndexChainTxt = 2,
  kODDropIndexSFDoors = 3,
  kODDropIndexDoorSys = 4,
  kODDropIndexCallInfo = 5,
  kODDropIndexTriBBS = 10,
  kODDropIndexDoor32 = 11,
  kODDropNameCount = 12
};

enum {
  kODDropLineMax = 254,     /* significant characters of one line */
  kODDropCarriedCount = 25, /* carried-line buffers */
  kODDropCarriedSize = 81,  /* each holds at most 79 characters, line end included */
  kODDropCarriedMax = 79,
  kODDropPathSize = 512     /* longest drop-file path the kit handles */
};

/* Lines a format does not interpret but writes back verbatim; null outside a session. */
extern char *apszDropFileInfo[kODDropCarriedCount];
/* 1 when the buffers were allocated (each starts empty). */
int ODDropCarriedAlloc(void);
void ODDropCarriedFree(void);

/* The directory the drop file was found in (absolute); EXITINFO.BBS lives there too. */
extern char szODDropFileDir[kODDropPathSize];

/* One line of a text drop file: its text without the line end, and the line end itself. */
struct tODDropLine {
  char szText[kODDropLineMax + 1];
  char szEnd[3]; /* "\n", "\r\n" or "" at the end of the file */
};

/*
** Takes the line that starts at pch (nLeft bytes remain): the text up to the line feed, of which
** the first kODDropLineMax characters are kept. Returns the bytes it spans, line end included; 0
** when nothing is left.
*/
size_t ODDropSplitLine(const char *pch, size_t nLeft, tODDropLine *pLine);

/*
** The leading-decimal rule: leading blanks, an optional sign, digits; anything else ends the
** number. ODDropNumber gives 0 without digits; ODDropParseNumber tells whether there were any.
** Values beyond 64 bits stop growing at the limit.
*/
int64_t ODDropNumber(const char *pszText);
int ODDropParseNumber(const char *pszText, int64_t *pnValue);
/* n limited to lo..hi. */
int64_t ODDropClamp(int64_t n, int64_t nLow, int64_t nHigh);
/* Minutes fitted to the 16-bit time-left field. */
int16_t ODDropMinutesField(int64_t nMinutes);

/*
** Name normalisation: lower case, one trailing line feed and then one carriage return removed,
** upper case at the start and after a space, tab, comma, hyphen or full stop.
*/
void ODStringToName(char *pszText);

/*
** Copies the line's text cut to nChars characters into pszDest (nChars + 1 bytes or more), without
** the carriage returns it ends with.
*/
void ODDropTake(const tODDropLine *pLine, char *pszDest, size_t nChars);
/* The same, normalised as a name. */
void ODDropTakeName(const tODDropLine *pLine, char *pszDest, size_t nChars);
/* Appends a space and pszWord to the name in pszName, keeping it to nChars characters. */
void ODDropAppendName(char *pszName, const char *pszWord, size_t nChars);
/* A line's number fitted to its field: out-of-range values become the nearest one it holds. */
uint16_t ODDropWord(const tODDropLine *pLine);
int16_t ODDropMinutes(const tODDropLine *pLine);
uint32_t ODDropUnsigned(const tODDropLine *pLine);
int32_t ODDropCount(const tODDropLine *pLine);
/* A port counted from 1, as com_port counts it from 0. */
int16_t ODDropPortNumber(const tODDropLine *pLine);
/* "COM" and a digit (any case): 1 with the port (digit - 1) stored; anything else is no port. */
int ODDropComPortLine(const char *pszText, int16_t *pnPort);
/* Keeps the line in carried buffer nBuffer, cut to fit, always ending with a line end. */
void ODDropCarry(int nBuffer, const tODDropLine *pLine);
/* The 8-bit sign of a data-bits line: first non-blank character 8, or ",8," anywhere. */
int ODDropLineSaysEightBit(const char *pszText);
/* 1 when the text holds the letter (given in upper case) in either case. */
int ODDropContainsNoCase(const char *pszText, char chLetter);

/* What a reader learns besides the control block. */
struct tODDropFacts {
  int bEightBit;     /* the caller's line is 8-bit clean */
  int bTelnet;       /* DOOR32.SYS comm type 2: speak telnet on the socket */
  int bLocalCommType; /* DOOR32.SYS comm type 0 */
  int bNumberedLine; /* DOOR.SYS "COM0:SOCKET n" or "COM0:HANDLE n" */
  char chSpeedChoice; /* DOOR.SYS line 5: 'N', 'Y', or 0 for a number */
};

struct tODDropFormat;

enum { kODDropRulesMax = 64 }; /* lines of the longest format */

/* Where one line of the file sits in the text that was read. */
struct tODDropSpan {
  size_t nStart;  /* offset of its first byte */
  size_t nLength; /* bytes, line end included */
};

/*
** The session's drop file: where it is, its own line-end style, every byte of it as read, the
** table it was read by and which line each entry of the table took, and the control block as the
** file gave it. The write-back compares against that copy to learn what the door changed.
*/
struct tODDropRecord {
  char szPath[kODDropPathSize]; /* absolute, resolved when the file was read */
  char szLineEnd[3];            /* "\r\n" or "\n", as the file's first line ends */
  char *pchText;
  size_t nSize;
  tODDropSpan *paLines;
  size_t nLines;
  const tODDropFormat *pFormat; /* null when no text drop file was read */
  const struct tODExitInfoLayout *pExitInfo; /* the EXITINFO.BBS layout, null for a text file */
  int anRuleLine[kODDropRulesMax]; /* the file line each table entry read, -1 when none */
  tODControl AsRead;
  char chSpeedChoice; /* DOOR.SYS line 5: 'N', 'Y', or 0 for a number */
};
extern tODDropRecord ODDropFileRecord;

/*
** Loads the file at pszPath whole into the record, with its absolute path and line ends. 1 on
** success; 0 leaves the record empty.
*/
int ODDropRecordLoad(tODDropRecord *pRecord, const char *pszPath);
/*
** The session has started: what start-up made of the file's values (defaults, the command line's
** speed) is what the door found, so the write-back counts only what changes after this. The
** speed and the minutes are the ones the exit puts back.
*/
void ODDropRecordNoteStart(tODDropRecord *pRecord, uint32_t nDropFileSpeed, int16_t nStartingMinutes);
/* Frees the record's text; the record is empty afterwards. */
void ODDropRecordFree(tODDropRecord *pRecord);
/* Line nLine (counted from 0) of the record, cut by the line rules; 0 past the end. */
int ODDropRecordLine(const tODDropRecord *pRecord, size_t nLine, tODDropLine *pLine);

/* A format reader: 1 when every required line was there, with the kind set in *pControl. */
typedef int (*tODDropReader)(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
int ODDropReadDoor32(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
int ODDropReadDorInfo(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
int ODDropReadDoorSys(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
int ODDropReadChainTxt(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
int ODDropReadSFDoors(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
int ODDropReadCallInfo(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
int ODDropReadTriBBS(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);
/* EXITINFO.BBS by its size, then the dorinfo1.def beside it, whose values win. */
int ODDropReadExitInfo(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts);

/* An EXITINFO.BBS smaller than this holds no record, and the search passes it by. */
enum { kODExitInfoMinSize = 452 };

/* The node's DORINFO name: dorinfo0-9.def, dorinfoA-Z.def for 10 to 35, else dorinfo1.def. */
void ODDropDorInfoName(uint16_t nNode, char *pszName, size_t nSize);

/* The list name of entry nIndex for node nNode (entry 1 is the node's DORINFO name). */
void ODDropListName(int nIndex, uint16_t nNode, char *pszName, size_t nSize);

/*
** Looks through one directory for the list names (any case) and picks the winner: the first one
** found, unless a later one was written more than 10 seconds after it, or is a DOOR32.SYS written
** within 2 seconds of it (hosts that write every format at once). 1 with the entry and the full
** path stored, 0 when none of the names is there.
*/
int ODSearchInDir(const char *pszDir, uint16_t nNode, int *pnIndex, char *pszPath, size_t nSize);

/* The file named pszName (any case) in pszDir: 1 with its full path stored, 0 when there is none. */
int ODDropFindInDir(const char *pszDir, const char *pszName, char *pszPath, size_t nSize);

/*
** The directory part of pszPath without the separators that end it, a root kept whole ("/",
** "C:\"); "" for a bare name. Cut to nSize.
*/
void ODDropParentDir(const char *pszPath, char *pszDir, size_t nSize);

/*
** Searches drop_file_path, the current directory and the directories named by RA, QUICK, PCB,
** BBS, WCNODEID and SBBSNODE, and stops in the first one holding a drop file. 1 when found.
*/
int ODSearchForDropFile(int *pnIndex, char *pszPath, size_t nSize);

/*
** Reads pszPath in the format of list entry nIndex. On success the control block, the 8-bit flag
** and the telnet wish take what the file said and the path is kept; 0 leaves everything as it was.
*/
int ODDropReadAs(int nIndex, const char *pszPath);

/*
** Finds and reads the drop file named by drop_file_path or found by the search (kind 100 when
** none could be read). 1 when one was read.
*/
int ODDropFindAndRead(void);

/*
** Writes the drop file back at exit for the formats that are written back: every line as it was
** read, except the lines whose field the door changed, which take the new value in the file's own
** line-end style. Failures set error_code (4 when the file cannot be created, 8 when a write or
** the close fails) and are otherwise ignored.
*/
void ODDropWriteBack(void);

/*
** Rewrites the EXITINFO.BBS record read at start in place ("r+b"), at the offsets of the fields
** the door changed, with the minutes used and whether the call is being hung up (bHangingUp);
** every other byte stays as read. Nothing happens when no record was read. Failures set
** error_code: 4 when the file cannot be opened, 8 when a write or the close fails.
*/
void ODDropExitInfoWriteBack(int bHangingUp);

/* At exit remote_bps holds the drop file's own speed again; 0 is a local session. */
int ODDropIsLocalSession(const tODControl *pControl);

/* The minutes the drop file says the caller used before (EXITINFO.BBS); the exit updates it. */
extern int32_t nODDropMinutesUsed;

#endif
