/*
** chat_state.cpp - the shared chat state, its line buffer and its message queue.
*/
#include "chat_state.h"

#include "chat_text.h"

#include <cstdio>
#include <cstring>

// Holds the one chat state that both threads work on. Display text goes through add_line, which
// filters and splits it into a list of the newest lines; outgoing messages wait in a queue whose
// entry 0 is the oldest. The line and queue functions take no lock themselves.
chat_shared chat;

std::mutex &chat_guard(void) {
  static std::mutex *pGuard = new std::mutex; /* never destroyed: see the header */
  return *pGuard;
}

void chat_reset(void) { memset(&chat, 0, sizeof chat); chat.display_width = 79; }

/* Stores one display line, the oldest giving way once sixteen are kept. */
static void store_line(const char *pszPiece, size_t nLength) {
  if (chat.line_count == CHAT_LINES) {
    // Shifts the 15 newer lines down, so index 0 is always the oldest.
    memmove(chat.lines[0], chat.lines[1], sizeof chat.lines[0] * (CHAT_LINES - 1));
    chat.line_count = CHAT_LINES - 1;
  }
  memcpy(chat.lines[chat.line_count], pszPiece, nLength);
  chat.lines[chat.line_count][nLength] = '\0';
  ++chat.line_count;
}

void add_line(const char *pszText) {
  char szKept[CHAT_LINE_SIZE];
  size_t nKept = 0;
  for (const char *p = pszText; *p != '\0' && nKept < CHAT_LINE_SIZE - 1; ++p)
    if (chat_printable((unsigned char)*p)) szKept[nKept++] = *p;
  szKept[nKept] = '\0';
  size_t nWidth = (size_t)(chat.display_width > 0 ? chat.display_width : 79);
  size_t nDone = 0;
  // Runs at least once, so text with nothing printable still stores an empty line. At width 79,
  // 100 characters become lines of 79 and 21.
  do {
    size_t nPiece = nKept - nDone < nWidth ? nKept - nDone : nWidth;
    store_line(szKept + nDone, nPiece);
    nDone += nPiece;
  } while (nDone < nKept);
  ++chat.generation;
}

int chat_queue_add(const char *pszText, const char *pszEvent) {
  if (chat.queued >= CHAT_QUEUE) return 0;
  chat_entry *pEntry = &chat.queue[chat.queued];
  snprintf(pEntry->text, sizeof pEntry->text, "%s", pszText);
  snprintf(pEntry->event, sizeof pEntry->event, "%s", pszEvent);
  ++chat.queued;
  return 1;
}

void chat_queue_pop(void) {
  if (chat.queued <= 0) return;
  memmove(&chat.queue[0], &chat.queue[1], sizeof chat.queue[0] * (size_t)(chat.queued - 1));
  --chat.queued;
  // Clears the vacated slot, so no sent text lingers there.
  memset(&chat.queue[chat.queued], 0, sizeof chat.queue[0]);
}
