/*
** ODPrntf.cpp - formatted output with in-text colour codes, and colour descriptions.
**
** Two kinds of colour code may stand in od_printf text: the colour character followed by an
** attribute byte, and a colour description such as "bright yellow on blue" between two colour
** delimiters. Both are off when their control-block byte is 0.
*/
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

/* The format buffer: grown on demand, never below kMinWorkBufferSize, kept and never shrunk. */
enum { kMinWorkBufferSize = 512 };
static char *pszWorkBuffer = nullptr;
static size_t nWorkBufferSize = 0;

/* Where od_color_config stopped, and the byte that ends a description (0 outside od_printf). */
static const char *pchColorEndPos = nullptr;
static char chColorCheck = 0;

/* Colour words: compared on at most this many characters. */
enum { kMaxColourWord = 39 };

/* What colour_names entries 0-9 stand for; 10 is the bright bit, 11 the blink bit. */
static constexpr uint8_t abtColourNameValue[10] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7};
enum { kColourNameBright = 10, kColourNameFlashing = 11 };

/* Grows the format buffer to hold nNeeded bytes (at least 512). Returns 0 when out of memory. */
static int ODPrntfReserve(size_t nNeeded) {
  if (nNeeded < kMinWorkBufferSize) nNeeded = kMinWorkBufferSize;
  if (nWorkBufferSize >= nNeeded) return 1;
  char *pszGrown = static_cast<char *>(realloc(pszWorkBuffer, nNeeded));
  if (pszGrown == nullptr) return 0;
  pszWorkBuffer = pszGrown;
  nWorkBufferSize = nNeeded;
  return 1;
}

/* Sends a plain run of text with local echo. */
static void ODPrntfRun(const char *pchStart, const char *pchEnd) {
  if (pchEnd > pchStart) od_disp(pchStart, (int)(pchEnd - pchStart), 1);
}

/*
** Sends the formatted text, obeying colour codes: the colour character sets the byte after it as
** the attribute (as the last byte it ends the output); a delimiter opens a colour description
** that runs to the next delimiter (without one, to the end of the text, which ends the output).
*/
static void ODPrntfColoured(const char *pszText) {
  const uint8_t btColourChar = od_control.colour_char;
  const uint8_t btDelimiter = od_control.colour_delimiter;
  const char *pchRun = pszText;
  const char *pch = pszText;
  while (*pch != '\0') {
    const uint8_t btHere = (uint8_t)*pch;
    if (btColourChar != 0 && btHere == btColourChar) {
      ODPrntfRun(pchRun, pch);
      if (pch[1] == '\0') return;
      od_set_attrib((uint8_t)pch[1]);
      pch += 2;
      pchRun = pch;
    } else if (btDelimiter != 0 && btHere == btDelimiter) {
      ODPrntfRun(pchRun, pch);
      chColorCheck = (char)btDelimiter;
      od_set_attrib(od_color_config(pch + 1));
      if (pchColorEndPos == nullptr || *pchColorEndPos == '\0') return;
      pch = pchColorEndPos + 1;
      pchRun = pch;
    } else {
      ++pch;
    }
  }
  ODPrntfRun(pchRun, pch);
}

/*
** printf for the caller. Errors: 5 when the formatted length is negative or too long, 1 when the
** buffer cannot grow, 8 when formatting twice gives two lengths (an argument changed under us),
** 3 for a null format. Nothing is sent on failure.
*/
void od_printf(const char *pszFormat, ...) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (pszFormat == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }

  va_list args;
  va_start(args, pszFormat);
  va_list argsAgain;
  va_copy(argsAgain, args);
  int nLength = vsnprintf(nullptr, 0, pszFormat, args);
  va_end(args);
  if (nLength < 0 || nLength == INT_MAX) {
    va_end(argsAgain);
    od_control.error_code = ERR_LIMIT;
    return;
  }
  if (!ODPrntfReserve((size_t)nLength + 1)) {
    va_end(argsAgain);
    od_control.error_code = ERR_MEMORY;
    return;
  }
  int nFormatted = vsnprintf(pszWorkBuffer, nWorkBufferSize, pszFormat, argsAgain);
  va_end(argsAgain);
  if (nFormatted != nLength) {
    od_control.error_code = ERR_GENERALFAILURE;
    return;
  }

  if (od_control.colour_char == 0 && od_control.colour_delimiter == 0) {
    od_disp_str(pszWorkBuffer);
    return;
  }
  ODPrntfColoured(pszWorkBuffer);
  chColorCheck = 0;
}

/* Whether ch ends a colour word. */
static bool ODPrntfWordEnd(char ch) {
  return ch == '\0' || ch == ' ' || ch == '\t' || (chColorCheck != 0 && ch == chColorCheck);
}

/*
** Applies one upper-cased colour word to *pbtAttribute: the first colour name sets the foreground,
** later ones the background; BRIGHT and FLASHING set their bits; other words change nothing.
*/
static void ODPrntfApplyWord(const char *pszWord, uint8_t *pbtAttribute, bool *pbForegroundDone) {
  for (int i = 0; i < OD_COLOUR_NAME_COUNT; ++i) {
    if (strcmp(pszWord, od_control.colour_names[i]) != 0) continue;
    if (i == kColourNameBright) {
      *pbtAttribute |= 0x08;
    } else if (i == kColourNameFlashing) {
      *pbtAttribute |= 0x80;
    } else if (!*pbForegroundDone) {
      *pbtAttribute = (uint8_t)((*pbtAttribute & ~0x07) | abtColourNameValue[i]);
      *pbForegroundDone = true;
    } else {
      *pbtAttribute = (uint8_t)((*pbtAttribute & ~0x70) | (abtColourNameValue[i] << 4));
    }
    return;
  }
}

/*
** The attribute a colour description names, starting from grey on black (0x07): "bright yellow
** on blue" is 0x1E. Parsing stops at the end of the text or at the description-end character and
** leaves that position in pchColorEndPos. A null description, or a refused call, gives 0x07.
*/
uint8_t od_color_config(const char *pszColourDesc) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0x07;
  if (pszColourDesc == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return 0x07;
  }

  uint8_t btAttribute = 0x07;
  bool bForegroundDone = false;
  const char *pch = pszColourDesc;
  while (*pch != '\0' && !(chColorCheck != 0 && *pch == chColorCheck)) {
    if (*pch == ' ' || *pch == '\t') {
      ++pch;
      continue;
    }
    char szWord[kMaxColourWord + 1];
    int nWord = 0;
    for (; !ODPrntfWordEnd(*pch); ++pch) {
      if (nWord < kMaxColourWord) szWord[nWord++] = *pch;
    }
    szWord[nWord] = '\0';
    ODStringToUpper(szWord);
    ODPrntfApplyWord(szWord, &btAttribute, &bForegroundDone);
  }
  pchColorEndPos = pch;
  return btAttribute;
}
