/*
** ODDropExitInfo.cpp - EXITINFO.BBS, the binary exit-information record of RemoteAccess and
** QuickBBS. Each layout is described once, as a table of the fields the kit uses (offset, size,
** type, control-block field); the reader walks it to fill the control block and the write-back
** walks it again to rewrite, in place, only the fields the door changed.
**
** Everything the tables leave out (spare areas, string padding, the menu stack, the areas of the
** extended record whose size no primary source confirms) is never written, so it goes back
** exactly as the BBS wrote it.
*/
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ODDropTable.h"
#include "ODUtil.h"

/* How a field is stored in the file; numbers are little-endian. */
enum tODBinType {
  kODBinString,      /* a length byte and up to size - 1 characters */
  kODBinByte,
  kODBinBool,        /* a byte: 0 is false, anything else true */
  kODBinWord,        /* 16 bits, unsigned */
  kODBinInteger,     /* 16 bits, signed */
  kODBinLong,        /* 32 bits, signed */
  kODBinBit,         /* bit mask btMask of a byte, as a flag */
  kODBinMinutesUsed, /* the caller's minutes used today (a signed 16-bit number) */
  kODBinHangingUp    /* a flag the exit sets: the call is being hung up */
};

/* What the write-back does with a field. */
enum tODBinPut {
  kODBinRead,    /* read, never written */
  kODBinChanged, /* read, and written when the door changed the value */
  kODBinPutOnly  /* not read (another field gives the value), written when the door changed it */
};

struct tODBinField {
  uint16_t nOffset;
  uint8_t nSize;
  tODBinType eType;
  tODBinPut ePut;
  uint16_t nField;     /* offsetof(tODControl, ...), for the types stored in the control block */
  uint8_t nFieldSize;  /* sizeof that field */
  uint8_t btMask;      /* kODBinBit only */
};

#define OD_BIN(name)                                                                                   \
  static_cast<uint16_t>(offsetof(tODControl, name)), static_cast<uint8_t>(sizeof(tODControl::name))
#define OD_BIN_NONE 0, 0

/* The fields every layout has at the same place. */
static constexpr tODBinField aSharedFields[] = {
    {0, 2, kODBinWord, kODBinRead, OD_BIN(remote_bps), 0},
    {2, 4, kODBinLong, kODBinRead, OD_BIN(system_calls), 0},
    {6, 36, kODBinString, kODBinRead, OD_BIN(system_last_caller), 0},
    {241, 36, kODBinString, kODBinRead, OD_BIN(user_name), 0},
    {277, 26, kODBinString, kODBinRead, OD_BIN(user_location), 0},
};

/* The rest of the fields at 0-452 that the RemoteAccess 1.x and QuickBBS records share. */
static constexpr tODBinField aBasicFields[] = {
    {303, 16, kODBinString, kODBinRead, OD_BIN(user_password), 0},
    {319, 13, kODBinString, kODBinRead, OD_BIN(user_data_phone), 0},
    {332, 13, kODBinString, kODBinRead, OD_BIN(user_home_phone), 0},
    {345, 6, kODBinString, kODBinRead, OD_BIN(user_last_call_time), 0},
    {351, 9, kODBinString, kODBinRead, OD_BIN(user_last_call_date), 0},
    {360, 1, kODBinByte, kODBinChanged, OD_BIN(user_attribute), 0},
    {360, 1, kODBinBit, kODBinChanged, OD_BIN(user_ansi), 0x08},
    {373, 2, kODBinWord, kODBinChanged, OD_BIN(user_security), 0},
    {375, 2, kODBinWord, kODBinRead, OD_BIN(user_times_on), 0},
    {377, 2, kODBinWord, kODBinRead, OD_BIN(user_uploads), 0},
    {379, 2, kODBinWord, kODBinRead, OD_BIN(user_downloads), 0},
    {381, 2, kODBinWord, kODBinRead, OD_BIN(user_kb_uploaded), 0},
    {383, 2, kODBinWord, kODBinRead, OD_BIN(user_kb_downloaded), 0},
    {385, 2, kODBinInteger, kODBinRead, OD_BIN(user_kb_downloaded_today), 0},
    {387, 2, kODBinMinutesUsed, kODBinChanged, OD_BIN_NONE, 0},
    {389, 2, kODBinWord, kODBinChanged, OD_BIN(user_screen_rows), 0},
    {435, 2, kODBinWord, kODBinChanged, OD_BIN(user_time_limit), 0},
    {445, 2, kODBinInteger, kODBinRead, OD_BIN(user_number), 0},
};

