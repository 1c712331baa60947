/*
** ODDropText.cpp - the strict text checks of BBSDEV.DRP.
*/
#include "ODDropText.h"

#include <cstring>

#include "ODUtil.h"

/* ---- UTF-8 ---- */

int ODUtf8Decode(const uint8_t *pbtText, size_t nLength, uint32_t *pnCodePoint) {
  if (nLength == 0) return 0;
  // The lead byte alone fixes the sequence length, the payload bits to keep and the smallest code
  // point that length may carry. The output is written only on success.
  uint8_t bt = pbtText[0];
  int nBytes;
  uint32_t nCode, nMinimum;
  if (bt < 0x80) {
    *pnCodePoint = bt;
    return 1;
  } else if ((bt & 0xE0) == 0xC0) {
    nBytes = 2, nCode = bt & 0x1F, nMinimum = 0x80;
  } else if ((bt & 0xF0) == 0xE0) {
    nBytes = 3, nCode = bt & 0x0F, nMinimum = 0x800;
  } else if ((bt & 0xF8) == 0xF0) {
    nBytes = 4, nCode = bt & 0x07, nMinimum = 0x10000;
  } else {
    // Reached by a continuation byte with no lead before it (0x80 to 0xBF) and by 0xF8 to 0xFF.
    return 0;
  }
  // Must come before the loop, which reads nBytes - 1 further bytes without looking at nLength
  // again.
  if (nLength < (size_t)nBytes) return 0;
  for (int i = 1; i < nBytes; ++i) {
    if ((pbtText[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. E2 82 AC starts as 0x02, becomes 0x82, then 0x20AC.
    nCode = (nCode << 6) | (pbtText[i] & 0x3F);
  }
  // Refuses overlong forms, values above the Unicode range and surrogates. C0 80 would give 0,
  // which is below the two-byte minimum of 0x80.
  if (nCode < nMinimum || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF)) return 0;
  *pnCodePoint = nCode;
  return nBytes;
}

/* C0 controls, DEL and the C1 controls. */
static int ODUnicodeIsControl(uint32_t nCode) {
  return nCode < 0x20 || (nCode >= 0x7F && nCode <= 0x9F);
}

/* The space characters a line may not begin or end with. */
static int ODUnicodeIsSpace(uint32_t nCode) {
  return nCode == 0x20 || nCode == 0xA0 || nCode == 0x1680 || (nCode >= 0x2000 && nCode <= 0x200A) ||
         nCode == 0x2028 || nCode == 0x2029 || nCode == 0x202F || nCode == 0x205F || nCode == 0x3000;
}

// Decodes the whole line, so one malformed sequence or control character anywhere refuses it. An
// empty line is accepted.
int ODUtf8LineAcceptable(const char *pszLine) {
  const uint8_t *pbt = reinterpret_cast<const uint8_t *>(pszLine);
  size_t nLength = strlen(pszLine);
  uint32_t nCode = 0;
  for (size_t i = 0; i < nLength;) {
    int nBytes = ODUtf8Decode(pbt + i, nLength - i, &nCode);
    if (nBytes == 0 || ODUnicodeIsControl(nCode)) return 0;
    if (i == 0 && ODUnicodeIsSpace(nCode)) return 0;
    // nBytes is at least 1 here because 0 has already returned, so the loop always advances.
    i += (size_t)nBytes;
  }
  return nLength == 0 || !ODUnicodeIsSpace(nCode); /* nCode is the last one */
}

size_t ODUtf8CutLength(const char *pszText, size_t nMaxBytes) {
  // Looking one byte past the limit tells a text that just fits from one that must be cut, without
  // scanning the rest of a long text.
  size_t nLength = strnlen(pszText, nMaxBytes + 1);
  if (nLength <= nMaxBytes) return nLength;
  nLength = nMaxBytes;
  /* Back off continuation bytes, then the lead byte whose sequence they began. */
  const uint8_t *pbt = reinterpret_cast<const uint8_t *>(pszText);
  // pbt[nStart] is the first byte to be dropped, so a cut that already falls between characters
  // stays put. With the bytes 61 E2 82 AC and a limit of 3, it steps from AC to 82 to E2 and
  // returns 1.
  size_t nStart = nLength;
  while (nStart > 0 && (pbt[nStart] & 0xC0) == 0x80) --nStart;
  return nStart;
}

/* ---- language tags ---- */

enum { kODTagMaxSubtags = 64 };

static int ODIsAlpha(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
static int ODIsDigit(char ch) { return ch >= '0' && ch <= '9'; }

/* A subtag: a piece of the tag between hyphens. */
struct tODSubtag {
  // Points into the caller's tag and is not terminated there, so every use must go by nLength.
  const char *pch;
  size_t nLength;
};

/* 1 when every character of the subtag passes the test. */
static int ODSubtagAll(const tODSubtag *p, int (*pfTest)(char)) {
  // An empty subtag would pass; the minimum lengths given by the callers rule that out.
  for (size_t i = 0; i < p->nLength; ++i)
    if (!pfTest(p->pch[i])) return 0;
  return 1;
}

static int ODIsAlnum(char ch) { return ODIsAlpha(ch) || ODIsDigit(ch); }
static int ODSubtagAlpha(const tODSubtag *p, size_t nMin, size_t nMax) {
  return p->nLength >= nMin && p->nLength <= nMax && ODSubtagAll(p, ODIsAlpha);
}
static int ODSubtagAlnum(const tODSubtag *p, size_t nMin, size_t nMax) {
  return p->nLength >= nMin && p->nLength <= nMax && ODSubtagAll(p, ODIsAlnum);
}
static int ODSubtagEqualNoCase(const tODSubtag *pA, const tODSubtag *pB) {
  if (pA->nLength != pB->nLength) return 0;
  for (size_t i = 0; i < pA->nLength; ++i)
    if (ODToUpper((unsigned char)pA->pch[i]) != ODToUpper((unsigned char)pB->pch[i])) return 0;
  return 1;
}

// Matched as whole tags, since many do not fit the general grammar: "i-ami" begins with a single
// letter, which the language step refuses.
static constexpr const char *apszGrandfatheredTags[] = {
    "en-GB-oed",  "i-ami",       "i-bnn",     "i-default", "i-enochian", "i-hak",      "i-klingon",
    "i-lux",      "i-mingo",     "i-navajo",  "i-pwn",     "i-tao",      "i-tay",      "i-tsu",
    "sgn-BE-FR",  "sgn-BE-NL",   "sgn-CH-DE", "art-lojban", "cel-gaulish", "no-bok",   "no-nyn",
    "zh-guoyu",   "zh-hakka",    "zh-min",    "zh-min-nan", "zh-xiang"};

/* Splits at hyphens; 0 for an empty piece or too many of them. */
static int ODTagSplit(const char *pszTag, tODSubtag *paSubtags, int *pnCount) {
  int nCount = 0;
  const char *pch = pszTag;
  for (;;) {
    const char *pchEnd = strchr(pch, '-');
    size_t nLength = pchEnd ? (size_t)(pchEnd - pch) : strlen(pch);
    // Tested before the store, so 64 pieces fill the array and a 65th fails. "", "en-" and
    // "en--US" all fail on an empty piece.
    if (nLength == 0 || nCount == kODTagMaxSubtags) return 0;
    paSubtags[nCount].pch = pch;
    paSubtags[nCount].nLength = nLength;
    ++nCount;
    if (pchEnd == nullptr) break;
    pch = pchEnd + 1;
  }
  *pnCount = nCount;
  return 1;
}

/* "x" and one or more subtags of 1 to 8 letters or digits, up to the end. */
static int ODTagPrivateUse(const tODSubtag *paSubtags, int nAt, int nCount) {
  // An "x" with nothing after it is not valid.
  if (nAt + 1 >= nCount) return 0;
  for (int i = nAt + 1; i < nCount; ++i)
    if (!ODSubtagAlnum(&paSubtags[i], 1, 8)) return 0;
  return 1;
}

/* 5 to 8 letters or digits, or a digit and 3 letters or digits. */
static int ODTagIsVariant(const tODSubtag *p) {
  // The leading digit keeps four-character variants apart from scripts: "1996" is a variant,
  // "Latn" is not.
  return ODSubtagAlnum(p, 5, 8) || (p->nLength == 4 && ODIsDigit(p->pch[0]) && ODSubtagAlnum(p, 4, 4));
}

/* One letter or digit other than x, which starts private use. */
static int ODTagIsSingleton(const tODSubtag *p) {
  return p->nLength == 1 && ODIsAlnum(p->pch[0]) && ODToUpper((unsigned char)p->pch[0]) != 'X';
}

/* Language with its extended subtags, then script and region. Returns the next position, or -1. */
static int ODTagLanguageScriptRegion(const tODSubtag *paSubtags, int nCount) {
  int i = 0;
  // Only a language of 2 or 3 letters may take extended subtags, at most three. "zh-cmn-Hans-CN"
  // consumes zh, cmn, Hans and CN in turn and returns 4.
  if (ODSubtagAlpha(&paSubtags[0], 2, 3)) {
    i = 1;
    for (int nExtlang = 0; nExtlang < 3 && i < nCount && ODSubtagAlpha(&paSubtags[i], 3, 3); ++nExtlang)
      ++i;
  } else if (ODSubtagAlpha(&paSubtags[0], 4, 8)) {
    i = 1;
  } else {
    return -1;
  }
  if (i < nCount && ODSubtagAlpha(&paSubtags[i], 4, 4)) ++i;
  if (i < nCount && (ODSubtagAlpha(&paSubtags[i], 2, 2) ||
                     (paSubtags[i].nLength == 3 && ODSubtagAll(&paSubtags[i], ODIsDigit))))
    ++i;
  return i;
}

/* Variants (no repeats), then extensions (no repeated singleton). Returns the next position or -1. */
static int ODTagVariantsExtensions(const tODSubtag *paSubtags, int i, int nCount) {
  // Each variant is compared, ignoring case, with those before it, so "de-1996-1996" returns -1.
  for (int nFirstVariant = i; i < nCount && ODTagIsVariant(&paSubtags[i]); ++i)
    for (int j = nFirstVariant; j < i; ++j)
      if (ODSubtagEqualNoCase(&paSubtags[i], &paSubtags[j])) return -1;
  // Singletons are stored in upper case and never twice, so at most 35 characters and the
  // terminator are needed.
  char szSingletons[40] = "";
  while (i < nCount && ODTagIsSingleton(&paSubtags[i])) {
    char chSingleton = (char)ODToUpper((unsigned char)paSubtags[i].pch[0]);
    if (strchr(szSingletons, chSingleton) != nullptr) return -1;
    size_t nUsed = strlen(szSingletons);
    szSingletons[nUsed] = chSingleton;
    szSingletons[nUsed + 1] = '\0';
    // A singleton needs at least one subtag of 2 to 8 characters after it, so "en-a" fails. A
    // one-character subtag ends the run and is then tried as the next singleton.
    int nFirst = ++i;
    while (i < nCount && ODSubtagAlnum(&paSubtags[i], 2, 8)) ++i;
    if (i == nFirst) return -1;
  }
  return i;
}

int ODLanguageTagValid(const char *pszTag) {
  for (const char *pszGrandfathered : apszGrandfatheredTags)
    if (ODStringCompareNoCase(pszTag, pszGrandfathered) == 0) return 1;
  tODSubtag aSubtags[kODTagMaxSubtags];
  int nCount = 0;
  if (!ODTagSplit(pszTag, aSubtags, &nCount)) return 0;
  // A successful split yields at least one non-empty subtag, so reading the first character of
  // entry 0 is in bounds.
  if (aSubtags[0].nLength == 1 && ODToUpper((unsigned char)aSubtags[0].pch[0]) == 'X')
    return ODTagPrivateUse(aSubtags, 0, nCount);
  int i = ODTagLanguageScriptRegion(aSubtags, nCount);
  if (i >= 0) i = ODTagVariantsExtensions(aSubtags, i, nCount);
  if (i < 0) return 0;
  if (i == nCount) return 1;
  // Whatever the grammar left over must be a private-use tail. "en-US-US" stops at its second US
  // and is refused.
  if (aSubtags[i].nLength == 1 && ODToUpper((unsigned char)aSubtags[i].pch[0]) == 'X')
    return ODTagPrivateUse(aSubtags, i, nCount);
  return 0;
}

/* ---- UTC times ---- */

/* nDigits decimal digits at pch; -1 when any is not a digit. */
static int ODFixedDigits(const char *pch, int nDigits) {
  int nValue = 0;
  for (int i = 0; i < nDigits; ++i) {
    if (!ODIsDigit(pch[i])) return -1;
    nValue = nValue * 10 + (pch[i] - '0');
  }
  return nValue;
}

/* Gregorian leap years. */
static int ODIsLeapYear(int nYear) {
  return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

/* Days of a month, 1 to 12. */
static int ODDaysInMonth(int nYear, int nMonth) {
  // nMonth indexes this table, so callers must have checked that it is 1 to 12.
  static constexpr int anDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return nMonth == 2 && ODIsLeapYear(nYear) ? 29 : anDays[nMonth - 1];
}

/* Days from 1970-01-01 to the given date of the proleptic Gregorian calendar. */
static int64_t ODDaysSince1970(int nYear, int nMonth, int nDay) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before. The division by 400 rounds toward zero and would misplace a negative year;
  // the caller passes only 1970 and later.
  int64_t y = nMonth <= 2 ? nYear - 1 : nYear;
  int64_t nEra = y / 400;
  int64_t nYearOfEra = y - nEra * 400;
  int64_t nMonthIndex = nMonth > 2 ? nMonth - 3 : nMonth + 9;
  // Gives the days before the month in a March-based year: 0 for March, 31 for April, 61 for May.
  int64_t nDayOfYear = (153 * nMonthIndex + 2) / 5 + nDay - 1;
  int64_t nDayOfEra = nYearOfEra * 365 + nYearOfEra / 4 - nYearOfEra / 100 + nDayOfYear;
  // 146097 is the days in 400 years, and 719468 shifts the origin to 1970. For 1970-01-01, era 4
  // gives 584388 and the day of era is 135080, which sum to 719468 and leave 0.
  return nEra * 146097 + nDayOfEra - 719468;
}

int ODUtcTimeParse(const char *pszText, int64_t *pnSeconds) {
  // The length test runs first, so the fixed positions read here and below all lie inside the
  // text.
  if (strlen(pszText) != 20 || pszText[4] != '-' || pszText[7] != '-' || pszText[10] != 'T' ||
      pszText[13] != ':' || pszText[16] != ':' || pszText[19] != 'Z')
    return 0;
  int nYear = ODFixedDigits(pszText, 4), nMonth = ODFixedDigits(pszText + 5, 2);
  int nDay = ODFixedDigits(pszText + 8, 2), nHour = ODFixedDigits(pszText + 11, 2);
  int nMinute = ODFixedDigits(pszText + 14, 2), nSecond = ODFixedDigits(pszText + 17, 2);
  // The lower bounds also catch the -1 that ODFixedDigits returns for a non-digit. A leap second,
  // written as 60, is refused.
  if (nYear < 0 || nMonth < 1 || nMonth > 12 || nDay < 1 || nHour < 0 || nHour > 23 ||
      nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59)
    return 0;
  // Has to follow the month check, because the month selects a table entry.
  if (nDay > ODDaysInMonth(nYear, nMonth)) return 0;
  // An earlier time counts as 0, but only after passing the same calendar checks.
  if (nYear < 1970) {
    *pnSeconds = 0;
    return 1;
  }
  *pnSeconds = ODDaysSince1970(nYear, nMonth, nDay) * 86400 + nHour * 3600 + nMinute * 60 + nSecond;
  return 1;
}

/* ---- numbers ---- */

int ODDecimalParse(const char *pszText, uint64_t nMaximum, uint64_t *pnValue) {
  // Refuses empty text and leading zeros, so each number has one spelling; "0" itself is accepted.
  if (pszText[0] == '\0' || (pszText[0] == '0' && pszText[1] != '\0')) return 0;
  uint64_t nValue = 0;
  for (const char *pch = pszText; *pch; ++pch) {
    if (!ODIsDigit(*pch)) return 0;
    uint64_t nDigit = (uint64_t)(*pch - '0');
    // Tests before multiplying, so nValue cannot overflow or pass nMaximum; the first half keeps
    // the subtraction from wrapping. With a maximum of 255, "256" reaches 25 and digit 6, and 25
    // exceeds (255 - 6) / 10 = 24, so it fails; "255" passes.
    if (nDigit > nMaximum || nValue > (nMaximum - nDigit) / 10) return 0;
    nValue = nValue * 10 + nDigit;
  }
  *pnValue = nValue;
  return 1;
}
