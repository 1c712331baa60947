/*
** ask.cpp - the setup program's questions on standard input.
*/
#include <cstdio>
#include <cstring>

#include "../hubclient/hx_os.h"
#include "setup.h"

namespace hollox_setup {

/* Drops the rest of a line that did not fit, so it cannot answer the next question. */
static void skip_rest_of_line(void) {
  int c;
  do {
    c = getchar();
  } while (c != EOF && c != '\n');
}

/* Prints "question [value]: " and reads one line of at most 1023 characters; a non-empty answer
** shorter than the field replaces the value, anything else keeps it. */
void ask(const char *pszQuestion, char *pszValue, size_t nSize) {
  char szLine[1024];
  printf("%s [%s]: ", pszQuestion, pszValue);
  fflush(stdout);
  if (fgets(szLine, sizeof szLine, stdin) == nullptr) return;
  size_t nLength = strlen(szLine);
  if (nLength > 0 && szLine[nLength - 1] != '\n' && nLength == sizeof szLine - 1) skip_rest_of_line();
  szLine[strcspn(szLine, "\r\n")] = '\0';
  nLength = strlen(szLine);
  if (nLength > 0 && nLength < nSize) memcpy(pszValue, szLine, nLength + 1);
  hx_os_wipe(szLine, sizeof szLine);
}

/* An InterBBS answer means yes when it starts with Y or y. */
int answer_is_yes(const char *pszAnswer) {
  return pszAnswer[0] == 'Y' || pszAnswer[0] == 'y';
}

} // namespace hollox_setup