/* RemoteAccess 1.x from 391 on; in a QuickBBS file byte 392 belongs to another field. */
static constexpr tODBinField aRA1Fields[] = {
    {392, 1, kODBinBit, kODBinChanged, OD_BIN(user_avatar), 0x02},
    {475, 1, kODBinBool, kODBinChanged, OD_BIN(user_wants_chat), 0},
};

/* The RemoteAccess 1.x extended record after the basic one. */
static constexpr tODBinField aExtendedFields[] = {
    {929, 36, kODBinString, kODBinRead, OD_BIN(user_alias), 0},
    {965, 81, kODBinString, kODBinRead, OD_BIN(user_comment), 0},
    {1080, 9, kODBinString, kODBinRead, OD_BIN(user_birth_date), 0},
    {1098, 1, kODBinByte, kODBinRead, OD_BIN(user_screen_cols), 0},
    {1182, 1, kODBinBool, kODBinRead, OD_BIN(error_correcting), 0},
    {1183, 1, kODBinBool, kODBinChanged, OD_BIN(sysop_next), 0},
};

/* QuickBBS from 453 to the current menu. */
static constexpr tODBinField aQuickFields[] = {
    {453, 1, kODBinBool, kODBinChanged, OD_BIN(user_wants_chat), 0},
};

/* QuickBBS 2.8x and later after the current menu (at 635; 9 bytes earlier in 693-byte files). */
static constexpr tODBinField aQuickTailFields[] = {
    {648, 2, kODBinInteger, kODBinPutOnly, OD_BIN(user_screen_rows), 0},
    {700, 1, kODBinHangingUp, kODBinChanged, OD_BIN_NONE, 0},
    {703, 1, kODBinBool, kODBinChanged, OD_BIN(user_rip), 0},
};

/* RemoteAccess 2.00 to 2.62; the versions differ only in spare and date-prefix fields. */
static constexpr tODBinField aRA2Fields[] = {
    {507, 36, kODBinString, kODBinRead, OD_BIN(user_alias), 0},
    {543, 81, kODBinString, kODBinRead, OD_BIN(user_comment), 0},
    {628, 16, kODBinString, kODBinRead, OD_BIN(user_data_phone), 0},
    {644, 16, kODBinString, kODBinRead, OD_BIN(user_home_phone), 0},
    {660, 6, kODBinString, kODBinRead, OD_BIN(user_last_call_time), 0},
    {666, 9, kODBinString, kODBinRead, OD_BIN(user_last_call_date), 0},
    {675, 1, kODBinByte, kODBinChanged, OD_BIN(user_attribute), 0},
    {675, 1, kODBinBit, kODBinChanged, OD_BIN(user_ansi), 0x08},
    {676, 1, kODBinBit, kODBinChanged, OD_BIN(user_avatar), 0x02},
    {691, 2, kODBinWord, kODBinChanged, OD_BIN(user_security), 0},
    {697, 4, kODBinLong, kODBinRead, OD_BIN(user_times_on), 0},
    {701, 4, kODBinLong, kODBinRead, OD_BIN(user_uploads), 0},
    {705, 4, kODBinLong, kODBinRead, OD_BIN(user_downloads), 0},
    {709, 4, kODBinLong, kODBinRead, OD_BIN(user_kb_uploaded), 0},
    {713, 4, kODBinLong, kODBinRead, OD_BIN(user_kb_downloaded), 0},
    {717, 4, kODBinLong, kODBinRead, OD_BIN(user_kb_downloaded_today), 0},
    {721, 2, kODBinMinutesUsed, kODBinChanged, OD_BIN_NONE, 0},
    {723, 2, kODBinWord, kODBinChanged, OD_BIN(user_screen_rows), 0},
    {1137, 9, kODBinString, kODBinRead, OD_BIN(user_birth_date), 0},
    {1155, 1, kODBinByte, kODBinChanged, OD_BIN(user_screen_cols), 0},
    {1293, 2, kODBinWord, kODBinChanged, OD_BIN(user_time_limit), 0},
    {1299, 2, kODBinInteger, kODBinRead, OD_BIN(user_number), 0},
    {1317, 1, kODBinBool, kODBinChanged, OD_BIN(user_wants_chat), 0},
    {1971, 1, kODBinBool, kODBinRead, OD_BIN(error_correcting), 0},
    {1972, 1, kODBinBool, kODBinChanged, OD_BIN(sysop_next), 0},
    {2275, 1, kODBinBool, kODBinPutOnly, OD_BIN(user_avatar), 0},
    {2276, 1, kODBinBool, kODBinChanged, OD_BIN(user_rip), 0},
};

