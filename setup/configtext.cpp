/*
** configtext.cpp - the new texts of "hollox.json" and "hub\sync.json": the existing document (or
** "{}") with the setup program's members set in a fixed order and every other member kept.
*/
#include <cstring>

#include "setup.h"
#include "setupplat.h"

/* One member to set: its path, its value and whether the value is JSON rather than a string. */
struct MemberValue {
  const char *pszPath;
  const char *pszValue;
  int bJson;
};

/* What a member reads back as once set (json_extract gives "1" / "0" for true / false). */
static const char *read_back_form(const MemberValue *pMember) {
  if (!pMember->bJson) return pMember->pszValue;
  return strcmp(pMember->pszValue, "true") == 0 ? "1" : "0";
}

/* Sets the members in order on a copy of base, then checks each one reads back as set: json_set
** silently skips a path through a member that is not an object. */
static int build_text(const char *pszBase, const MemberValue *aMembers, size_t nMembers, char *pszOut) {
  if (!setup_copy(pszOut, SETUP_TEXT_SIZE, pszBase[0] ? pszBase : "{}")) return 0;
  for (size_t i = 0; i < nMembers; ++i)
    if (!json_set(pszOut, SETUP_TEXT_SIZE, aMembers[i].pszPath, aMembers[i].pszValue, aMembers[i].bJson)) return 0;
  static char szRead[SETUP_TEXT_SIZE];
  int bOk = 1;
  for (size_t i = 0; i < nMembers && bOk; ++i)
    bOk = json_extract(pszOut, aMembers[i].pszPath, szRead, sizeof szRead) &&
          strcmp(szRead, read_back_form(&aMembers[i])) == 0;
  setup_wipe(szRead, sizeof szRead);
  return bOk;
}

/* The new game configuration into pszOut (SETUP_TEXT_SIZE bytes). */
int build_game_text(int bSharing, char *pszOut) {
  const MemberValue aMembers[] = {
      {"$.bbs_name", setup.szBbsName, 0},
      {"$.score_sharing.enabled", bSharing ? "true" : "false", 1},
      {"$.score_sharing.domain", setup.szDomain, 0},
      {"$.score_sharing.bbs_name", setup.szBbsName, 0},
  };
  return build_text(setup.szGameText, aMembers, sizeof aMembers / sizeof aMembers[0], pszOut);
}

/* The new hub credentials into pszOut (SETUP_TEXT_SIZE bytes); the text holds the secret. */
int build_sync_text(char *pszOut) {
  const MemberValue aMembers[] = {
      {"$.url", setup.szHubUrl, 0},
      {"$.game", "hollox", 0},
      {"$.bbs", setup.szBbsName, 0},
      {"$.secret", setup.szSecret, 0},
      {"$.outbox", setup_paths.pszOutbox, 0},
      {"$.state", setup_paths.pszCursor, 0},
  };
  return build_text(setup.szSyncText, aMembers, sizeof aMembers / sizeof aMembers[0], pszOut);
}

/* The credentials with `state` pointed at the native cursor (the upgrade's last step). */
int build_migrated_sync_text(char *pszOut) {
  const MemberValue aMembers[] = {{"$.state", setup_paths.pszCursor, 0}};
  return build_text(setup.szSyncText, aMembers, 1, pszOut);
}
