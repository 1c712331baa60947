/*
** ODDropTable.cpp - the session's drop-file record and the table walks over it: reading a format
** into the control block, and writing the file back at exit.
**
** The file is kept byte for byte. At exit each table line is put into words twice, from the
** control block as the file gave it and as it is now; only a line whose words differ is rewritten,
** so every field the door left alone goes back exactly as the BBS wrote it.
*/
#include "ODDropTable.h"

#include <cstdlib>
#include <cstring>

#include "ODDropPlat.h"
#include "ODFormat.h"
#include "ODUtil.h"

tODDropRecord ODDropFileRecord = {};

enum { kODDropFileMax = 1 << 20 }; /* a file of this size or more is no drop file */

/* ---- the record ---- */

void ODDropRecordFree(tODDropRecord *pRecord) {
  free(pRecord->pchText);
  free(pRecord->paLines);
  *pRecord = tODDropRecord{};
}

/* Reads the whole file; 0 when it cannot be read or is too large to be a drop file. */
static int ODDropLoadText(const char *pszPath, tODDropRecord *pRecord) {
  FILE *pFile = fopen(pszPath, "rb");
  if (pFile == nullptr) return 0;
  size_t nCapacity = 4096, nSize = 0;
  char *pchText = static_cast<char *>(malloc(nCapacity));
  int bOk = pchText != nullptr;
  while (bOk) {
    if (nSize == nCapacity) {
      char *pchGrown = nCapacity < kODDropFileMax ? static_cast<char *>(realloc(pchText, nCapacity * 2)) : nullptr;
      if (pchGrown == nullptr) {
        bOk = 0;
        break;
      }
      pchText = pchGrown;
      nCapacity *= 2;
    }
    size_t nRead = fread(pchText + nSize, 1, nCapacity - nSize, pFile);
    if (nRead == 0) break;
    nSize += nRead;
  }
  if (ferror(pFile)) bOk = 0;
  fclose(pFile);
  if (!bOk) {
    free(pchText);
    return 0;
  }
  pRecord->pchText = pchText;
  pRecord->nSize = nSize;
  return 1;
}

/* Where each line starts and how long it is, line end included. */
static int ODDropSplitLines(tODDropRecord *pRecord) {
  size_t nLines = 0;
  for (size_t i = 0; i < pRecord->nSize; ++i)
    if (pRecord->pchText[i] == '\n' || i + 1 == pRecord->nSize) ++nLines;
  pRecord->paLines = static_cast<tODDropSpan *>(calloc(nLines ? nLines : 1, sizeof(tODDropSpan)));
  if (pRecord->paLines == nullptr) return 0;
  size_t nStart = 0;
  for (size_t i = 0; i < pRecord->nSize; ++i) {
    if (pRecord->pchText[i] != '\n' && i + 1 != pRecord->nSize) continue;
    pRecord->paLines[pRecord->nLines++] = tODDropSpan{nStart, i + 1 - nStart};
    nStart = i + 1;
  }
  return 1;
}

/* The file's style is that of its first line end; a file without one gets line feeds. */
static void ODDropNoteLineEnd(tODDropRecord *pRecord) {
  const char *pchFeed = static_cast<const char *>(memchr(pRecord->pchText, '\n', pRecord->nSize));
  int bCrLf = pchFeed != nullptr && pchFeed > pRecord->pchText && pchFeed[-1] == '\r';
  ODStringCopy(pRecord->szLineEnd, bCrLf ? "\r\n" : "\n", sizeof pRecord->szLineEnd);
}

int ODDropRecordLoad(tODDropRecord *pRecord, const char *pszPath) {
  ODDropRecordFree(pRecord);
  if (!ODDropPlatAbsolutePath(pszPath, pRecord->szPath, sizeof pRecord->szPath) ||
      !ODDropLoadText(pszPath, pRecord) || !ODDropSplitLines(pRecord)) {
    ODDropRecordFree(pRecord);
    return 0;
  }
  ODDropNoteLineEnd(pRecord);
  return 1;
}

void ODDropRecordNoteStart(tODDropRecord *pRecord, uint32_t nDropFileSpeed, int16_t nStartingMinutes) {
  if (pRecord->pFormat == nullptr && pRecord->pExitInfo == nullptr) return;
  pRecord->AsRead = od_control;
  pRecord->AsRead.remote_bps = nDropFileSpeed;
  pRecord->AsRead.user_time_left = nStartingMinutes;
}

int ODDropRecordLine(const tODDropRecord *pRecord, size_t nLine, tODDropLine *pLine) {
  if (nLine >= pRecord->nLines) return 0;
  const tODDropSpan *pSpan = &pRecord->paLines[nLine];
  ODDropSplitLine(pRecord->pchText + pSpan->nStart, pSpan->nLength, pLine);
  return 1;
}

/* ---- reading ---- */

