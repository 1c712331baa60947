/*
** ODKrnlChat.cpp - SysOp chat mode: the SysOp and the caller type to each other, each in a colour
** of their own, with word wrap at column 75. Chat time is free: the kernel stops the minute count
** while it runs.
*/
#include <cstring>

#include "ODKrnl.h"
#include "ODLog.h"
#include "ODSync.h"
#include "doorkit.h"

enum { kChatWrapColumn = 75, kChatWordLimit = 70 };

struct tODChatLine {
  int nColumn;                        /* characters on the current line */
  char szWord[kChatWordLimit + 1];    /* the word being typed */
  int nWordLength;
  int nSource;                        /* -1 none yet, 0 caller, 1 local keyboard */
};

static void ODChatNewLine(tODChatLine *pLine) {
  od_disp_str("\r\n");
  pLine->nColumn = 0;
}

/* Shows the keys of each side in its own colour, changing colour only when the side changes. */
static void ODChatUseSourceColour(tODChatLine *pLine, int bLocal) {
  if (pLine->nSource == bLocal) return;
  pLine->nSource = bLocal;
  od_set_attrib(bLocal ? od_control.chat_sysop_colour : od_control.chat_user_colour);
}

/* A word that would run past the wrap column is erased and shown again on a new line. */
static void ODChatWrapWord(tODChatLine *pLine) {
  int nErase = pLine->nWordLength;
  for (int i = 0; i < nErase; ++i) od_disp_str("\b");
  for (int i = 0; i < nErase; ++i) od_putch(' ');
  ODChatNewLine(pLine);
  od_disp(pLine->szWord, pLine->nWordLength, 1);
  pLine->nColumn = pLine->nWordLength;
}

static void ODChatPrintable(tODChatLine *pLine, char chKey) {
  if (chKey == ' ') {
    pLine->nWordLength = 0;
    if (pLine->nColumn >= kChatWrapColumn - 1) {
      ODChatNewLine(pLine);
      return;
    }
  } else if (pLine->nWordLength < kChatWordLimit) {
    pLine->szWord[pLine->nWordLength++] = chKey;
  } else {
    pLine->nWordLength = 0; /* an endless word just runs on */
  }
  od_putch((unsigned char)chKey);
  ++pLine->nColumn;
  if (pLine->nColumn > kChatWrapColumn && pLine->nWordLength > 0 &&
      pLine->nWordLength < pLine->nColumn)
    ODChatWrapWord(pLine);
  else if (pLine->nColumn > kChatWrapColumn)
    ODChatNewLine(pLine);
}

static void ODChatKey(tODChatLine *pLine, char chKey, int bLocal) {
  unsigned char btKey = (unsigned char)chKey;
  ODChatUseSourceColour(pLine, bLocal);
  if (btKey >= 32) {
    ODChatPrintable(pLine, chKey);
  } else if (btKey == 8) {
    od_disp_str("\b \b");
    if (pLine->nWordLength > 0) --pLine->nWordLength;
    if (pLine->nColumn > 0) --pLine->nColumn;
  } else if (btKey == 13) {
    pLine->nWordLength = 0;
    ODChatNewLine(pLine);
  } else if (btKey == 27 && bLocal) {
    od_control.sysop_chat_active = 0;
  }
}

/* Runs chat mode until the SysOp ends it (Escape on the local keyboard, or a chat toggle). */
void ODKrnlChatMode(void) {
  uint16_t nSavedAttribute = od_control.current_attribute;
  bChatted = 1;
  od_control.user_wants_chat = 0;
  od_kernel();
  od_control.sysop_chat_active = 1;

  od_set_attrib(od_control.chat_sysop_colour);
  od_disp_str(od_control.chat_start_text);
  if (pfLogWrite != nullptr) pfLogWrite(9);
  tODChatLine line;
  memset(&line, 0, sizeof line);
  line.nSource = 1;
  while (od_control.sysop_chat_active && eODLifecycleState == kODLifecycleRunning) {
    char chKey = od_get_key(0);
    if (chKey == 0) {
      od_sleep(25);
      continue;
    }
    ODChatKey(&line, chKey, od_control.from_local_keyboard);
  }
  if (eODLifecycleState != kODLifecycleRunning) return;
  od_set_attrib(od_control.chat_sysop_colour);
  od_disp_str(od_control.chat_end_text);
  if (pfLogWrite != nullptr) pfLogWrite(10);
  if (nSavedAttribute != 0xFFFF) od_set_attrib(nSavedAttribute);
  od_control.sysop_chat_active = 0;
}
