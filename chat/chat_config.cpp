/*
** chat_config.cpp - the SysOp's chat setup: decide on or off, find or enrol a hub credential, and
** save "chat.json" through a backup and a temporary file. One line on standard output per message;
** the secret is never printed.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chat.h"
#include "chat_config.h"
#include "chat_file.h"
#include "hx_strict.h"
#include "hx_syncjson.h"
#include "chat_request.h"
#include "chat_text.h"
#include "hubclient.h"

enum {
  ANSWER_SIZE = 16,
  NAME_SIZE = 65,
  SECRET_SIZE = 257,
  URL_SIZE = 512,
  PATH_SIZE = 512,
  OLD_SIZE = 16384,
  NEW_SIZE = 32768,
  LINE_LIMIT = 1023,
  MIN_SECRET = 32,
  ESCAPED_NAME = 129,
  ESCAPED_SECRET = 519,
  ESCAPED_URL = 1023,
  ENROL_BODY_SIZE = 512,
  ENROL_REPLY_SIZE = 4096,
  MAX_BACKUP = 9999
};

static const char kSaveFailed[] = "Cannot safely save chat settings.";

/* The SysOp's console of this run. */
static FILE *pAnswers;
static FILE *pMessages;

/* The working values of one configuration run. */
struct chat_config_run {
  char answer[ANSWER_SIZE];
  char bbs[NAME_SIZE];
  char secret[SECRET_SIZE];
  char url[URL_SIZE];
  char path[PATH_SIZE];
  char old_text[OLD_SIZE];
  int old_enabled;
  cj_doc doc;
  char new_text[NEW_SIZE];
  char reply[ENROL_REPLY_SIZE];
};

static void say(const char *pszMessage) {
  fprintf(pMessages, "%s\n", pszMessage);
  fflush(pMessages);
}

/* Asks one question; the field keeps its value on an empty, over-long or missing answer. */
static void prompt(const char *pszQuestion, char *pszField, size_t nSize) {
  fprintf(pMessages, "%s [%s]: ", pszQuestion, pszField);
  fflush(pMessages);
  char szLine[LINE_LIMIT + 2];
  if (fgets(szLine, sizeof szLine, pAnswers) == nullptr) return;
  size_t nLength = strcspn(szLine, "\r\n");
  if (szLine[nLength] == '\0' && !feof(pAnswers)) {
    /* longer than a line may be: drop the rest of it and keep the field */
    int ch;
    while ((ch = getc(pAnswers)) != EOF && ch != '\n') {
    }
    return;
  }
  szLine[nLength] = '\0';
  if (nLength > LINE_LIMIT || nLength == 0 || nLength >= nSize) return;
  memcpy(pszField, szLine, nLength + 1);
}

/* A member's text into a field only when it fits; the field is left alone otherwise. */
static int take_member(const cj_doc *pDoc, const char *pszName, char *pszField, size_t nSize) {
  char szValue[ESCAPED_URL + 1];
  if (nSize > sizeof szValue || !cj_get(pDoc, pszName, szValue, nSize)) return 0;
  memcpy(pszField, szValue, strlen(szValue) + 1);
  return 1;
}

/* An HTTPS origin: "https://" and a host (with an optional port), no path, query or fragment. */
static int is_https_origin(const char *pszUrl) {
  if (strncmp(pszUrl, "https://", 8) != 0) return 0;
  const char *pszHost = pszUrl + 8;
  return pszHost[0] != '\0' && strpbrk(pszHost, "/?#@ \\") == nullptr;
}