/* A run of fields, placed nShift bytes from the offsets the table gives. */
struct tODBinPart {
  const tODBinField *paFields;
  size_t nFields;
  int nShift;
};

#define OD_PART(table, shift) {table, sizeof table / sizeof table[0], shift}

enum { kODExitInfoPartsMax = 4 };

struct tODExitInfoLayout {
  size_t nRecordSize; /* the full record; a smaller file holds its first part */
  uint8_t btKind;
  tODBinPart aParts[kODExitInfoPartsMax];
};

#define OD_NO_PART {nullptr, 0, 0}

static constexpr tODExitInfoLayout BasicLayout = {
    476, kODDropKindExitInfoBasic,
    {OD_PART(aSharedFields, 0), OD_PART(aBasicFields, 0), OD_PART(aRA1Fields, 0), OD_NO_PART}};
static constexpr tODExitInfoLayout ExtendedLayout = {
    1493, kODDropKindExitInfoExtended,
    {OD_PART(aSharedFields, 0), OD_PART(aBasicFields, 0), OD_PART(aRA1Fields, 0), OD_PART(aExtendedFields, 0)}};
static constexpr tODExitInfoLayout QuickLayout = {
    903, kODDropKindExitInfoQuick,
    {OD_PART(aSharedFields, 0), OD_PART(aBasicFields, 0), OD_PART(aQuickFields, 0), OD_PART(aQuickTailFields, 0)}};
/* Older Synchronet wrote 19 menu-stack entries, so the current menu and all after it sit 9 early. */
static constexpr tODExitInfoLayout QuickShortStackLayout = {
    903, kODDropKindExitInfoQuick,
    {OD_PART(aSharedFields, 0), OD_PART(aBasicFields, 0), OD_PART(aQuickFields, 0),
     OD_PART(aQuickTailFields, -9)}};
static constexpr tODExitInfoLayout RA2Layout = {
    2363, kODDropKindExitInfoRA2, {OD_PART(aSharedFields, 0), OD_PART(aRA2Fields, 0), OD_NO_PART, OD_NO_PART}};

enum { kODQuickShortStackSize = 693 };

/* The file's size decides the layout. */
static const tODExitInfoLayout *ODExitInfoLayoutFor(size_t nSize) {
  if (nSize < kODExitInfoMinSize) return nullptr;
  if (nSize <= 476) return &BasicLayout;
  if (nSize == kODQuickShortStackSize) return &QuickShortStackLayout;
  if (nSize < 1493) return &QuickLayout;
  if (nSize < 2363) return &ExtendedLayout;
  return &RA2Layout;
}

