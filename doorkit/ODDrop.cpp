/*
** ODDrop.cpp - the line rules every text drop file shares, and the readers of DOOR32.SYS,
** DORINFOn.DEF and DOOR.SYS.
**
** Each reader takes the lines in order and stops with 0 at the first required line that is
** missing; the caller then throws the whole reading away.
*/
#include "ODDrop.h"

#include <cstdlib>
#include <cstring>

#include "ODUtil.h"

char *apszDropFileInfo[kODDropCarriedCount] = {};
static char *pchCarriedBlock = nullptr;

/* The 25 buffers in one block; a second call keeps the first block. */
int ODDropCarriedAlloc(void) {
  if (pchCarriedBlock != nullptr) return 1;
  pchCarriedBlock = static_cast<char *>(calloc(kODDropCarriedCount, kODDropCarriedSize));
  if (pchCarriedBlock == nullptr) return 0;
  for (int i = 0; i < kODDropCarriedCount; ++i)
    apszDropFileInfo[i] = pchCarriedBlock + (size_t)i * kODDropCarriedSize;
  return 1;
}

/* Frees the buffers; the pointers become null, so nothing can be carried until the next start. */
void ODDropCarriedFree(void) {
  free(pchCarriedBlock);
  pchCarriedBlock = nullptr;
  for (int i = 0; i < kODDropCarriedCount; ++i) apszDropFileInfo[i] = nullptr;
}

/* ---- lines ---- */

/*
** Takes characters up to the line feed; the first kODDropLineMax are kept. A carriage return just
** before the line feed belongs to the line end, not to the text.
*/
int ODDropReadLine(FILE *pFile, tODDropLine *pLine) {
  size_t nKept = 0, nSeen = 0;
  int ch, chPrevious = EOF;
  pLine->szEnd[0] = '\0';
  while ((ch = fgetc(pFile)) != EOF) {
    if (ch == '\n') {
      if (chPrevious == '\r') {
        if (nSeen <= kODDropLineMax) --nKept; /* the CR was kept; drop it */
        ODStringCopy(pLine->szEnd, "\r\n", sizeof pLine->szEnd);
      } else {
        ODStringCopy(pLine->szEnd, "\n", sizeof pLine->szEnd);
      }
      pLine->szText[nKept] = '\0';
      return 1;
    }
    if (nKept < kODDropLineMax) pLine->szText[nKept++] = (char)ch;
    ++nSeen;
    chPrevious = ch;
  }
  pLine->szText[nKept] = '\0';
  return nSeen > 0;
}

/* Stops growing at the 64-bit limit rather than wrapping. */
int ODDropParseNumber(const char *pszText, int64_t *pnValue) {
  while (*pszText == ' ' || *pszText == '\t') ++pszText;
  int bNegative = 0;
  if (*pszText == '+' || *pszText == '-') bNegative = *pszText++ == '-';
  int64_t nValue = 0;
  int bDigits = 0;
  for (; *pszText >= '0' && *pszText <= '9'; ++pszText) {
    int nDigit = *pszText - '0';
    bDigits = 1;
    nValue = nValue > (INT64_MAX - nDigit) / 10 ? INT64_MAX : nValue * 10 + nDigit;
  }
  *pnValue = bNegative ? -nValue : nValue;
  return bDigits;
}

int64_t ODDropNumber(const char *pszText) {
  int64_t nValue = 0;
  ODDropParseNumber(pszText, &nValue);
  return nValue;
}

int64_t ODDropClamp(int64_t n, int64_t nLow, int64_t nHigh) {
  return n < nLow ? nLow : n > nHigh ? nHigh : n;
}

/* Characters after which a name's next letter is a capital. */
static int ODDropIsWordBreak(char ch) {
  return ch == ' ' || ch == '\t' || ch == ',' || ch == '-' || ch == '.';
}

void ODStringToName(char *pszText) {
  size_t nLength = strlen(pszText);
  for (size_t i = 0; i < nLength; ++i)
    if (pszText[i] >= 'A' && pszText[i] <= 'Z') pszText[i] = (char)(pszText[i] - 'A' + 'a');
  if (nLength > 0 && pszText[nLength - 1] == '\n') pszText[--nLength] = '\0';
  if (nLength > 0 && pszText[nLength - 1] == '\r') pszText[--nLength] = '\0';
  for (size_t i = 0; i < nLength; ++i)
    if (i == 0 || ODDropIsWordBreak(pszText[i - 1])) pszText[i] = (char)ODToUpper((unsigned char)pszText[i]);
}