/* Step 1 and 2: the old file, if any; 0 after its message when it cannot be taken. */
static int read_old(chat_config_run *pRun) {
  FILE *pFile = fopen("chat.json", "rb");
  if (pFile == nullptr) return 1;
  fclose(pFile);
  if (!hx_read("chat.json", pRun->old_text, sizeof pRun->old_text)) {
    say("Cannot read existing chat.json; preserved unchanged.");
    return 0;
  }
  if (pRun->old_text[0] == '\0') return 1;
  if (!cj_object(&pRun->doc, pRun->old_text)) {
    pRun->old_text[0] = '\0';
    say("Invalid chat.json; preserved unchanged.");
    return 0;
  }
  take_member(&pRun->doc, "bbs", pRun->bbs, sizeof pRun->bbs);
  take_member(&pRun->doc, "secret", pRun->secret, sizeof pRun->secret);
  take_member(&pRun->doc, "url", pRun->url, sizeof pRun->url);
  pRun->old_enabled = cj_flag(&pRun->doc, "enabled");
  return 1;
}

/* A credentials member's value into a field only when it fits; the field is left alone otherwise. */
static int take_credential(const char *pszText, int nMember, char *pszField, size_t nSize) {
  char szValue[ESCAPED_URL + 1];
  if (nSize > sizeof szValue || !hx_syncjson_get(pszText, nMember, szValue, nSize)) return 0;
  memcpy(pszField, szValue, strlen(szValue) + 1);
  memset(szValue, 0, sizeof szValue);
  return 1;
}

/*
** A credential file's bbs and secret, read as "hub/sync.json" is read; 1 when it held a secret. The
** file may be any one the SysOp names, so nothing is taken from a text that is not one JSON object.
*/
static int read_credential(chat_config_run *pRun, const char *pszPath) {
  static char szText[OLD_SIZE];
  static cj_doc doc;
  int bFound = 0;
  if (hx_syncjson_read(pszPath, szText, sizeof szText) && cj_object(&doc, szText)) {
    take_credential(szText, HX_SYNC_BBS, pRun->bbs, sizeof pRun->bbs);
    bFound = take_credential(szText, HX_SYNC_SECRET, pRun->secret, sizeof pRun->secret) && pRun->secret[0] != '\0';
  }
  memset(szText, 0, sizeof szText);
  return bFound;
}

/* A fresh credential from the hub; 0 after its message on any refusal. */
static int enrol(chat_config_run *pRun, const char *pszGameId) {
  prompt("BBS enrollment name", pRun->bbs, sizeof pRun->bbs);
  char szName[ESCAPED_NAME + 1];
  if (pRun->bbs[0] == '\0' || !chat_escape(pRun->bbs, szName, ESCAPED_NAME)) {
    say("Invalid BBS name.");
    return 0;
  }
  char szBody[ENROL_BODY_SIZE];
  char szUrl[URL_SIZE + 32];
  int nBody = snprintf(szBody, sizeof szBody, "{\"bbs\":\"%s\",\"game\":\"%s\"}", szName, pszGameId);
  int nUrl = snprintf(szUrl, sizeof szUrl, "%s/v1/enroll/auto", hx_hub_origin());
  uint32_t nStatus = 0;
  int bOk = nBody > 0 && (size_t)nBody < sizeof szBody && nUrl > 0 && (size_t)nUrl < sizeof szUrl &&
            hx_request(szUrl, szBody, nullptr, pRun->reply, sizeof pRun->reply, &nStatus) &&
            nStatus >= 200 && nStatus <= 299 && cj_object(&pRun->doc, pRun->reply);
  if (bOk) {
    int nToken = cj_find(&pRun->doc, "secret");
    bOk = nToken >= 0 && pRun->doc.tokens[nToken].kind == '"' &&
          cj_decode(&pRun->doc, nToken, pRun->secret, sizeof pRun->secret) &&
          strlen(pRun->secret) >= MIN_SECRET;
  }
  memset(pRun->reply, 0, sizeof pRun->reply);
  if (bOk && !hx_secret_acceptable(pRun->secret)) {
    memset(pRun->secret, 0, sizeof pRun->secret);
    say(HX_SECRET_REFUSED);
    return 0;
  }
  if (!bOk) {
    pRun->secret[0] = '\0';
    say("Enrollment failed. If this BBS is already registered, reuse its original Hub credential file; "
        "no settings changed.");
  }
  return bOk;
}