/* The bytes of the record: the whole layout, or as much of it as the file holds. */
static size_t ODExitInfoRecordBytes(const tODDropRecord *pRecord) {
  return pRecord->nSize < pRecord->pExitInfo->nRecordSize ? pRecord->nSize : pRecord->pExitInfo->nRecordSize;
}

/* Where the field sits in this file; 0 when the file ends before the field does. */
static int ODExitInfoFieldAt(const tODBinField *pField, int nShift, size_t nRecordBytes, size_t *pnAt) {
  size_t nAt = (size_t)((int)pField->nOffset + nShift);
  *pnAt = nAt;
  return nAt + pField->nSize <= nRecordBytes;
}

/* ---- numbers in the file and in the control block ---- */

static int64_t ODExitInfoGetNumber(const uint8_t *pbt, tODBinType eType) {
  switch (eType) {
  case kODBinWord: return pbt[0] | pbt[1] << 8;
  case kODBinInteger:
  case kODBinMinutesUsed: return (int16_t)(uint16_t)(pbt[0] | pbt[1] << 8);
  case kODBinLong:
    return (int32_t)((uint32_t)pbt[0] | (uint32_t)pbt[1] << 8 | (uint32_t)pbt[2] << 16 | (uint32_t)pbt[3] << 24);
  case kODBinBool:
  case kODBinHangingUp: return pbt[0] != 0;
  default: return pbt[0];
  }
}

static size_t ODExitInfoNumberBytes(tODBinType eType) {
  if (eType == kODBinLong) return 4;
  return eType == kODBinWord || eType == kODBinInteger || eType == kODBinMinutesUsed ? 2 : 1;
}

/* A value the field cannot hold becomes the nearest one it can. */
static void ODExitInfoPutNumber(uint8_t *pbt, tODBinType eType, int64_t nValue) {
  switch (eType) {
  case kODBinWord: nValue = ODDropClamp(nValue, 0, 65535); break;
  case kODBinInteger:
  case kODBinMinutesUsed: nValue = ODDropClamp(nValue, -32768, 32767); break;
  case kODBinLong: nValue = ODDropClamp(nValue, INT32_MIN, INT32_MAX); break;
  case kODBinBool:
  case kODBinHangingUp: nValue = nValue != 0; break;
  default: nValue = ODDropClamp(nValue, 0, 255); break;
  }
  uint32_t nBits = (uint32_t)nValue;
  for (size_t i = 0; i < ODExitInfoNumberBytes(eType); ++i) pbt[i] = (uint8_t)(nBits >> (8 * i));
}

/* The control-block field of an entry: 1, 2 or 4 bytes, or a text buffer. */
static char *ODExitInfoField(tODControl *pControl, const tODBinField *pField) {
  return reinterpret_cast<char *>(pControl) + pField->nField;
}

static void ODExitInfoStore(tODControl *pControl, const tODBinField *pField, int64_t nValue) {
  char *pchField = ODExitInfoField(pControl, pField);
  if (pField->nFieldSize == 1) {
    uint8_t bt = (uint8_t)nValue;
    memcpy(pchField, &bt, 1);
  } else if (pField->nFieldSize == 2) {
    uint16_t w = (uint16_t)nValue;
    memcpy(pchField, &w, 2);
  } else {
    uint32_t dw = (uint32_t)nValue;
    memcpy(pchField, &dw, 4);
  }
}

static int64_t ODExitInfoLoad(const tODControl *pControl, const tODBinField *pField) {
  const char *pchField = reinterpret_cast<const char *>(pControl) + pField->nField;
  if (pField->nFieldSize == 1) return (uint8_t)pchField[0];
  if (pField->nFieldSize == 2) {
    uint16_t w;
    memcpy(&w, pchField, 2);
    return w;
  }
  int32_t n;
  memcpy(&n, pchField, 4);
  return n;
}

