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

int game_key(int32_t nTimeoutMs) {
  int64_t nDeadline = session_ms() + (nTimeoutMs > 0 ? nTimeoutMs : 0);
  int32_t nWait = nTimeoutMs;
  for (;;) {
    tODInputEvent event;
    if (!od_get_input(&event, nWait, GETIN_NORMAL)) return kNoKey;
    int key = event_key(&event);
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