/* Step 7: a usable secret in pRun->secret; 0 after its message. */
static int get_credential(chat_config_run *pRun, const char *pszGameId) {
  if (strncmp(pRun->url, "https://", 8) != 0) {
    say("Chat requires HTTPS.");
    return 0;
  }
  if (pRun->secret[0] == '\0' && !read_credential(pRun, "hub/sync.json")) {
    prompt("Existing Hub credential file (or NONE for a new BBS)", pRun->path, sizeof pRun->path);
    int bNone = strcmp(pRun->path, "NONE") == 0 || strcmp(pRun->path, "none") == 0;
    if (bNone || !read_credential(pRun, pRun->path)) return enrol(pRun, pszGameId);
  }
  if (strlen(pRun->secret) < MIN_SECRET) {
    say("Invalid Hub credential; no settings changed.");
    return 0;
  }
  return 1;
}

/* Appends text to the new file's field; 0 when it would pass its limit. */
static int append(chat_config_run *pRun, size_t *pnLength, const char *pszText, size_t nLength) {
  if (*pnLength + nLength > NEW_SIZE - 1) return 0;
  memcpy(pRun->new_text + *pnLength, pszText, nLength);
  *pnLength += nLength;
  pRun->new_text[*pnLength] = '\0';
  return 1;
}

/* The new file's text: the four written members, then the old file's other members verbatim. */
static int build_text(chat_config_run *pRun, int bEnabled) {
  char szName[ESCAPED_NAME + 1], szSecret[ESCAPED_SECRET + 1], szUrl[ESCAPED_URL + 1];
  if (!chat_escape(pRun->bbs, szName, ESCAPED_NAME) || !chat_escape(pRun->secret, szSecret, ESCAPED_SECRET) ||
      !chat_escape(pRun->url, szUrl, ESCAPED_URL))
    return 0;
  static char szHead[NEW_SIZE];
  int nHead = snprintf(szHead, sizeof szHead, "{\"enabled\":%s,\"bbs\":\"%s\",\"secret\":\"%s\",\"url\":\"%s\"",
                       bEnabled ? "true" : "false", szName, szSecret, szUrl);
  memset(szSecret, 0, sizeof szSecret);
  size_t nLength = 0;
  int bOk = nHead > 0 && append(pRun, &nLength, szHead, (size_t)nHead);
  memset(szHead, 0, sizeof szHead);
  if (!bOk) return 0;
  if (pRun->old_text[0] != '\0') {
    if (!cj_object(&pRun->doc, pRun->old_text)) return 0;
    const cj_doc *pDoc = &pRun->doc;
    for (int nToken = 1; pDoc->count > 1 && nToken < pDoc->tokens[0].next;) {
      char szMember[CJ_MAX_NAME + 1];
      if (!cj_decode(pDoc, nToken, szMember, sizeof szMember)) return 0;
      const cj_token *pValue = &pDoc->tokens[nToken + 1];
      if (strcmp(szMember, "enabled") != 0 && strcmp(szMember, "bbs") != 0 &&
          strcmp(szMember, "secret") != 0 && strcmp(szMember, "url") != 0) {
        int nStart = pDoc->tokens[nToken].start;
        if (!append(pRun, &nLength, ",", 1) ||
            !append(pRun, &nLength, pRun->old_text + nStart, (size_t)(pValue->end - nStart)))
          return 0;
      }
      nToken = pValue->next;
    }
  }
  return append(pRun, &nLength, "}\n", 2);
}

