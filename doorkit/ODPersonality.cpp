/*
** ODPersonality.cpp - status-line personalities. A program may choose the BBS style its SysOp
** knows, or add names of its own. The kit draws its one look for every one of them, so choosing
** a known name changes nothing on screen, and an added personality's procedure and output rows
** are checked but not used.
*/
#include <cstring>

#include "ODStat.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

enum { kODPersonalityAddedMax = 8, kODPersonalityRows = 25 };

static const char *const apszODBuiltInPersonalities[] = {"Standard", "PCBoard", "RemoteAccess", "Wildcat"};

static char aszODAddedPersonalities[kODPersonalityAddedMax][OD_PERSONALITY_NAME_SIZE];
static int nODAddedPersonalities = 0;

/* Whether the name is one of the built-in or added ones. */
static int ODPersonalityKnown(const char *pszName) {
  for (const char *pszKnown : apszODBuiltInPersonalities)
    if (ODStringCompareNoCase(pszKnown, pszName) == 0) return 1;
  for (int i = 0; i < nODAddedPersonalities; ++i)
    if (ODStringCompareNoCase(aszODAddedPersonalities[i], pszName) == 0) return 1;
  return 0;
}

/* The common refusals: not this kind of program (11), no usable name (3). */
static int ODPersonalityCallAllowed(const char *pszName) {
  if (!ODStatProgramHasStatusLine()) {
    od_control.error_code = ERR_UNSUPPORTED;
    return 0;
  }
  if (pszName == nullptr || pszName[0] == '\0' || strlen(pszName) >= OD_PERSONALITY_NAME_SIZE) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  return 1;
}

int od_set_personality(const char *pszName) {
  ODAPIFrame frame;
  if (!frame.ok() || !ODPersonalityCallAllowed(pszName)) return 0;
  if (ODPersonalityKnown(pszName)) return 1;
  od_control.error_code = ERR_PARAMETER;
  return 0;
}

int od_add_personality(const char *pszName, uint8_t btOutputTop, uint8_t btOutputBottom,
                       tODPersonalityProc pfPersonality) {
  ODAPIFrame frame;
  if (!frame.ok() || !ODPersonalityCallAllowed(pszName)) return 0;
  if (pfPersonality == nullptr || btOutputTop < 1 || btOutputTop > btOutputBottom ||
      btOutputBottom > kODPersonalityRows || ODPersonalityKnown(pszName)) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  if (nODAddedPersonalities == kODPersonalityAddedMax) {
    od_control.error_code = ERR_LIMIT;
    return 0;
  }
  ODStringCopy(aszODAddedPersonalities[nODAddedPersonalities++], pszName, OD_PERSONALITY_NAME_SIZE);
  return 1;
}
