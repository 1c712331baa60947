/*
** chat_settings.cpp - "chat.json": read whole and parsed strictly; written through a backup of the
** old file and a temporary file renamed over it, so the file is always the old or the new text.
*/
#include "chat_settings.h"

#include <cstdio>
#include <cstring>

#include "chat.h"
#include "chat_text.h"
#include "hubclient.h"
#include "hx_os.h"

enum { MEMBER_SIZE = CHAT_ESCAPED_URL + 1, MAX_BACKUP = 9999 };

static const char kSettingsPath[] = "chat.json";

/* A member's text into a field only when it fits; the field is left alone otherwise. */
static int take_member(const cj_doc *pDoc, const char *pszName, char *pszField, size_t nSize) {
  char szValue[MEMBER_SIZE];
  if (nSize > sizeof szValue || !cj_get(pDoc, pszName, szValue, nSize)) return 0;
  memcpy(pszField, szValue, strlen(szValue) + 1);
  memset(szValue, 0, sizeof szValue);
  return 1;
}

int chat_settings_read(char *pszText, cj_doc *pDoc, chat_settings *pSettings) {
  FILE *pFile = fopen(kSettingsPath, "rb");
  if (pFile == nullptr) return CHAT_SETTINGS_MISSING;
  fclose(pFile);
  if (!hx_read(kSettingsPath, pszText, CHAT_SETTINGS_TEXT_SIZE)) return CHAT_SETTINGS_UNREADABLE;
  if (pszText[0] == '\0') return CHAT_SETTINGS_EMPTY;
  if (!cj_object(pDoc, pszText)) return CHAT_SETTINGS_INVALID;
  pSettings->taken = 0;
  if (take_member(pDoc, "bbs", pSettings->bbs, pSettings->bbs_size)) pSettings->taken |= CHAT_TOOK_BBS;
  if (take_member(pDoc, "secret", pSettings->secret, pSettings->secret_size)) pSettings->taken |= CHAT_TOOK_SECRET;
  if (take_member(pDoc, "url", pSettings->url, pSettings->url_size)) pSettings->taken |= CHAT_TOOK_URL;
  pSettings->enabled = cj_flag(pDoc, "enabled");
  return CHAT_SETTINGS_READ;
}

/* Appends text to the new file's field; 0 when it would pass its limit. */
static int append(char *pszNew, size_t *pnLength, const char *pszText, size_t nLength) {
  if (*pnLength + nLength > CHAT_SETTINGS_NEW_SIZE - 1) return 0;
  memcpy(pszNew + *pnLength, pszText, nLength);
  *pnLength += nLength;
  pszNew[*pnLength] = '\0';
  return 1;
}

/* 1 for the members the new file writes itself. */
static int is_written_member(const char *pszName) {
  return strcmp(pszName, "enabled") == 0 || strcmp(pszName, "bbs") == 0 || strcmp(pszName, "secret") == 0 ||
         strcmp(pszName, "url") == 0;
}

/* The old object's other members, each from the first character of its name to the last of its value. */
static int append_other_members(const char *pszOld, cj_doc *pDoc, char *pszNew, size_t *pnLength) {
  if (!cj_object(pDoc, pszOld)) return 0;
  for (int nToken = 1; pDoc->count > 1 && nToken < pDoc->tokens[0].next;) {
    char szMember[CJ_MAX_NAME + 1];
    if (!cj_decode(pDoc, nToken, szMember, sizeof szMember)) return 0;
    const cj_token *pValue = &pDoc->tokens[nToken + 1];
    if (!is_written_member(szMember)) {
      int nStart = pDoc->tokens[nToken].start;
      if (!append(pszNew, pnLength, ",", 1) || !append(pszNew, pnLength, pszOld + nStart, (size_t)(pValue->end - nStart)))
        return 0;
    }
    nToken = pValue->next;
  }
  return 1;
}

/* The new file's text: the four written members, then the old file's other members verbatim. */
static int build_text(const char *pszOld, cj_doc *pDoc, int bEnabled, const char *pszBbs, const char *pszSecret,
                      const char *pszUrl, char *pszNew) {
  char szName[CHAT_ESCAPED_NAME + 1], szSecret[CHAT_ESCAPED_SECRET + 1], szUrl[CHAT_ESCAPED_URL + 1];
  if (!chat_escape(pszBbs, szName, CHAT_ESCAPED_NAME) || !chat_escape(pszSecret, szSecret, CHAT_ESCAPED_SECRET) ||
      !chat_escape(pszUrl, szUrl, CHAT_ESCAPED_URL))
    return 0;
  static char szHead[CHAT_SETTINGS_NEW_SIZE];
  int nHead = snprintf(szHead, sizeof szHead, "{\"enabled\":%s,\"bbs\":\"%s\",\"secret\":\"%s\",\"url\":\"%s\"",
                       bEnabled ? "true" : "false", szName, szSecret, szUrl);
  memset(szSecret, 0, sizeof szSecret);
  size_t nLength = 0;
  int bOk = nHead > 0 && append(pszNew, &nLength, szHead, (size_t)nHead);
  memset(szHead, 0, sizeof szHead);
  if (!bOk) return 0;
  if (pszOld[0] != '\0' && !append_other_members(pszOld, pDoc, pszNew, &nLength)) return 0;
  return append(pszNew, &nLength, "}\n", 2);
}

/* The old file kept as the first free "chat.json.previous.%d". */
static int back_up(void) {
  for (int n = 1; n <= MAX_BACKUP; ++n) {
    char szName[48];
    snprintf(szName, sizeof szName, "%s.previous.%d", kSettingsPath, n);
    FILE *pFile = fopen(szName, "rb");
    if (pFile != nullptr) {
      fclose(pFile);
      continue;
    }
    return hx_os_copy_new(kSettingsPath, szName, 1) == HX_OS_COPIED;
  }
  return 0;
}

/* The new text through a temporary file renamed over "chat.json". */
static int write_file(const char *pszText) {
  char szTemp[48];
  snprintf(szTemp, sizeof szTemp, "%s.tmp.%lu", kSettingsPath, hx_os_process_id());
  FILE *pFile = hx_os_create_temporary(szTemp, 1);
  if (pFile == nullptr) return 0;
  size_t nLength = strlen(pszText);
  int bOk = fwrite(pszText, 1, nLength, pFile) == nLength;
  if (fflush(pFile) != 0) bOk = 0;
  if (fclose(pFile) != 0) bOk = 0;
  if (bOk) bOk = hx_os_replace(szTemp, kSettingsPath) == HX_OS_REPLACED;
  if (!bOk) remove(szTemp);
  return bOk;
}

int chat_settings_write(const char *pszOldText, cj_doc *pDoc, int bEnabled, const char *pszBbs, const char *pszSecret,
                        const char *pszUrl, char *pszNewText) {
  int bOk = build_text(pszOldText, pDoc, bEnabled, pszBbs, pszSecret, pszUrl, pszNewText) &&
            (pszOldText[0] == '\0' || back_up()) && write_file(pszNewText);
  memset(pszNewText, 0, CHAT_SETTINGS_NEW_SIZE);
  return bOk;
}