/* The old file kept as the first free "chat.json.previous.%d". */
static int back_up(void) {
  for (int n = 1; n <= MAX_BACKUP; ++n) {
    char szName[48];
    snprintf(szName, sizeof szName, "chat.json.previous.%d", n);
    FILE *pFile = fopen(szName, "rb");
    if (pFile != nullptr) {
      fclose(pFile);
      continue;
    }
    return chat_file_copy_new("chat.json", szName);
  }
  return 0;
}

/* The new text through a temporary file renamed over "chat.json". */
static int write_file(const char *pszText) {
  char szTemp[48];
  snprintf(szTemp, sizeof szTemp, "chat.json.tmp.%lu", chat_process_id());
  FILE *pFile = chat_file_create(szTemp);
  if (pFile == nullptr) return 0;
  size_t nLength = strlen(pszText);
  int bOk = fwrite(pszText, 1, nLength, pFile) == nLength;
  if (fflush(pFile) != 0) bOk = 0;
  if (fclose(pFile) != 0) bOk = 0;
  if (bOk) bOk = chat_file_replace(szTemp, "chat.json");
  if (!bOk) remove(szTemp);
  return bOk;
}

/* Step 8. */
static int save(chat_config_run *pRun, int bEnabled) {
  int bOk = build_text(pRun, bEnabled) && (pRun->old_text[0] == '\0' || back_up()) &&
            write_file(pRun->new_text);
  memset(pRun->new_text, 0, sizeof pRun->new_text);
  if (!bOk) {
    say(kSaveFailed);
    return 1;
  }
  say(bEnabled ? "Shared live chat enabled. Existing scores and profiles preserved."
               : "Shared live chat disabled; hidden from the menu.");
  return 0;
}

static int run_config(chat_config_run *pRun, const char *pszBbsName, const char *pszGameId, int nSwitch) {
  const char *pszOrigin = hx_hub_origin();
  if (!is_https_origin(pszOrigin)) {
    say("The hub address must be an HTTPS origin without a path (check HOLLOX_HUB_URL); no settings changed.");
    return 1;
  }
  snprintf(pRun->answer, sizeof pRun->answer, "%s", "N");
  snprintf(pRun->url, sizeof pRun->url, "%s", pszOrigin);
  snprintf(pRun->path, sizeof pRun->path, "%s", "hub/sync.json");
  if (!read_old(pRun)) return 1;
  if (pRun->bbs[0] == '\0' && pszBbsName != nullptr) chat_plain_name(pszBbsName, pRun->bbs, NAME_SIZE - 1);
  snprintf(pRun->answer, sizeof pRun->answer, "%s", pRun->old_enabled ? "Y" : "N");
  int bEnable = nSwitch == 1;
  if (nSwitch == -1) {
    say("\nQ-Fen shared lobby setup (independent of score sharing)");
    prompt("Enable shared live chat? Y/N", pRun->answer, sizeof pRun->answer);
    if (strcmp(pRun->answer, "Y") != 0 && strcmp(pRun->answer, "y") != 0 &&
        strcmp(pRun->answer, "N") != 0 && strcmp(pRun->answer, "n") != 0) {
      say("Enter Y or N.");
      return 1;
    }
    bEnable = pRun->answer[0] == 'Y' || pRun->answer[0] == 'y';
  }
  if (bEnable && !get_credential(pRun, pszGameId)) return 1;
  return save(pRun, bEnable);
}

int chat_config_with(FILE *pIn, FILE *pOut, const char *pszBbsName, const char *pszGameId, int nSwitch) {
  static chat_config_run run;
  pAnswers = pIn;
  pMessages = pOut;
  memset(&run, 0, sizeof run);
  int nResult = run_config(&run, pszBbsName, pszGameId != nullptr ? pszGameId : "hollox", nSwitch);
  memset(&run, 0, sizeof run); /* the secret goes no further than this run */
  return nResult;
}

int qfen_chat_config(const char *pszBbsName, const char *pszGameId, int nSwitch) {
  return chat_config_with(stdin, stdout, pszBbsName, pszGameId, nSwitch);
}