void ODDropTake(const tODDropLine *pLine, char *pszDest, size_t nChars) {
  ODStringCopy(pszDest, pLine->szText, nChars + 1);
}

void ODDropTakeName(const tODDropLine *pLine, char *pszDest, size_t nChars) {
  ODDropTake(pLine, pszDest, nChars);
  ODStringToName(pszDest);
}

/*
** A carried line always keeps a line end: an over-long line is cut before its end, and a line the
** file cut off gets a line feed. Written back without one, it would run into the next line (or
** vanish) and shift every line after it.
*/
void ODDropCarry(int nBuffer, const tODDropLine *pLine) {
  if (nBuffer < 0 || nBuffer >= kODDropCarriedCount || apszDropFileInfo[nBuffer] == nullptr) return;
  const char *pszEnd = pLine->szEnd[0] != '\0' ? pLine->szEnd : "\n";
  size_t nEnd = strlen(pszEnd);
  size_t nText = strnlen(pLine->szText, kODDropCarriedMax - nEnd);
  char *pszBuffer = apszDropFileInfo[nBuffer];
  memcpy(pszBuffer, pLine->szText, nText);
  memcpy(pszBuffer + nText, pszEnd, nEnd + 1);
}

int ODDropLineSaysEightBit(const char *pszText) {
  const char *psz = pszText;
  while (*psz == ' ' || *psz == '\t') ++psz;
  return *psz == '8' || strstr(pszText, ",8,") != nullptr;
}

/* Appends a space and pszWord to the name in pszName, keeping it to nChars characters. */
static void ODDropAppendName(char *pszName, const char *pszWord, size_t nChars) {
  if (pszWord[0] == '\0') return;
  size_t nLength = strlen(pszName);
  if (nLength >= nChars) return;
  pszName[nLength++] = ' ';
  ODStringCopy(pszName + nLength, pszWord, nChars - nLength + 1);
  ODStringToName(pszName);
}

/* 1 when the text holds the letter (given in upper case) in either case. */
static int ODDropContainsNoCase(const char *pszText, char chLetter) {
  for (; *pszText; ++pszText)
    if (ODToUpper((unsigned char)*pszText) == chLetter) return 1;
  return 0;
}

/*
** A line's number fitted to its field: a value the field cannot hold becomes the nearest one it
** can, never a wrapped one.
*/
uint16_t ODDropWord(const tODDropLine *pLine) {
  return (uint16_t)ODDropClamp(ODDropNumber(pLine->szText), 0, 65535);
}

int16_t ODDropMinutes(const tODDropLine *pLine) {
  return (int16_t)ODDropClamp(ODDropNumber(pLine->szText), -32768, 32767);
}

uint32_t ODDropUnsigned(const tODDropLine *pLine) {
  return (uint32_t)ODDropClamp(ODDropNumber(pLine->szText), 0, UINT32_MAX);
}

int32_t ODDropCount(const tODDropLine *pLine) {
  return (int32_t)ODDropClamp(ODDropNumber(pLine->szText), INT32_MIN, INT32_MAX);
}

/* The node's DORINFO name: 0-9 by digit, 10-35 by letter, anything higher shares dorinfo1.def. */
void ODDropDorInfoName(uint16_t nNode, char *pszName, size_t nSize) {
  char chNode = nNode <= 9 ? (char)('0' + nNode) : nNode <= 35 ? (char)('A' + nNode - 10) : '1';
  char szName[] = "dorinfo?.def";
  szName[7] = chNode;
  ODStringCopy(pszName, szName, nSize);
}

/* ---- DOOR32.SYS ---- */

/* Line 10: every emulation but 0 is at least ANSI. */
static void ODDoor32Emulation(tODControl *pControl, int64_t nEmulation) {
  pControl->user_ansi = nEmulation != 0;
  if (nEmulation == 2) pControl->user_avatar = 1;
  if (nEmulation == 3) pControl->user_rip = 1;
}