/* A field of the control block, by offset. */
template <typename T> static T *ODDropField(tODControl *pControl, size_t nField) {
  return reinterpret_cast<T *>(reinterpret_cast<char *>(pControl) + nField);
}
template <typename T> static const T *ODDropField(const tODControl *pControl, size_t nField) {
  return reinterpret_cast<const T *>(reinterpret_cast<const char *>(pControl) + nField);
}

/* Applies one rule to one line; 0 when a custom line makes the file unreadable. */
static int ODDropApplyRule(const tODDropFormat *pFormat, const tODLineRule *pRule, const tODDropLine *pLine,
                           tODControl *pControl, tODDropFacts *pFacts) {
  size_t nField = pRule->nField;
  switch (pRule->eAction) {
  case kODLineSkip: break;
  case kODLineCarry:
  case kODLineConference: ODDropCarry(pRule->nArg, pLine); break;
  case kODLineText: ODDropTake(pLine, ODDropField<char>(pControl, nField), (size_t)pRule->nArg); break;
  case kODLineName: ODDropTakeName(pLine, ODDropField<char>(pControl, nField), (size_t)pRule->nArg); break;
  case kODLineWord: *ODDropField<uint16_t>(pControl, nField) = ODDropWord(pLine); break;
  case kODLineByte:
    *ODDropField<uint8_t>(pControl, nField) = (uint8_t)ODDropClamp(ODDropNumber(pLine->szText), 0, 255);
    break;
  case kODLineCount: *ODDropField<int32_t>(pControl, nField) = ODDropCount(pLine); break;
  case kODLineSpeed: *ODDropField<uint32_t>(pControl, nField) = ODDropUnsigned(pLine); break;
  case kODLineMinutes: *ODDropField<int16_t>(pControl, nField) = ODDropMinutes(pLine); break;
  case kODLinePort:
    pControl->com_port = ODDropPortNumber(pLine);
    break;
  case kODLineFlagT:
    *ODDropField<uint8_t>(pControl, nField) = ODToUpper((unsigned char)pLine->szText[0]) == 'T';
    break;
  case kODLineFlagY: *ODDropField<uint8_t>(pControl, nField) = pLine->szText[0] == 'Y'; break;
  case kODLineCustom:
    return pFormat->pfRead == nullptr || pFormat->pfRead(pRule->nArg, pLine, pControl, pFacts);
  }
  return 1;
}

/* The next line for a rule; a conference line skips the lines that continue the list before it. */
static int ODDropNextLine(const tODDropRecord *pRecord, const tODLineRule *pRule, size_t *pnLine,
                          tODDropLine *pLine) {
  int bPresent = ODDropRecordLine(pRecord, *pnLine, pLine);
  while (bPresent && pRule->eAction == kODLineConference && strchr(pLine->szText, ',') != nullptr)
    bPresent = ODDropRecordLine(pRecord, ++*pnLine, pLine);
  return bPresent;
}

int ODDropReadTable(tODDropRecord *pRecord, const tODDropFormat *pFormat, tODControl *pControl,
                    tODDropFacts *pFacts) {
  if (pFormat->nRules > kODDropRulesMax) return 0;
  pRecord->pFormat = pFormat;
  for (int &nRuleLine : pRecord->anRuleLine) nRuleLine = -1;
  size_t nLine = 0;
  for (size_t i = 0; i < pFormat->nRules; ++i) {
    const tODLineRule *pRule = &pFormat->paRules[i];
    tODDropLine Line = {};
    if (!ODDropNextLine(pRecord, pRule, &nLine, &Line)) {
      if (i < pFormat->nRequired) return 0;
      /* A missing optional line reads as an empty one, and is not carried. */
      if (pRule->eAction != kODLineCarry && pRule->eAction != kODLineConference)
        ODDropApplyRule(pFormat, pRule, &Line, pControl, pFacts);
      continue;
    }
    pRecord->anRuleLine[i] = (int)nLine++;
    if (!ODDropApplyRule(pFormat, pRule, &Line, pControl, pFacts)) return 0;
  }
  pControl->drop_file_kind = pFormat->btKind;
  return 1;
}

int ODDropRuleWasRead(const tODDropRecord *pRecord, size_t nRule) {
  return nRule < kODDropRulesMax && pRecord->anRuleLine[nRule] >= 0;
}

/* ---- writing back ---- */

