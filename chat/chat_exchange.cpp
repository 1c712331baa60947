/*
** chat_exchange.cpp - the worker's "/v1/chat" request: build, sign, send, and take the reply in.
*/
#include "chat_exchange.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hx_strict.h"
#include "chat_request.h"
#include "chat_sha.h"
#include "chat_text.h"

enum { ESCAPED_BBS = 129, ESCAPED_HANDLE = 79, ESCAPED_TEXT = 329, CHAT_URL_LIMIT = 1024 };
enum { CHAT_COUNT_MAX = 99999 }; /* the most players, BBSes or callers in chat shown */

int chat_build_body(const char *pszOperation, int bInChat, const chat_entry *pEntry, int64_t nTime,
                    int64_t nCursor, char *pszBody, size_t nSize) {
  char szBbs[ESCAPED_BBS + 1];
  char szHandle[ESCAPED_HANDLE + 1];
  if (!chat_escape(chat.bbs, szBbs, ESCAPED_BBS) || !chat_escape(chat.handle, szHandle, ESCAPED_HANDLE))
    return 0;
  int nLength = snprintf(pszBody, nSize,
                         "{\"bbs\":\"%s\",\"game\":\"%s\",\"session\":\"%s\",\"op\":\"%s\",\"seq\":%lld,"
                         "\"timestamp\":%lld,\"player\":\"%s\",\"caller\":\"%s\",\"location\":\"%s\","
                         "\"cursor\":%lld",
                         szBbs, chat.game_id, chat.session, pszOperation, (long long)chat.sequence,
                         (long long)nTime, szHandle, chat.caller_hash, bInChat ? "chat" : "playing",
                         (long long)nCursor);
  if (nLength < 0 || (size_t)nLength >= nSize) return 0;
  if (pEntry != nullptr) {
    char szText[ESCAPED_TEXT + 1];
    if (!chat_escape(pEntry->text, szText, ESCAPED_TEXT)) return 0;
    int nMore = snprintf(pszBody + nLength, nSize - (size_t)nLength, ",\"event\":\"%s\",\"text\":\"%s\"",
                         pEntry->event, szText);
    if (nMore < 0 || (size_t)nMore >= nSize - (size_t)nLength) return 0;
    nLength += nMore;
  }
  if ((size_t)nLength + 1 >= nSize) return 0;
  pszBody[nLength++] = '}';
  pszBody[nLength] = '\0';
  return 1;
}

void chat_sign(const char *pszBody, char szSignature[65]) {
  chat_hmac_hex(chat.secret, strlen(chat.secret), pszBody, strlen(pszBody), szSignature);
}

/* Passes each element of the first top-level "lines" array to add_line; guard is held. */
static void take_lines(const cj_doc *pDoc) {
  int nToken = 1;
  while (nToken < pDoc->tokens[0].next) {
    char szName[CJ_MAX_NAME + 1];
    if (!cj_decode(pDoc, nToken, szName, sizeof szName)) return;
    int nValue = nToken + 1;
    if (strcmp(szName, "lines") == 0) {
      if (pDoc->tokens[nValue].kind != '[') return;
      for (int nElement = nValue + 1; nElement < pDoc->tokens[nValue].next;
           nElement = pDoc->tokens[nElement].next) {
        char szLine[CHAT_LINE_SIZE];
        if (cj_decode(pDoc, nElement, szLine, sizeof szLine)) add_line(szLine);
      }
      return;
    }
    nToken = pDoc->tokens[nValue].next;
  }
}

/* A counter of the reply as callers are shown it: a broken or hostile hub cannot make it negative
** or wider than the status line allows. */
static int hub_count(const cj_doc *pDoc, const char *pszName) {
  int64_t nCount = cj_number(pDoc, pszName);
  if (nCount < 0) return 0;
  return nCount > CHAT_COUNT_MAX ? CHAT_COUNT_MAX : (int)nCount;
}

/* The reply's scratch lives on the caller's stack and the heap, not in thread-local storage: every
** thread of the process, the door's main thread too, gets a zeroed copy of that at its start. */
int chat_take_reply(const char *pszReply, int bApply) {
  cj_doc doc;
  if (!cj_object(&doc, pszReply)) return 0;
  if (!bApply) return 1;
  std::lock_guard<std::mutex> lock(chat_guard());
  chat.online = 1;
  chat.players = hub_count(&doc, "players");
  chat.bbses = hub_count(&doc, "bbses");
  chat.chatting = hub_count(&doc, "chatting");
  ++chat.generation;
  chat.cursor = cj_number(&doc, "cursor");
  take_lines(&doc);
  return 1;
}

int exchange(const char *pszOperation, int bInChat, const chat_entry *pEntry) {
  int64_t nCursor;
  {
    std::lock_guard<std::mutex> lock(chat_guard());
    nCursor = chat.cursor;
  }
  ++chat.sequence;
  char szBody[CHAT_BODY_SIZE];
  if (!chat_build_body(pszOperation, bInChat, pEntry, (int64_t)time(nullptr), nCursor, szBody,
                       sizeof szBody))
    return 0;
  char szSignature[65];
  chat_sign(szBody, szSignature);
  char szUrl[CHAT_URL_LIMIT];
  int nUrl = snprintf(szUrl, sizeof szUrl, "%s/v1/chat", chat.url);
  if (nUrl < 0 || (size_t)nUrl >= sizeof szUrl) return 0;
  char *pszReply = (char *)malloc(CHAT_REPLY_SIZE);
  if (pszReply == nullptr) return 0;
  uint32_t nStatus = 0;
  int bTaken = hx_request(szUrl, szBody, szSignature, pszReply, CHAT_REPLY_SIZE, &nStatus) &&
               nStatus >= 200 && nStatus <= 299 &&
               chat_take_reply(pszReply, strcmp(pszOperation, "leave") != 0);
  free(pszReply);
  return bTaken;
}
