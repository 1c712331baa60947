/*
** ODCoreKeys.cpp - the byte-at-a-time key calls the game's menus and prompts use: od_get_key and
** the small helpers built on it.
*/

#include "ODGetIn.h"
#include "ODInQue.h"
#include "ODKit.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

/* Rubs out the last character on the caller's screen. */
static constexpr char szBackspaceWithDelete[] = "\b \b";

/* True while a prompt may keep reading keys. */
static int ODKeysSessionRunning(void) {
  return bODInitialized && eODLifecycleState == kODLifecycleRunning;
}

/*
** The next key byte, unchanged except that line feeds are dropped (Enter arrives as 13). Without
** bWait, 0 when nothing is queued; with it, 0 only when the session stopped while waiting.
*/
char od_get_key(int bWait) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  od_kernel();
  for (;;) {
    tODInputEvent event;
    if (bWait) {
      if (!ODGetInWaitForEvent(&event, -1, nullptr)) return 0;
    } else {
      if (!ODInQueueWaiting(hODInputQueue)) return 0;
      if (ODInQueueGetNextEvent(hODInputQueue, &event, 0) != kODQSuccess) return 0;
    }
    od_control.from_local_keyboard = !event.bFromRemote;
    if (event.chKeyPress == '\n') continue;
    return (char)event.chKeyPress;
  }
}

/* True when at least one key is queued. */
int od_key_pending(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  od_kernel();
  return ODInQueueWaiting(hODInputQueue);
}

/*
** Drops every queued key and what the connection still holds unread. Bytes the escape-sequence
** decoder already holds stay: they are half a key, and the rest may still come.
*/
void od_clear_keybuffer(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  od_kernel();
  ODInQueueEmpty(hODInputQueue);
  if (ODKitIsRemote()) (void)ODComClearInbound(hSerialPort);
}

/*
** Waits for one of the characters in pszOptions, ignoring case, and returns it as written there.
** 0 when the session stops while waiting.
*/
char od_get_answer(const char *pszOptions) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (pszOptions == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  for (;;) {
    char chKey = od_get_key(1);
    if (!ODKeysSessionRunning()) return 0;
    if (chKey == '\0') continue;
    for (const char *pch = pszOptions; *pch != '\0'; ++pch)
      if (ODToUpper((unsigned char)*pch) == ODToUpper((unsigned char)chKey)) return *pch;
  }
}

/*
** Reads one line of at most nMaxLength characters in chMin..chMax into pszInput (which holds
** nMaxLength + 1 bytes), echoing it, with backspace editing. If the session stops meanwhile, it
** returns at once and the buffer is not terminated.
*/
void od_input_str(char *pszInput, int nMaxLength, unsigned char chMin, unsigned char chMax) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (pszInput == nullptr || nMaxLength < 1 || chMax < chMin) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  int nLength = 0;
  for (;;) {
    unsigned char chKey = (unsigned char)od_get_key(1);
    if (!ODKeysSessionRunning()) return;
    if (chKey == '\r' || chKey == '\n') break;
    if (chKey == '\b') {
      if (nLength > 0) {
        --nLength;
        od_disp_str(szBackspaceWithDelete);
      }
    } else if (chKey >= chMin && chKey <= chMax && nLength < nMaxLength) {
      od_putch(chKey);
      pszInput[nLength++] = (char)chKey;
    }
  }
  pszInput[nLength] = '\0';
  od_disp_str("\r\n");
}