/* The line's text for the control block; 0 when the line is never rewritten. */
static int ODDropPutRule(const tODDropRecord *pRecord, const tODLineRule *pRule, const tODControl *pControl,
                         char *pszText, size_t nSize) {
  size_t nField = pRule->nField;
  int bHasText = 1;
  pszText[0] = '\0';
  switch (pRule->eAction) {
  case kODLineSkip:
  case kODLineCarry:
  case kODLineConference: bHasText = 0; break;
  case kODLineText:
  case kODLineName: ODStringCopy(pszText, ODDropField<char>(pControl, nField), nSize); break;
  case kODLineWord: ODFormatBounded(pszText, nSize, "%u", *ODDropField<uint16_t>(pControl, nField)); break;
  case kODLineByte: ODFormatBounded(pszText, nSize, "%u", *ODDropField<uint8_t>(pControl, nField)); break;
  case kODLineCount:
    ODFormatBounded(pszText, nSize, "%ld", (long)*ODDropField<int32_t>(pControl, nField));
    break;
  case kODLineSpeed:
    ODFormatBounded(pszText, nSize, "%lu", (unsigned long)*ODDropField<uint32_t>(pControl, nField));
    break;
  case kODLineMinutes: ODFormatBounded(pszText, nSize, "%d", *ODDropField<int16_t>(pControl, nField)); break;
  case kODLinePort: ODFormatBounded(pszText, nSize, "%d", pControl->com_port + 1); break;
  case kODLineFlagT:
    ODStringCopy(pszText, *ODDropField<uint8_t>(pControl, nField) ? "TRUE" : "FALSE", nSize);
    break;
  case kODLineFlagY: ODStringCopy(pszText, *ODDropField<uint8_t>(pControl, nField) ? "Y" : "N", nSize); break;
  case kODLineCustom:
    bHasText = pRecord->pFormat->pfPut != nullptr &&
               pRecord->pFormat->pfPut(pRule->nArg, pControl, pRecord, pszText, nSize);
    break;
  }
  if (pRule->ePut == kODPutNone) bHasText = 0;
  if (bHasText && pRule->ePut == kODPutUpper) ODStringToUpper(pszText);
  return bHasText;
}

enum { kODDropPutSize = kODDropLineMax + 1 };

/* The new text of table entry nRule when the door changed its field; null when it did not. */
static const char *ODDropChangedLine(const tODDropRecord *pRecord, size_t nRule, char *pszNow,
                                     char *pszThen) {
  const tODLineRule *pRule = &pRecord->pFormat->paRules[nRule];
  if (!ODDropPutRule(pRecord, pRule, &od_control, pszNow, kODDropPutSize)) return nullptr;
  ODDropPutRule(pRecord, pRule, &pRecord->AsRead, pszThen, kODDropPutSize);
  return strcmp(pszNow, pszThen) != 0 ? pszNow : nullptr;
}

struct tODDropWriter {
  FILE *pFile;
  int bOk;
};

static void ODDropWrite(tODDropWriter *pWriter, const char *pch, size_t nLength) {
  if (pWriter->bOk && nLength > 0 && fwrite(pch, 1, nLength, pWriter->pFile) != nLength) pWriter->bOk = 0;
}

/*
** Line nLine: its new text in the file's line-end style, or the bytes it had. A last line that the
** file (or a DOS end-of-file mark) left without a line end stays without one.
*/
static void ODDropWriteLine(tODDropWriter *pWriter, const tODDropRecord *pRecord, size_t nLine,
                            const char *pszChanged) {
  const tODDropSpan *pSpan = &pRecord->paLines[nLine];
  const char *pchLine = pRecord->pchText + pSpan->nStart;
  if (pszChanged == nullptr) {
    ODDropWrite(pWriter, pchLine, pSpan->nLength);
    return;
  }
  ODDropWrite(pWriter, pszChanged, strlen(pszChanged));
  if (pchLine[pSpan->nLength - 1] == '\n') ODDropWrite(pWriter, pRecord->szLineEnd, strlen(pRecord->szLineEnd));
}

void ODDropWriteBack(void) {
  const tODDropRecord *pRecord = &ODDropFileRecord;
  if (pRecord->pFormat == nullptr || !pRecord->pFormat->bWrittenBack) return;
  static char aszNow[kODDropRulesMax][kODDropPutSize];
  char szThen[kODDropPutSize];
  const char *apszChanged[kODDropRulesMax] = {};
  for (size_t i = 0; i < pRecord->pFormat->nRules; ++i)
    if (ODDropRuleWasRead(pRecord, i)) apszChanged[i] = ODDropChangedLine(pRecord, i, aszNow[i], szThen);
  FILE *pFile = fopen(pRecord->szPath, "wb");
  if (pFile == nullptr) {
    od_control.error_code = ERR_FILEOPEN;
    return;
  }
  tODDropWriter Writer = {pFile, 1};
  size_t nRule = 0;
  for (size_t nLine = 0; nLine < pRecord->nLines; ++nLine) {
    while (nRule < pRecord->pFormat->nRules && pRecord->anRuleLine[nRule] >= 0 &&
           (size_t)pRecord->anRuleLine[nRule] < nLine)
      ++nRule;
    int bRuleLine = nRule < pRecord->pFormat->nRules && pRecord->anRuleLine[nRule] == (int)nLine;
    ODDropWriteLine(&Writer, pRecord, nLine, bRuleLine ? apszChanged[nRule] : nullptr);
  }
  if (fclose(pFile) != 0) Writer.bOk = 0;
  if (!Writer.bOk) od_control.error_code = ERR_GENERALFAILURE;
}
