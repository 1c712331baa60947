/*
** enroll.cpp - the one hub request of the setup program: automatic enrolment of the BBS name.
*/
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../hubclient/hubclient.h"
#include "../hubclient/hx_os.h"
#include "../hubclient/hx_strict.h"
#include "setup.h"

namespace hollox_setup {

/* An HTTPS origin without a path that still fits the request's URL once escaped. */
int hub_url_supported(const char *pszUrl) {
  if (strncmp(pszUrl, "https://", 8) != 0) return 0;
  if (strchr(pszUrl + 8, '/') != nullptr) return 0;
  char szEscaped[1024];
  return hx_escape(pszUrl, szEscaped, sizeof szEscaped);
}

enum { kReplyNoSecret, kReplySecret, kReplyHostile };

/*
** The secret of a 201 reply: one JSON object whose string member "secret" has at least 32
** characters and fits the field. It is stored and signed with exactly as it came, so one that needs
** unescaping, or that the hub library would not store, is hostile.
*/
static int reply_secret(uint32_t nStatus, const char *pszReply) {
  static cj_doc doc;
  if (nStatus != 201 || !cj_object(&doc, pszReply)) return kReplyNoSecret;
  int nToken = cj_find(&doc, "secret");
  if (nToken < 0 || doc.tokens[nToken].kind != '"' ||
      !cj_decode_text(&doc, nToken, setup.szSecret, sizeof setup.szSecret) ||
      strlen(setup.szSecret) < SETUP_MIN_SECRET)
    return kReplyNoSecret;
  const cj_token *pToken = &doc.tokens[nToken];
  size_t nRaw = (size_t)(pToken->end - pToken->start - 2); /* between the quotes */
  int bEscaped = memchr(pszReply + pToken->start + 1, '\\', nRaw) != nullptr;
  return bEscaped || !hx_secret_acceptable(setup.szSecret) ? kReplyHostile : kReplySecret;
}

/* Posts the escaped name to "/v1/enroll/auto" and keeps the secret of a 201 reply. Returns the exit
** code (0 enrolled). */
int enroll(void) {
  static char szBody[2048];
  static char szReply[2048];
  char szEscaped[512];
  char szUrl[1024];
  char szLine[512];
  uint32_t nStatus = 0;
  int bOk = hx_escape(setup.szBbsName, szEscaped, sizeof szEscaped);
  int nBody = snprintf(szBody, sizeof szBody, "{\"game\":\"hollox\",\"bbs\":\"%s\"}", szEscaped);
  int nUrl = snprintf(szUrl, sizeof szUrl, "%s/v1/enroll/auto", setup.szHubUrl);
  bOk = bOk && nBody > 0 && static_cast<size_t>(nBody) < sizeof szBody && nUrl > 0 &&
        static_cast<size_t>(nUrl) < sizeof szUrl;
  bOk = bOk && hx_request_with(&hx_setup_profile, szUrl, "POST", szBody, nullptr, szReply, sizeof szReply, &nStatus);
  int nSecret = bOk ? reply_secret(nStatus, szReply) : kReplyNoSecret;
  bOk = nSecret == kReplySecret;
  int bHostile = nSecret == kReplyHostile;
  hx_os_wipe(szReply, sizeof szReply);
  hx_os_wipe(szBody, sizeof szBody);
  if (bHostile) {
    hx_os_wipe(setup.szSecret, sizeof setup.szSecret);
    say(HX_SECRET_REFUSED);
    return 1;
  }
  if (!bOk) {
    hx_os_wipe(setup.szSecret, sizeof setup.szSecret);
    snprintf(szLine, sizeof szLine,
             "Automatic enrollment failed (HTTP %lu). The Score Hub must enable auto_enroll. If this BBS name "
             "was registered before, restore its original hub\\sync.json.",
             static_cast<unsigned long>(nStatus));
    say(szLine);
    return 1;
  }
  say("Automatic InterBBS enrollment succeeded. Credentials saved during setup.");
  return 0;
}

} // namespace hollox_setup
