/*
** keyinput.cpp - key reading for every game screen, on top of the kit's sequence decoder.
*/
#include "keyinput.h"

#include "doorkit.h"

namespace hollox {

static int64_t session_ms(void) {
  uint32_t nSeconds = 0;
  uint16_t nMilliseconds = 0;
  od_get_time(&nSeconds, &nMilliseconds);
  return (int64_t)nSeconds * 1000 + nMilliseconds;
}

/*
** The key an event stands for, or kNoKey for one the game has no use for. A line feed is dropped
** (a CR LF pair is one Enter); the DEL byte, which the decoder names the delete key, stays the
** rubout it is on most terminals.
*/
static int event_key(const tODInputEvent *pEvent) {
  if (pEvent->EventType == EVENT_EXTENDED_KEY)
    return pEvent->chKeyPress == OD_KEY_DELETE ? 127 : kNoKey;
  if (pEvent->chKeyPress == '\n') return kNoKey;
  return pEvent->chKeyPress;
}

enum { kSequenceByteMs = 100, kSequenceMaxBytes = 16 };

/* A key read together with a lone Escape, handed out by the next read. */
static int pending_key = kNoKey;

/* The next key that is already on its way (nMs at most); kNoKey when none is. */
static int key_soon(int32_t nMs) {
  tODInputEvent event;
  if (!od_get_input(&event, nMs, GETIN_NORMAL)) return kNoKey;
  return event.EventType == EVENT_EXTENDED_KEY && event.chKeyPress != OD_KEY_DELETE ? kNoKey
                                                                                     : event_key(&event);
}

/*
** An Escape the decoder could not match: when "[" or "O" came with it, the caller pressed a key
** the decoder's table does not know (shift-Tab ESC [ Z, ctrl-Up ESC [ 1 ; 5 A, keypad ESC O M...),
** whose bytes are dropped up to the sequence's final byte; 1 then. Anything else that came with
** it is kept for the next read, and the Escape stands alone.
*/
static int skip_unknown_sequence(void) {
  int key = key_soon(0);
  if (key == 'O') {
    (void)key_soon(kSequenceByteMs);
    return 1;
  }
  if (key != '[') {
    pending_key = key;
    return 0;
  }
  for (int i = 0; i < kSequenceMaxBytes; ++i) {
    key = key_soon(kSequenceByteMs);
    if (key < 0x20 || key > 0x3F) break; /* past the parameter and intermediate bytes */
  }
  return 1;
}

int game_key(int32_t nTimeoutMs) {
  if (pending_key != kNoKey) {
    int key = pending_key;
    pending_key = kNoKey;
    return key;
  }
  int64_t nDeadline = session_ms() + (nTimeoutMs > 0 ? nTimeoutMs : 0);
  int32_t nWait = nTimeoutMs;
  for (;;) {
    tODInputEvent event;
    if (!od_get_input(&event, nWait, GETIN_NORMAL)) return kNoKey;
    int key = event_key(&event);
    if (key == kEscapeKey && skip_unknown_sequence()) key = kNoKey;
    if (key != kNoKey) return key;
    if (nTimeoutMs < 0) continue;
    int64_t nLeft = nDeadline - session_ms();
    if (nLeft <= 0) return kNoKey;
    nWait = (int32_t)nLeft;
  }
}

int game_key_upper(int32_t nTimeoutMs) {
  int key = game_key(nTimeoutMs);
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

} // namespace hollox
