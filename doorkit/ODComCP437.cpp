/*
** ODComCP437.cpp - CP437-to-UTF-8 conversion of the text sent to the caller, for terminals that
** speak UTF-8 (the -CP437UTF8 option or the drop file's character set).
*/
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "ODCom.h"
#include "doorkit.h"

/* IBM code page 437, bytes 0x80-0xFF. */
const uint16_t cp437_unicode_table[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, /* 80 */
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, /* 88 */
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, /* 90 */
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, /* 98 */
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, /* A0 */
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, /* A8 */
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, /* B0 */
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, /* B8 */
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, /* C0 */
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, /* C8 */
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, /* D0 */
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, /* D8 */
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, /* E0 */
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, /* E8 */
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, /* F0 */
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, /* F8 */
};

/* One character of the Basic Multilingual Plane as UTF-8 into pbtOut (room for 3); the byte count. */
int ODComPutUtf8(uint16_t wCode, uint8_t *pbtOut) {
  if (wCode < 0x80) {
    pbtOut[0] = (uint8_t)wCode;
    return 1;
  }
  if (wCode < 0x800) {
    pbtOut[0] = (uint8_t)(0xC0 | (wCode >> 6));
    pbtOut[1] = (uint8_t)(0x80 | (wCode & 0x3F));
    return 2;
  }
  pbtOut[0] = (uint8_t)(0xE0 | (wCode >> 12));
  pbtOut[1] = (uint8_t)(0x80 | ((wCode >> 6) & 0x3F));
  pbtOut[2] = (uint8_t)(0x80 | (wCode & 0x3F));
  return 3;
}

/* The UTF-8 length of one CP437 byte. */
static int UTF8Length(uint8_t btChar) {
  if (btChar < 0x80) return 1;
  return cp437_unicode_table[btChar - 0x80] < 0x800 ? 2 : 3;
}

/* The UTF-8 length of a CP437 text; 1 when it would not fit an int (or the arguments are bad). */
int ODComCP437ToUnicodeLen(const uint8_t *pbtBuffer, int nLength, int *pnUnicodeLength) {
  if (pnUnicodeLength == nullptr || nLength < 0 || (pbtBuffer == nullptr && nLength > 0)) {
    return kODRCGeneralFailure;
  }
  int64_t nTotal = 0;
  for (int i = 0; i < nLength; i++) nTotal += UTF8Length(pbtBuffer[i]);
  if (nTotal > INT_MAX) return kODRCGeneralFailure;
  *pnUnicodeLength = (int)nTotal;
  return kODRCSuccess;
}

/*
** A new malloc()ed buffer holding the text in UTF-8, its length stored back. On failure null, with
** od_control.error_code 5 for a length overflow, 1 for no memory, 3 for bad arguments.
*/
uint8_t *ODComCP437ToUnicode(const uint8_t *pbtBuffer, int *pnLength) {
  if (pnLength == nullptr || *pnLength < 0 || (pbtBuffer == nullptr && *pnLength > 0)) {
    od_control.error_code = ERR_PARAMETER;
    return nullptr;
  }
  int nLength = *pnLength;
  int nUnicodeLength = 0;
  if (ODComCP437ToUnicodeLen(pbtBuffer, nLength, &nUnicodeLength) != kODRCSuccess) {
    od_control.error_code = ERR_LIMIT;
    return nullptr;
  }
  uint8_t *pbtOut = (uint8_t *)malloc(nUnicodeLength > 0 ? (size_t)nUnicodeLength : 1);
  if (pbtOut == nullptr) {
    od_control.error_code = ERR_MEMORY;
    return nullptr;
  }

  uint8_t *pbtNext = pbtOut;
  for (int i = 0; i < nLength; i++) {
    uint8_t btChar = pbtBuffer[i];
    if (btChar < 0x80) {
      *pbtNext++ = btChar;
      continue;
    }
    pbtNext += ODComPutUtf8(cp437_unicode_table[btChar - 0x80], pbtNext);
  }
  *pnLength = nUnicodeLength;
  return pbtOut;
}