/* ---- reading ---- */

/* A length-prefixed string, cut to its capacity and to the control-block field. */
static void ODExitInfoTakeString(const uint8_t *pbt, const tODBinField *pField, tODControl *pControl) {
  size_t nLength = pbt[0];
  if (nLength > (size_t)pField->nSize - 1) nLength = (size_t)pField->nSize - 1;
  if (nLength > (size_t)pField->nFieldSize - 1) nLength = (size_t)pField->nFieldSize - 1;
  char *pszDest = ODExitInfoField(pControl, pField);
  memcpy(pszDest, pbt + 1, nLength);
  pszDest[nLength] = '\0';
}

/* A field the file does not reach reads as 0 or empty. */
static void ODExitInfoReadField(const uint8_t *pbt, const tODBinField *pField, tODControl *pControl,
                                int32_t *pnMinutesUsed) {
  if (pField->ePut == kODBinPutOnly || pField->eType == kODBinHangingUp) return;
  if (pField->eType == kODBinMinutesUsed) {
    *pnMinutesUsed = pbt != nullptr ? (int32_t)ODExitInfoGetNumber(pbt, pField->eType) : 0;
  } else if (pField->eType == kODBinString) {
    if (pbt != nullptr)
      ODExitInfoTakeString(pbt, pField, pControl);
    else
      ODExitInfoField(pControl, pField)[0] = '\0';
  } else if (pField->eType == kODBinBit) {
    ODExitInfoStore(pControl, pField, pbt != nullptr && (pbt[0] & pField->btMask) != 0);
  } else {
    ODExitInfoStore(pControl, pField, pbt != nullptr ? ODExitInfoGetNumber(pbt, pField->eType) : 0);
  }
}

static void ODExitInfoReadLayout(const tODDropRecord *pRecord, tODControl *pControl, int32_t *pnMinutesUsed) {
  const uint8_t *pbtRecord = reinterpret_cast<const uint8_t *>(pRecord->pchText);
  size_t nRecordBytes = ODExitInfoRecordBytes(pRecord);
  for (const tODBinPart &Part : pRecord->pExitInfo->aParts)
    for (size_t i = 0; i < Part.nFields; ++i) {
      size_t nAt = 0;
      int bPresent = ODExitInfoFieldAt(&Part.paFields[i], Part.nShift, nRecordBytes, &nAt);
      ODExitInfoReadField(bPresent ? pbtRecord + nAt : nullptr, &Part.paFields[i], pControl, pnMinutesUsed);
    }
}

/* The dorinfo1.def beside the record, read over what the record gave. */
static int ODExitInfoReadDorInfo(const tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  char szDir[kODDropPathSize], szPath[kODDropPathSize];
  ODDropParentDir(pRecord->szPath, szDir, sizeof szDir);
  if (!ODDropFindInDir(szDir, "dorinfo1.def", szPath, sizeof szPath)) return 0;
  tODDropRecord DorInfo = {};
  int bRead = ODDropRecordLoad(&DorInfo, szPath) && ODDropReadDorInfo(&DorInfo, pControl, pFacts);
  ODDropRecordFree(&DorInfo);
  return bRead;
}

int ODDropReadExitInfo(tODDropRecord *pRecord, tODControl *pControl, tODDropFacts *pFacts) {
  const tODExitInfoLayout *pLayout = ODExitInfoLayoutFor(pRecord->nSize);
  if (pLayout == nullptr) return 0;
  pRecord->pExitInfo = pLayout;
  int32_t nMinutesUsed = 0;
  ODExitInfoReadLayout(pRecord, pControl, &nMinutesUsed);
  if (!ODExitInfoReadDorInfo(pRecord, pControl, pFacts)) {
    pRecord->pExitInfo = nullptr;
    return 0;
  }
  pControl->drop_file_kind = pLayout->btKind;
  pControl->drop_file_extended = 1;
  nODDropMinutesUsed = nMinutesUsed;
  return 1;
}

