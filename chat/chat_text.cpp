/*
** chat_text.cpp - character rules, colour-code removal and escaping for the shared chat.
*/
#include "chat_text.h"

// Decides which characters chat text may hold, and applies that rule in two ways: chat_plain_name
// silently drops what fails it, while chat_escape refuses the whole value.
int chat_printable(int c) { return c >= 0x20 && c <= 0x7e && c != '`'; }

void chat_plain_name(const char *pszSource, char *pszOut, size_t nMax) {
  size_t nLength = 0;
  for (const char *p = pszSource; *p != '\0' && nLength < nMax;) {
    // The tests stop at the first mismatch, so a "|" ending the name never reads past the
    // terminator.
    if (p[0] == '|' && p[1] >= '0' && p[1] <= '9' && p[2] >= '0' && p[2] <= '9') {
      p += 3;
      continue;
    }
    if (chat_printable((unsigned char)*p)) pszOut[nLength++] = *p;
    ++p;
  }
  pszOut[nLength] = '\0';
}

int chat_escape(const char *pszSource, char *pszOut, size_t nMaxEscaped) {
  size_t nLength = 0;
  for (const char *p = pszSource; *p != '\0'; ++p) {
    if (!chat_printable((unsigned char)*p)) return 0;
    int bEscape = *p == '"' || *p == '\\';
    if (nLength + (size_t)bEscape + 1 > nMaxEscaped) return 0;
    if (bEscape) pszOut[nLength++] = '\\';
    pszOut[nLength++] = *p;
  }
  pszOut[nLength] = '\0';
  return 1;
}

int chat_line_width(int nScreenColumns) {
  if (nScreenColumns <= 0) return 79;
  int nWidth = nScreenColumns - 1;
  // 80 columns give 79, 132 give 100, and 40 fall back to 79.
  if (nWidth < 40) return 79;
  if (nWidth > 100) return 100;
  return nWidth;
}
