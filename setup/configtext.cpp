/*
** configtext.cpp - the new texts of "hollox.json" and "hub\sync.json": the existing document (or
** "{}") with the setup program's members set in a fixed order and every other member kept.
*/
#include <cstdio>
#include <cstring>

#include "../hubclient/hx_os.h"
#include "../hubclient/hx_syncjson.h"
#include "setup.h"
#include "setupplat.h"

namespace hollox_setup {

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

/* Checks each member reads back as set: json_set silently skips a path through a member that is
** not an object. */
static int members_read_back(const char *pszDoc, const MemberValue *aMembers, size_t nMembers) {
  static char szRead[SETUP_TEXT_SIZE];
  int bOk = 1;
  for (size_t i = 0; i < nMembers && bOk; ++i)
    bOk = json_extract(pszDoc, aMembers[i].pszPath, szRead, sizeof szRead) &&
          strcmp(szRead, read_back_form(&aMembers[i])) == 0;
  hx_os_wipe(szRead, sizeof szRead);
  return bOk;
}

/* Sets the members in order on a copy of base, then checks them. */
static int build_text(const char *pszBase, const MemberValue *aMembers, size_t nMembers, char *pszOut) {
  if (!setup_copy(pszOut, SETUP_TEXT_SIZE, pszBase[0] ? pszBase : "{}")) return 0;
  for (size_t i = 0; i < nMembers; ++i)
    if (!json_set(pszOut, SETUP_TEXT_SIZE, aMembers[i].pszPath, aMembers[i].pszValue, aMembers[i].bJson)) return 0;
  return members_read_back(pszOut, aMembers, nMembers);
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

/* The JSON path of a top-level member, "$.name". */
static const char *member_path(int nMember) {
  static char aszPaths[HX_SYNC_MEMBERS][16];
  snprintf(aszPaths[nMember], sizeof aszPaths[nMember], "$.%s", hx_syncjson_names[nMember]);
  return aszPaths[nMember];
}

/* One credentials member set as a JSON string, for the file's owner. */
static int set_sync_member(char *pszDoc, size_t nSize, const char *pszName, const char *pszValue) {
  for (int nMember = 0; nMember < HX_SYNC_MEMBERS; ++nMember)
    if (strcmp(hx_syncjson_names[nMember], pszName) == 0) return json_set(pszDoc, nSize, member_path(nMember), pszValue, 0);
  return 0;
}

/* The new hub credentials into pszOut (SETUP_TEXT_SIZE bytes); the text holds the secret. */
int build_sync_text(char *pszOut) {
  const char *apszValues[HX_SYNC_MEMBERS] = {};
  apszValues[HX_SYNC_URL] = setup.szHubUrl;
  apszValues[HX_SYNC_GAME] = "hollox";
  apszValues[HX_SYNC_BBS] = setup.szBbsName;
  apszValues[HX_SYNC_SECRET] = setup.szSecret;
  apszValues[HX_SYNC_OUTBOX] = setup_paths.pszOutbox;
  apszValues[HX_SYNC_STATE] = setup_paths.pszCursor;
  MemberValue aMembers[HX_SYNC_MEMBERS];
  for (int nMember = 0; nMember < HX_SYNC_MEMBERS; ++nMember) aMembers[nMember] = {member_path(nMember), apszValues[nMember], 0};
  return hx_syncjson_write(setup.szSyncText, apszValues, set_sync_member, pszOut, SETUP_TEXT_SIZE) &&
         members_read_back(pszOut, aMembers, HX_SYNC_MEMBERS);
}

/* The credentials with `state` pointed at the native cursor (the upgrade's last step). */
int build_migrated_sync_text(char *pszOut) {
  const MemberValue aMembers[] = {{member_path(HX_SYNC_STATE), setup_paths.pszCursor, 0}};
  return build_text(setup.szSyncText, aMembers, 1, pszOut);
}

} // namespace hollox_setup