/* ---- writing back ---- */

/* Puts the field's new value into the record image when the door changed it. */
static void ODExitInfoPutField(uint8_t *pbt, const tODBinField *pField, const tODDropRecord *pRecord,
                               int bHangingUp) {
  switch (pField->eType) {
  case kODBinString: return; /* the kit changes no text of the record */
  case kODBinMinutesUsed: ODExitInfoPutNumber(pbt, pField->eType, nODDropMinutesUsed); return;
  case kODBinHangingUp: ODExitInfoPutNumber(pbt, pField->eType, bHangingUp); return;
  default: break;
  }
  int64_t nNow = ODExitInfoLoad(&od_control, pField);
  if (nNow == ODExitInfoLoad(&pRecord->AsRead, pField)) return;
  if (pField->eType == kODBinBit)
    pbt[0] = (uint8_t)(nNow ? pbt[0] | pField->btMask : pbt[0] & ~pField->btMask);
  else
    ODExitInfoPutNumber(pbt, pField->eType, nNow);
}

/* The record as it is to be: the bytes as read, with the changed fields put in. */
static void ODExitInfoBuildImage(const tODDropRecord *pRecord, uint8_t *pbtImage, size_t nRecordBytes,
                                 int bHangingUp) {
  memcpy(pbtImage, pRecord->pchText, nRecordBytes);
  for (const tODBinPart &Part : pRecord->pExitInfo->aParts)
    for (size_t i = 0; i < Part.nFields; ++i) {
      size_t nAt = 0;
      if (Part.paFields[i].ePut != kODBinRead &&
          ODExitInfoFieldAt(&Part.paFields[i], Part.nShift, nRecordBytes, &nAt))
        ODExitInfoPutField(pbtImage + nAt, &Part.paFields[i], pRecord, bHangingUp);
    }
}

/* Writes each run of bytes that differs from what was read, at its own offset. */
static int ODExitInfoWriteChanges(FILE *pFile, const uint8_t *pbtRead, const uint8_t *pbtImage,
                                  size_t nRecordBytes) {
  size_t nAt = 0;
  while (nAt < nRecordBytes) {
    if (pbtRead[nAt] == pbtImage[nAt]) {
      ++nAt;
      continue;
    }
    size_t nEnd = nAt;
    while (nEnd < nRecordBytes && pbtRead[nEnd] != pbtImage[nEnd]) ++nEnd;
    if (fseek(pFile, (long)nAt, SEEK_SET) != 0 || fwrite(pbtImage + nAt, 1, nEnd - nAt, pFile) != nEnd - nAt)
      return 0;
    nAt = nEnd;
  }
  return 1;
}

void ODDropExitInfoWriteBack(int bHangingUp) {
  const tODDropRecord *pRecord = &ODDropFileRecord;
  if (!od_control.drop_file_extended || pRecord->pExitInfo == nullptr) return;
  size_t nRecordBytes = ODExitInfoRecordBytes(pRecord);
  uint8_t *pbtImage = static_cast<uint8_t *>(malloc(nRecordBytes));
  if (pbtImage == nullptr) {
    od_control.error_code = ERR_MEMORY;
    return;
  }
  ODExitInfoBuildImage(pRecord, pbtImage, nRecordBytes, bHangingUp);
  FILE *pFile = fopen(pRecord->szPath, "r+b");
  if (pFile == nullptr) {
    od_control.error_code = ERR_FILEOPEN;
  } else {
    int bOk = ODExitInfoWriteChanges(pFile, reinterpret_cast<const uint8_t *>(pRecord->pchText), pbtImage,
                                     nRecordBytes);
    if (fclose(pFile) != 0 || !bOk) od_control.error_code = ERR_GENERALFAILURE;
  }
  free(pbtImage);
}