/* DOOR32.SYS: all 11 lines are required. */
int ODDropReadDoor32(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  tODDropLine Line;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  int64_t nCommType = ODDropNumber(Line.szText);
  if (nCommType == 0) pControl->force_local = 1;
  if (nCommType == 2) {
    pControl->com_use_socket = 1;
    pFacts->bTelnet = 1;
  }
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->com_open_handle = ODDropUnsigned(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(0, &Line);
  pControl->remote_bps = pControl->com_port != -1 ? ODDropUnsigned(&Line) : 0;
  if (!ODDropReadLine(pFile, &Line)) return 0; /* BBS software */
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_number = ODDropWord(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_name, 34);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_alias, 34);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_security = ODDropWord(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_time_left = ODDropMinutes(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDoor32Emulation(pControl, ODDropNumber(Line.szText));
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->node_number = ODDropWord(&Line);
  pControl->drop_file_kind = kODDropKindDoor32;
  return 1;
}

/* ---- DORINFOn.DEF ---- */

/* "COM" and a digit; anything else cannot name a port. */
int ODDropComPortLine(const char *pszText, int16_t *pnPort) {
  if (ODToUpper((unsigned char)pszText[0]) != 'C' || ODToUpper((unsigned char)pszText[1]) != 'O' ||
      ODToUpper((unsigned char)pszText[2]) != 'M' || pszText[3] < '0' || pszText[3] > '9')
    return 0;
  *pnPort = (int16_t)(pszText[3] - '0' - 1);
  return 1;
}

/* DORINFOn.DEF: all 12 lines are required. */
int ODDropReadDorInfo(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  tODDropLine Line;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTake(&Line, pControl->system_name, 39);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->sysop_name, 18);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropAppendName(pControl->sysop_name, Line.szText, 18);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  if (!ODDropComPortLine(Line.szText, &pControl->com_port)) return 0;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(0, &Line);
  pControl->remote_bps = pControl->com_port == -1 ? 0 : ODDropUnsigned(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(1, &Line);
  if (ODDropLineSaysEightBit(Line.szText)) pFacts->bEightBit = 1;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_name, 16);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropAppendName(pControl->user_name, Line.szText, 16);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_location, 24);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_ansi = Line.szText[0] != '0';
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_security = ODDropWord(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_time_left = ODDropMinutes(&Line);
  pControl->drop_file_kind = kODDropKindDorInfo;
  return 1;
}

/* ---- DOOR.SYS ---- */

/* The full form starts "COMn:"; the short form starts with the caller's name. */
static int ODDoorSysIsFullForm(const char *pszFirstLine) {
  return strncmp(pszFirstLine, "COM", 3) == 0 && pszFirstLine[3] != '\0' && pszFirstLine[4] == ':';
}

/* The short form: name, port, speed, minutes and graphics. */
static int ODDoorSysReadShort(FILE *pFile, const tODDropLine *pFirst, tODControl *pControl) {
  tODDropLine Line;
  ODDropTakeName(pFirst, pControl->user_name, 35);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->com_port = (int16_t)ODDropClamp(ODDropNumber(Line.szText) - 1, -32768, 32767);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->remote_bps = pControl->com_port == -1 ? 0 : ODDropUnsigned(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_time_left = ODDropMinutes(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  /* "M" must read as no ANSI, or the write-back would turn a mono caller into a colour one. */
  pControl->user_ansi = Line.szText[0] == 'G';
  pControl->drop_file_kind = kODDropKindDoorSysShort;
  return 1;
}

/*
** Line 1 of the full form: the port, and the COM0: forms of a host that hands over its line.
** 0 when the port character is not a digit.
*/
static int ODDoorSysLineOne(const char *pszText, tODControl *pControl, tODDropFacts *pFacts) {
  if (pszText[3] < '0' || pszText[3] > '9') return 0;
  pControl->com_port = (int16_t)(pszText[3] - '0' - 1);
  if (pszText[3] != '0') return 1;
  const char *pszForm = pszText + 5;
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
static void ODDoorSysSpeedLine(const char *pszText, uint32_t nConnectSpeed, tODControl *pControl,
                               tODDropFacts *pFacts) {
  if (ODDropContainsNoCase(pszText, 'N')) {
    pControl->remote_bps = nConnectSpeed;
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

/* Lines 2 to 9. */
static int ODDoorSysReadLine2To9(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  tODDropLine Line;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(0, &Line);
  pControl->connect_bps = ODDropUnsigned(&Line);
  uint32_t nConnectSpeed = pControl->connect_bps;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(1, &Line);
  if (ODDropLineSaysEightBit(Line.szText)) pFacts->bEightBit = 1;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->node_number = ODDropWord(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDoorSysSpeedLine(Line.szText, nConnectSpeed, pControl, pFacts);
  static constexpr int anBuffers[] = {3, 4, 5, 22};
  for (int nBuffer : anBuffers) {
    if (!ODDropReadLine(pFile, &Line)) return 0;
    ODDropCarry(nBuffer, &Line);
  }
  return 1;
}

/* Lines 10 to 21: the caller. */
static int ODDoorSysReadCaller(FILE *pFile, tODControl *pControl) {
  tODDropLine Line;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_name, 35);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTake(&Line, pControl->user_location, 25);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_home_phone, 15);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_data_phone, 15);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTake(&Line, pControl->user_password, 15);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_security = ODDropWord(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_times_on = ODDropCount(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_last_call_date, 8);
  if (!ODDropReadLine(pFile, &Line)) return 0; /* seconds left */
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_time_left = ODDropMinutes(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDoorSysGraphics(Line.szText, pControl);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_screen_rows = ODDropWord(&Line);
  return 1;
}

/* Lines 22 to 31. Line 24 skips lines that continue line 23's conference list. */
static int ODDoorSysReadLine22To31(FILE *pFile, tODControl *pControl) {
  tODDropLine Line;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(8, &Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(9, &Line);
  do {
    if (!ODDropReadLine(pFile, &Line)) return 0;
  } while (strchr(Line.szText, ',') != nullptr);
  ODDropCarry(10, &Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTakeName(&Line, pControl->user_expiry_date, 8);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_number = ODDropWord(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(6, &Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_uploads = ODDropCount(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_downloads = ODDropCount(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_kb_downloaded_today = ODDropCount(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(21, &Line);
  return 1;
}

/*
** Lines 32 to 36. The birth date, SysOp name and alias are taken only when line 36 is there. 0 when
** the file ended before line 36.
*/
static int ODDoorSysReadLine32To36(FILE *pFile, tODControl *pControl) {
  tODDropLine BirthDate, SysopName, Line;
  static constexpr int anBuffers[] = {7, 11, 12};
  for (int nBuffer : anBuffers) {
    if (!ODDropReadLine(pFile, &Line)) return 0;
    ODDropCarry(nBuffer, &Line);
    if (nBuffer == 7) BirthDate = Line;
  }
  if (!ODDropReadLine(pFile, &SysopName)) return 0;
  ODDropCarry(13, &SysopName);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(14, &Line);
  ODDropTake(&BirthDate, pControl->user_birth_date, 8);
  ODDropTakeName(&SysopName, pControl->sysop_name, 39);
  ODDropTakeName(&Line, pControl->user_alias, 35);
  return 1;
}

/* Lines 37 to 52, each only while the one before it was there. 1 when line 52 was read. */
static int ODDoorSysReadLine37To52(FILE *pFile, tODControl *pControl) {
  tODDropLine Line;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTake(&Line, pControl->event_time, 5);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  if (ODToUpper((unsigned char)Line.szText[0]) == 'Y') pControl->error_correcting = 1;
  static constexpr int anBuffers[] = {7, 13, 14, 15, 16};
  for (int nBuffer : anBuffers) {
    if (!ODDropReadLine(pFile, &Line)) return 0;
    ODDropCarry(nBuffer, &Line);
  }
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTake(&Line, pControl->user_call_time, 5);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTake(&Line, pControl->user_last_call_time, 5);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(17, &Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(18, &Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_kb_uploaded = ODDropCount(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_kb_downloaded = ODDropCount(&Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropTake(&Line, pControl->user_comment, 79);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  ODDropCarry(19, &Line);
  if (!ODDropReadLine(pFile, &Line)) return 0;
  pControl->user_messages_left = ODDropCount(&Line);
  return 1;
}

/* DOOR.SYS: the short form, or the full form of 31 lines and up to 21 more. */
int ODDropReadDoorSys(FILE *pFile, tODControl *pControl, tODDropFacts *pFacts) {
  tODDropLine Line;
  if (!ODDropReadLine(pFile, &Line)) return 0;
  if (!ODDoorSysIsFullForm(Line.szText)) return ODDoorSysReadShort(pFile, &Line, pControl);
  if (!ODDoorSysLineOne(Line.szText, pControl, pFacts)) return 0;
  if (!ODDoorSysReadLine2To9(pFile, pControl, pFacts) || !ODDoorSysReadCaller(pFile, pControl) ||
      !ODDoorSysReadLine22To31(pFile, pControl))
    return 0;
  pControl->drop_file_kind = kODDropKindDoorSys;
  if (ODDoorSysReadLine32To36(pFile, pControl) && ODDoorSysReadLine37To52(pFile, pControl))
    pControl->drop_file_kind = kODDropKindDoorSysFull;
  return 1;
}
