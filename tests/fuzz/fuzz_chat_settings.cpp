/*
** Fuzzes "chat.json": its read, and the write-back of what was read.
**
** The input is the file. Checked, besides the sanitizers' own checks:
**   - a read gives each taken field terminated within its size;
**   - when the settings can be written (bbs, secret and url made of characters the chat may store),
**     the new file reads again with the values written, every member the write does not own kept
**     with the same value, and the old file kept as the backup; when they cannot, "chat.json" is
**     left as it was.
*/
#include <string>

#include "chat_settings.h"
#include "chat_text.h"
#include "fuzzsupport.h"

struct tFields {
  char szBbs[65], szSecret[257], szUrl[512];
  chat_settings Settings;
};

static int Read(tFields *pFields, char *pszText, cj_doc *pDoc) {
  *pFields = tFields{};
  pFields->Settings = {pFields->szBbs, sizeof pFields->szBbs, pFields->szSecret, sizeof pFields->szSecret,
                       pFields->szUrl, sizeof pFields->szUrl, 0, 0};
  return chat_settings_read(pszText, pDoc, &pFields->Settings);
}

/* Each member of the old text the write does not own has the same value in the new one. */
static void CheckKeptMembers(const char *pszOld, const char *pszNew) {
  static cj_doc Old, New;
  FuzzCheck(cj_object(&Old, pszOld) && cj_object(&New, pszNew), "a file is no longer an object");
  for (int nToken = 1; Old.count > 1 && nToken < Old.tokens[0].next; nToken = Old.tokens[nToken + 1].next) {
    char szName[CJ_MAX_NAME + 1];
    FuzzCheck(cj_decode(&Old, nToken, szName, sizeof szName), "an old name does not decode");
    if (!strcmp(szName, "enabled") || !strcmp(szName, "bbs") || !strcmp(szName, "secret") || !strcmp(szName, "url"))
      continue;
    if (cj_find(&Old, szName) != nToken + 1) continue; /* a later duplicate */
    int nNew = cj_find(&New, szName);
    FuzzCheck(nNew > 0, "a member was lost");
    const cj_token &a = Old.tokens[nToken + 1], &b = New.tokens[nNew];
    FuzzCheck(a.end - a.start == b.end - b.start && memcmp(pszOld + a.start, pszNew + b.start, (size_t)(a.end - a.start)) == 0,
              "a member's value changed");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  FuzzInWorkDir here;
  std::error_code ec;
  std::filesystem::remove("chat.json.previous.1", ec);
  FuzzWriteFile("chat.json", pbtData, nSize);
  static char szText[CHAT_SETTINGS_TEXT_SIZE], szNew[CHAT_SETTINGS_NEW_SIZE], szAgain[CHAT_SETTINGS_TEXT_SIZE];
  static cj_doc Doc;
  static tFields Fields, Again;
  if (Read(&Fields, szText, &Doc) != CHAT_SETTINGS_READ) return 0;
  FuzzCheck(FuzzTerminated(Fields.szBbs) && FuzzTerminated(Fields.szSecret) && FuzzTerminated(Fields.szUrl),
            "a field is not terminated");

  /* Write back what was read (defaults where nothing was taken), the switch turned over. */
  const char *pszBbs = Fields.Settings.taken & CHAT_TOOK_BBS ? Fields.szBbs : "Fuzz BBS";
  const char *pszSecret = Fields.Settings.taken & CHAT_TOOK_SECRET ? Fields.szSecret : "0123456789abcdef0123456789abcdef";
  const char *pszUrl = Fields.Settings.taken & CHAT_TOOK_URL ? Fields.szUrl : "https://hub.example";
  int bEnabled = !Fields.Settings.enabled;
  std::string old(szText);
  if (!chat_settings_write(szText, &Doc, bEnabled, pszBbs, pszSecret, pszUrl, szNew)) {
    FuzzCheck(FuzzReadFile("chat.json") == std::string(reinterpret_cast<const char *>(pbtData), nSize),
              "a failed write changed chat.json");
    return 0;
  }
  FuzzCheck(FuzzReadFile("chat.json.previous.1") == std::string(reinterpret_cast<const char *>(pbtData), nSize),
            "the backup is not the old file");
  FuzzCheck(Read(&Again, szAgain, &Doc) == CHAT_SETTINGS_READ, "the new file does not read");
  FuzzCheck(Again.Settings.taken == CHAT_TOOK_ALL && Again.Settings.enabled == bEnabled, "the new file lost members");
  FuzzCheck(!strcmp(Again.szBbs, pszBbs) && !strcmp(Again.szSecret, pszSecret) && !strcmp(Again.szUrl, pszUrl),
            "the new file reads other values");
  CheckKeptMembers(old.c_str(), szAgain);
  return 0;
}
