/*
** Fuzzes the chat worker's reply reader (chat_take_reply) and the chat's character rules.
**
** The input is a hub reply; its first byte also picks the display width. Checked, besides the
** sanitizers' own checks:
**   - a reply that is not one JSON object changes nothing;
**   - an accepted one leaves at most 16 stored lines, each terminated, no wider than the display
**     width and made only of the characters the chat may show (0x20-0x7E, no grave accent), so no
**     control byte, C0 or C1, reaches the caller; the counters lie in 0-99999;
**   - a name made plain holds only those characters and fits its limit;
**   - escaping refuses exactly the texts with other characters, and unescapes to the text.
*/
#include <string>

#include "chat_exchange.h"
#include "chat_state.h"
#include "chat_text.h"
#include "fuzzsupport.h"

static void CheckShown(const char *pszText, size_t nLimit) {
  size_t nLength = strnlen(pszText, nLimit + 1);
  FuzzCheck(nLength <= nLimit, "text past its limit");
  for (size_t i = 0; i < nLength; ++i) FuzzCheck(chat_printable((unsigned char)pszText[i]), "a character the chat may not show");
}

static void CheckReply(const std::string &reply, int nWidth) {
  chat_reset();
  chat.display_width = nWidth;
  uint32_t nGeneration = chat.generation;
  if (!chat_take_reply(reply.c_str(), 1)) {
    FuzzCheck(chat.generation == nGeneration && chat.line_count == 0 && chat.online == 0, "a refused reply changed the state");
    return;
  }
  FuzzCheck(chat.online == 1, "an accepted reply is not online");
  FuzzCheck(chat.line_count >= 0 && chat.line_count <= CHAT_LINES, "line count");
  for (int i = 0; i < chat.line_count; ++i) CheckShown(chat.lines[i], (size_t)nWidth);
  for (int nCount : {chat.players, chat.bbses, chat.chatting})
    FuzzCheck(nCount >= 0 && nCount <= 99999, "a counter out of range");
}

static void CheckText(const std::string &text) {
  char szPlain[40];
  chat_plain_name(text.c_str(), szPlain, 32);
  CheckShown(szPlain, 32);

  char szEscaped[128];
  int bEscaped = chat_escape(text.c_str(), szEscaped, sizeof szEscaped - 1);
  bool bPrintable = true;
  size_t nNeeded = 0;
  for (unsigned char ch : text) {
    bPrintable = bPrintable && chat_printable(ch);
    nNeeded += ch == '"' || ch == '\\' ? 2 : 1;
  }
  FuzzCheck(bEscaped == (bPrintable && nNeeded <= sizeof szEscaped - 1 ? 1 : 0), "escaping refused or took the wrong text");
  if (!bEscaped) return;
  std::string back;
  for (const char *p = szEscaped; *p; ++p) back += *p == '\\' ? *++p : *p;
  FuzzCheck(back == text, "escaping does not unescape to the text");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string reply = FuzzText(pbtData, nSize);
  int nWidth = nSize > 0 ? chat_line_width(pbtData[0]) : 79;
  CheckReply(reply, nWidth);
  CheckText(reply.substr(0, 200));
  return 0;
}
