/*
** chat_room.cpp - the lobby's chat status line and the chat room. Main thread only: the shared
** state is read under guard into local copies, and drawing happens after the lock is released.
*/
#include <cstdio>
#include <cstring>

#include "chat.h"
#include "chat_random.h"
#include "chat_state.h"
#include "chat_text.h"
#include "doorkit.h"

enum { ATTR_GREY = 7, ATTR_CYAN = 11, ATTR_YELLOW = 14, FIRST_LINE_ROW = 5, INPUT_LIMIT = 160 };

static const char kHelp[] = "Enter sends | /who shows counts | /quit or Esc returns to game";

/*
** Joins the status fields after szTitle while they fit nWidth columns; 1 when all of them did.
** A field that does not fit is left off whole, with the ones after it.
*/
static int status_join(char *pszText, size_t nSize, int nWidth, const char *pszTitle,
                       char (*paszFields)[32], int nFields) {
  int nLength = snprintf(pszText, nSize, "%s", pszTitle);
  for (int i = 0; i < nFields; ++i) {
    int nNeed = (int)strlen(paszFields[i]);
    if (nLength + nNeed > nWidth) return 0;
    nLength += snprintf(pszText + nLength, nSize - (size_t)nLength, "%s", paszFields[i]);
  }
  return 1;
}

/*
** The chat line at nWidth columns, never cut inside a word: beside the lobby's picture the title
** is shortened to "[C] CHAT" first, and then the counters that still do not fit are left off.
*/
static void status_text(char *pszText, size_t nSize, int nWidth, int bOnline, int nPlayers, int nBbses,
                        int nChatting) {
  char aszFields[3][32];
  int nFields = 2;
  if (bOnline) {
    snprintf(aszFields[0], sizeof aszFields[0], " | %d players", nPlayers);
    snprintf(aszFields[1], sizeof aszFields[1], " / %d BBSes", nBbses);
    snprintf(aszFields[2], sizeof aszFields[2], " / %d in chat", nChatting);
    nFields = 3;
  } else {
    snprintf(aszFields[0], sizeof aszFields[0], "%s", " | Hub unavailable");
    snprintf(aszFields[1], sizeof aszFields[1], "%s", " - reconnecting");
  }
  if (status_join(pszText, nSize, nWidth, "[C] SHARED CHAT", aszFields, nFields)) return;
  status_join(pszText, nSize, nWidth, "[C] CHAT", aszFields, nFields);
}

void qfen_chat_status(int nRow, int nColumn, int nWidth) {
  if (!chat.active) return;
  int bOnline, nPlayers, nBbses, nChatting;
  {
    std::lock_guard<std::mutex> lock(chat_guard());
    bOnline = chat.online;
    nPlayers = chat.players;
    nBbses = chat.bbses;
    nChatting = chat.chatting;
  }
  char szText[128];
  status_text(szText, sizeof szText, nWidth, bOnline, nPlayers, nBbses, nChatting);
  od_set_cursor(nRow, nColumn);
  od_set_attrib(ATTR_CYAN);
  od_printf("%-*.*s", nWidth, nWidth, szText);
}

/* What one stay in the room keeps. */
struct chat_room_view {
  int width;      /* line width */
  int end_column; /* the cursor's column while the input is scrolled */
  int input_row;
  char input[INPUT_LIMIT + 1];
  int length;
};

static void room_geometry(chat_room_view *pView) {
  pView->width = chat_line_width(od_control.user_screen_cols);
  pView->end_column = pView->width + 1;
  int nRows = od_control.user_screen_rows == 0 ? 24 : od_control.user_screen_rows;
  if (nRows < 24) nRows = 24;
  if (nRows > 36) nRows = 36;
  pView->input_row = nRows - 2;
}

static void draw_input(const chat_room_view *pView) {
  int nShown = pView->width - 2;
  od_set_cursor(pView->input_row, 1);
  od_set_attrib(ATTR_CYAN);
  if (pView->length < pView->width - 1) {
    od_printf("> %-*.*s", nShown, nShown, pView->input);
    od_set_cursor(pView->input_row, pView->length + 3);
  } else {
    od_printf("> %-*.*s", nShown, nShown, pView->input + pView->length - nShown);
    od_set_cursor(pView->input_row, pView->end_column);
  }
}

/* The status row and the sixteen line rows from a copy taken under guard, then the input line. */
static void draw_room(const chat_room_view *pView, const char *pszStatus,
                      char (*paszLines)[CHAT_LINE_SIZE], int nCount) {
  od_set_cursor(2, 1);
  od_set_attrib(ATTR_YELLOW);
  od_printf("%-*.*s", pView->width, pView->width, pszStatus);
  od_set_attrib(ATTR_GREY);
  for (int i = 0; i < CHAT_LINES; ++i) {
    od_set_cursor(FIRST_LINE_ROW + i, 1);
    od_printf("%-*.*s", pView->width, pView->width, i < nCount ? paszLines[i] : "");
  }
  draw_input(pView);
}

