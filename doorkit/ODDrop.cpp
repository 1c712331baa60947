/*
** ODDrop.cpp - the line rules every text drop file shares: splitting lines, numbers, names, the
** carried-line buffers.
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
size_t ODDropSplitLine(const char *pch, size_t nLeft, tODDropLine *pLine) {
  size_t n = 0, nKept = 0;
  pLine->szEnd[0] = '\0';
  for (; n < nLeft && pch[n] != '\n'; ++n)
    if (nKept < kODDropLineMax) pLine->szText[nKept++] = pch[n];
  if (n < nLeft) {
    int bCr = n > 0 && pch[n - 1] == '\r';
    if (bCr && n <= kODDropLineMax) --nKept; /* the CR was kept; drop it */
    ODStringCopy(pLine->szEnd, bCr ? "\r\n" : "\n", sizeof pLine->szEnd);
    ++n;
  }
  pLine->szText[nKept] = '\0';
  return n;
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

int16_t ODDropMinutesField(int64_t nMinutes) { return (int16_t)ODDropClamp(nMinutes, -32768, 32767); }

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

/*
** Carriage returns at the end of a value are dropped: written back in front of the line end they
** would join it, and the line would read back as a different value.
*/
void ODDropTake(const tODDropLine *pLine, char *pszDest, size_t nChars) {
  ODStringCopy(pszDest, pLine->szText, nChars + 1);
  size_t nLength = strlen(pszDest);
  while (nLength > 0 && pszDest[nLength - 1] == '\r') pszDest[--nLength] = '\0';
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

void ODDropAppendName(char *pszName, const char *pszWord, size_t nChars) {
  if (pszWord[0] == '\0') return;
  size_t nLength = strlen(pszName);
  if (nLength >= nChars) return;
  pszName[nLength++] = ' ';
  ODStringCopy(pszName + nLength, pszWord, nChars - nLength + 1);
  ODStringToName(pszName);
}

int ODDropContainsNoCase(const char *pszText, char chLetter) {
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

int16_t ODDropMinutes(const tODDropLine *pLine) { return ODDropMinutesField(ODDropNumber(pLine->szText)); }

uint32_t ODDropUnsigned(const tODDropLine *pLine) {
  return (uint32_t)ODDropClamp(ODDropNumber(pLine->szText), 0, UINT32_MAX);
}

int16_t ODDropPortNumber(const tODDropLine *pLine) {
  return (int16_t)ODDropClamp(ODDropNumber(pLine->szText) - 1, -32768, 32767);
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

/* "COM" and a digit; anything else cannot name a port. */
int ODDropComPortLine(const char *pszText, int16_t *pnPort) {
  if (ODToUpper((unsigned char)pszText[0]) != 'C' || ODToUpper((unsigned char)pszText[1]) != 'O' ||
      ODToUpper((unsigned char)pszText[2]) != 'M' || pszText[3] < '0' || pszText[3] > '9')
    return 0;
  *pnPort = (int16_t)(pszText[3] - '0' - 1);
  return 1;
}

int ODDropIsLocalSession(const tODControl *pControl) { return pControl->remote_bps == 0; }
