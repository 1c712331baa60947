/*
** chat_config.cpp - the SysOp's chat setup: decide on or off, find or enrol a hub credential, and
** save "chat.json" through its owner (chat_settings). One line on standard output per message; the
** secret is never printed.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chat.h"
#include "chat_config.h"
#include "chat_settings.h"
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
  LINE_LIMIT = 1023,
  MIN_SECRET = 32,
  ENROL_BODY_SIZE = 512,
  ENROL_REPLY_SIZE = 4096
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
  char old_text[CHAT_SETTINGS_TEXT_SIZE];
  int old_enabled;
  cj_doc doc;
  char new_text[CHAT_SETTINGS_NEW_SIZE];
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

/* An HTTPS origin: "https://" and a host (with an optional port), no path, query or fragment. */
static int is_https_origin(const char *pszUrl) {
  if (strncmp(pszUrl, "https://", 8) != 0) return 0;
  const char *pszHost = pszUrl + 8;
  return pszHost[0] != '\0' && strpbrk(pszHost, "/?#@ \\") == nullptr;
}

/* Step 1 and 2: the old file, if any; 0 after its message when it cannot be taken. */
static int read_old(chat_config_run *pRun) {
  chat_settings settings = {pRun->bbs, sizeof pRun->bbs, pRun->secret, sizeof pRun->secret,
                            pRun->url, sizeof pRun->url, 0, 0};
  int nRead = chat_settings_read(pRun->old_text, &pRun->doc, &settings);
  if (nRead == CHAT_SETTINGS_UNREADABLE) {
    say("Cannot read existing chat.json; preserved unchanged.");
    return 0;
  }
  if (nRead == CHAT_SETTINGS_INVALID) {
    pRun->old_text[0] = '\0';
    say("Invalid chat.json; preserved unchanged.");
    return 0;
  }
  pRun->old_enabled = settings.enabled;
  return 1;
}

/* A credentials member's value into a field only when it fits; the field is left alone otherwise. */
static int take_credential(const char *pszText, int nMember, char *pszField, size_t nSize) {
  char szValue[CHAT_ESCAPED_URL + 1];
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
  static char szText[CHAT_SETTINGS_TEXT_SIZE];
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
  char szName[CHAT_ESCAPED_NAME + 1];
  if (pRun->bbs[0] == '\0' || !chat_escape(pRun->bbs, szName, CHAT_ESCAPED_NAME)) {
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

/* Step 8. */
static int save(chat_config_run *pRun, int bEnabled) {
  if (!chat_settings_write(pRun->old_text, &pRun->doc, bEnabled, pRun->bbs, pRun->secret, pRun->url, pRun->new_text)) {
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