/* Queues the typed message with a new event identifier, or tells the caller the queue is full. */
static void send_message(const char *pszText) {
  char szEvent[CHAT_ID_SIZE];
  if (!chat_make_id(szEvent)) return;
  std::lock_guard<std::mutex> lock(chat_guard());
  if (!chat_queue_add(pszText, szEvent)) add_line("Message queue full; wait for delivery and try again.");
}

/* One plain character typed in the room; 1 when the caller leaves. */
static int room_key(chat_room_view *pView, unsigned char ch, int *pbRedrawAll, int *pbRedrawInput) {
  if (ch == 27) return 1;
  if (ch == 13 || ch == 10) {
    if (strcmp(pView->input, "/quit") == 0) return 1;
    if (strcmp(pView->input, "/who") == 0) {
      *pbRedrawAll = 1;
    } else if (pView->length > 0) {
      send_message(pView->input);
    }
    pView->length = 0;
    pView->input[0] = '\0';
    *pbRedrawInput = 1;
    return 0;
  }
  if ((ch == 8 || ch == 127) && pView->length > 0) {
    int nOld = pView->length;
    pView->input[--pView->length] = '\0';
    if (nOld < pView->width - 1)
      od_disp_str("\b \b");
    else
      *pbRedrawInput = 1;
    return 0;
  }
  if (chat_printable(ch) && pView->length < INPUT_LIMIT) {
    pView->input[pView->length++] = (char)ch;
    pView->input[pView->length] = '\0';
    if (pView->length < pView->width - 1) {
      char szEcho[2] = {(char)ch, '\0'};
      od_disp_str(szEcho);
    } else {
      *pbRedrawInput = 1;
    }
  }
  return 0;
}

/*
** The room's character for an input event, 0 for none. Most terminals send backspace as DEL, which
** the kit hands over as the extended Delete key; the room has no cursor to delete under, so Delete
** erases like backspace. Other extended keys do nothing here.
*/
static unsigned char room_key_of(const tODInputEvent *pEvent) {
  if (pEvent->EventType == EVENT_CHARACTER) return pEvent->chKeyPress;
  if (pEvent->EventType == EVENT_EXTENDED_KEY && pEvent->chKeyPress == OD_KEY_DELETE) return 8;
  return 0;
}

void qfen_chat_room(void) {
  static chat_room_view view;
  static char aszLines[CHAT_LINES][CHAT_LINE_SIZE];
  memset(&view, 0, sizeof view);
  room_geometry(&view);
  if (!chat.active) return;
  {
    std::lock_guard<std::mutex> lock(chat_guard());
    chat.in_chat = 1;
  }
  od_clr_scr();
  od_set_cursor(1, 1);
  od_set_attrib(ATTR_CYAN);
  od_disp_str("Q-FEN SHARED GAME LOBBY");
  od_set_cursor(3, 1);
  od_set_attrib(ATTR_GREY);
  od_disp_str(kHelp);
  int bDrawn = 0, bRedrawAll = 0, bRedrawInput = 0;
  uint32_t nDrawnGeneration = 0;
  while (od_carrier()) {
    char szStatus[128];
    int nCount = 0, bOnline = 0, bFull = 0;
    {
      std::lock_guard<std::mutex> lock(chat_guard());
      if (!bDrawn || bRedrawAll || chat.generation != nDrawnGeneration) {
        bFull = 1;
        nDrawnGeneration = chat.generation;
        nCount = chat.line_count;
        memcpy(aszLines, chat.lines, sizeof aszLines);
        bOnline = chat.online;
        if (bOnline)
          snprintf(szStatus, sizeof szStatus, "%d players online | %d BBSes | %d in chat", chat.players,
                   chat.bbses, chat.chatting);
        else
          snprintf(szStatus, sizeof szStatus, "%s",
                   "Hub unavailable - reconnecting. Messages wait for delivery.");
      }
    }
    if (bFull)
      draw_room(&view, szStatus, aszLines, nCount);
    else if (bRedrawInput)
      draw_input(&view);
    bDrawn = 1;
    bRedrawAll = 0;
    bRedrawInput = 0;
    tODInputEvent event;
    if (!od_get_input(&event, 100, GETIN_NORMAL)) continue;
    unsigned char chKey = room_key_of(&event);
    if (chKey == 0) continue;
    if (room_key(&view, chKey, &bRedrawAll, &bRedrawInput)) break;
  }
  std::lock_guard<std::mutex> lock(chat_guard());
  chat.in_chat = 0;
}
