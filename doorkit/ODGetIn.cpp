/*
** ODGetIn.cpp - od_get_input: the caller's terminal sends arrow and function keys as escape
** sequences; this turns them back into extended-key events.
**
** Remote bytes collect in szCurrentSequence while they may still become a table entry. A sequence
** is decided as soon as no longer entry could follow, or when 250 ms pass without the next byte
** (that is how a lone Escape key is told apart from the start of a sequence). A 0 byte is the
** DoorWay convention: the next byte is a scan code.
*/
#include "ODGetIn.h"

#include <cstring>

#include "ODInQue.h"
#include "ODKit.h"
#include "ODPlat.h"
#include "ODSync.h"
#include "doorkit.h"

#define ESC "\x1b"

/* How long the rest of a sequence may take, per byte. */
static constexpr int32_t kODSequenceWaitMs = 250;
/* The longest a key wait runs before the API checkpoint gets a turn. */
static constexpr int32_t kODWaitSliceMs = 50;

/* Tried in this order; of equal lengths the earlier entry wins. */
constexpr tODKeySequence aKeySequences[kODKeySequenceCount] = {
    {ESC "A", OD_KEY_UP, false},         /*  0 */
    {ESC "B", OD_KEY_DOWN, false},       /*  1 */
    {ESC "C", OD_KEY_RIGHT, false},      /*  2 */
    {ESC "D", OD_KEY_LEFT, false},       /*  3 */
    {ESC "H", OD_KEY_HOME, false},       /*  4 */
    {ESC "K", OD_KEY_END, false},        /*  5 */
    {ESC "P", OD_KEY_F1, false},         /*  6 */
    {ESC "Q", OD_KEY_F2, false},         /*  7 */
    {ESC "?w", OD_KEY_F3, false},        /*  8 */
    {ESC "?x", OD_KEY_F4, false},        /*  9 */
    {ESC "?t", OD_KEY_F5, false},        /* 10 */
    {ESC "?u", OD_KEY_F6, false},        /* 11 */
    {ESC "?q", OD_KEY_F7, false},        /* 12 */
    {ESC "?r", OD_KEY_F8, false},        /* 13 */
    {ESC "?p", OD_KEY_F9, false},        /* 14 */
    {ESC "[A", OD_KEY_UP, false},        /* 15 */
    {ESC "[B", OD_KEY_DOWN, false},      /* 16 */
    {ESC "[C", OD_KEY_RIGHT, false},     /* 17 */
    {ESC "[D", OD_KEY_LEFT, false},      /* 18 */
    {ESC "[M", OD_KEY_PGUP, false},      /* 19 */
    {ESC "[H" ESC "[2J", OD_KEY_PGDN, false}, /* 20 */
    {ESC "[H", OD_KEY_HOME, false},      /* 21 */
    {ESC "[K", OD_KEY_END, false},       /* 22 */
    {ESC "[F", OD_KEY_END, false},       /* 23 */
    {ESC "OP", OD_KEY_F1, false},        /* 24 */
    {ESC "OQ", OD_KEY_F2, false},        /* 25 */
    {ESC "OR", OD_KEY_F3, false},        /* 26 */
    {ESC "OS", OD_KEY_F4, false},        /* 27 */
    {ESC "[1~", OD_KEY_HOME, false},     /* 28 */
    {ESC "[2~", OD_KEY_INSERT, false},   /* 29 */
    {ESC "[3~", OD_KEY_DELETE, false},   /* 30 */
    {ESC "[4~", OD_KEY_END, false},      /* 31 */
    {ESC "[5~", OD_KEY_PGUP, false},     /* 32 */
    {ESC "[6~", OD_KEY_PGDN, false},     /* 33 */
    {ESC "[17~", OD_KEY_F6, false},      /* 34 */
    {ESC "[18~", OD_KEY_F7, false},      /* 35 */
    {ESC "[19~", OD_KEY_F8, false},      /* 36 */
    {ESC "[20~", OD_KEY_F9, false},      /* 37 */
    {ESC "[21~", OD_KEY_F10, false},     /* 38 */
    {ESC "[23~", OD_KEY_F11, false},     /* 39 */
    {ESC "[24~", OD_KEY_F12, false},     /* 40 */
    {ESC "[15~", OD_KEY_F5, false},      /* 41 */
    {ESC "[11~", OD_KEY_F1, false},      /* 42 */
    {ESC "[12~", OD_KEY_F2, false},      /* 43 */
    {ESC "[13~", OD_KEY_F3, false},      /* 44 */
    {ESC "[14~", OD_KEY_F4, false},      /* 45 */
    {ESC "[L", OD_KEY_HOME, false},      /* 46 */
    {ESC "Ow", OD_KEY_F3, false},        /* 47 */
    {ESC "Ox", OD_KEY_F4, false},        /* 48 */
    {ESC "Ot", OD_KEY_F5, false},        /* 49 */
    {ESC "Ou", OD_KEY_F6, false},        /* 50 */
    {ESC "Oq", OD_KEY_F7, false},        /* 51 */
    {ESC "Or", OD_KEY_F8, false},        /* 52 */
    {ESC "Op", OD_KEY_F9, false},        /* 53 */
    {ESC "[V", OD_KEY_PGUP, false},      /* 54 */
    {ESC "[U", OD_KEY_PGDN, false},      /* 55 */
    {ESC "OA", OD_KEY_UP, false},        /* 56 */
    {ESC "OB", OD_KEY_DOWN, false},      /* 57 */
    {ESC "OC", OD_KEY_RIGHT, false},     /* 58 */
    {ESC "OD", OD_KEY_LEFT, false},      /* 59 */
    {ESC "OH", OD_KEY_HOME, false},      /* 60 */
    {ESC "OK", OD_KEY_END, false},       /* 61 */
    {"\x16\x09", OD_KEY_INSERT, true},   /* 62 */
    {"\x7f", OD_KEY_DELETE, false},      /* 63 */
    {"\x05", OD_KEY_UP, true},           /* 64 */
    {"\x18", OD_KEY_DOWN, true},         /* 65 */
    {"\x13", OD_KEY_LEFT, true},         /* 66 */
    {"\x04", OD_KEY_RIGHT, true},        /* 67 */
    {"\x07", OD_KEY_DELETE, true},       /* 68 */
    {"\x16", OD_KEY_INSERT, true},       /* 69 */
};

/* Every entry must fit the buffer with room to spare, or a sequence could be cut short. */
static constexpr size_t ODLongestKeySequence(void) {
  size_t nLongest = 0;
  for (const tODKeySequence &entry : aKeySequences)
    if (entry.Sequence.size() > nLongest) nLongest = entry.Sequence.size();
  return nLongest;
}
static_assert(ODLongestKeySequence() < kODSequenceBufferSize);

/* The session's decoder state: it survives od_clear_keybuffer and every call. */
static tODGetInState GetInState;

/* ---- the pure decoder ---- */

void ODGetInStateReset(tODGetInState *pState) { memset(pState, 0, sizeof(*pState)); }

/* Raw mode uses no entry; the no-control-keys flag drops the marked ones. */
static bool ODKeySequenceUsable(int nEntry, uint16_t wFlags) {
  if (wFlags & GETIN_RAW) return false;
  return !(aKeySequences[nEntry].bControlKey && (wFlags & GETIN_NOCTRLKEYS));
}

static std::string_view ODGetInBuffer(const tODGetInState *pState) {
  return std::string_view(pState->szCurrentSequence, (size_t)pState->nSequenceLength);
}

/* True when some usable entry and the buffer agree over their common length. */
static bool ODGetInAnyEntryAgrees(const tODGetInState *pState, uint16_t wFlags) {
  std::string_view buffer = ODGetInBuffer(pState);
  for (int i = 0; i < kODKeySequenceCount; ++i) {
    if (!ODKeySequenceUsable(i, wFlags)) continue;
    std::string_view entry = aKeySequences[i].Sequence;
    size_t nCommon = entry.size() < buffer.size() ? entry.size() : buffer.size();
    if (entry.substr(0, nCommon) == buffer.substr(0, nCommon)) return true;
  }
  return false;
}

/* The longest usable entry the buffer begins with (earlier wins a tie), or kODNoKeySequence. */
static int ODGetInLongestMatch(const tODGetInState *pState, uint16_t wFlags) {
  std::string_view buffer = ODGetInBuffer(pState);
  int nBest = kODNoKeySequence;
  size_t nBestLength = 0;
  for (int i = 0; i < kODKeySequenceCount; ++i) {
    if (!ODKeySequenceUsable(i, wFlags)) continue;
    std::string_view entry = aKeySequences[i].Sequence;
    if (entry.size() > nBestLength && buffer.starts_with(entry)) {
      nBest = i;
      nBestLength = entry.size();
    }
  }
  return nBest;
}

/* True when some usable entry is longer than the buffer and begins with it. */
static bool ODGetInMayGrow(const tODGetInState *pState, uint16_t wFlags) {
  std::string_view buffer = ODGetInBuffer(pState);
  for (int i = 0; i < kODKeySequenceCount; ++i) {
    if (!ODKeySequenceUsable(i, wFlags)) continue;
    std::string_view entry = aKeySequences[i].Sequence;
    if (entry.size() > buffer.size() && entry.starts_with(buffer)) return true;
  }
  return false;
}

int ODGetCodeIfLongest(const tODGetInState *pState, uint16_t wFlags) {
  if (wFlags & GETIN_RAW) return kODNoKeySequence;
  if (ODGetInMayGrow(pState, wFlags)) return kODNoKeySequence;
  return ODGetInLongestMatch(pState, wFlags);
}

/* Drops nCount bytes from the front of the buffer. */
static void ODGetInConsume(tODGetInState *pState, int nCount) {
  pState->nSequenceLength -= nCount;
  memmove(pState->szCurrentSequence, pState->szCurrentSequence + nCount,
          (size_t)pState->nSequenceLength);
  pState->szCurrentSequence[pState->nSequenceLength] = '\0';
}

/* Appends a remote byte; 0 when the buffer is full (the caller then decides at once). */
static int ODGetInAppend(tODGetInState *pState, uint8_t btByte) {
  if (pState->nSequenceLength >= kODSequenceBufferSize - 1) return 0;
  pState->szCurrentSequence[pState->nSequenceLength++] = (char)btByte;
  pState->szCurrentSequence[pState->nSequenceLength] = '\0';
  return 1;
}

static void ODGetInSetEvent(tODInputEvent *pEvent, int32_t nType, int32_t bFromRemote,
                            uint8_t btKey) {
  memset(pEvent, 0, sizeof(*pEvent));
  pEvent->EventType = nType;
  pEvent->bFromRemote = bFromRemote;
  pEvent->chKeyPress = btKey;
}

/* Hands out the first buffered byte as a remote character. */
static int ODGetInEmitFirstByte(tODGetInState *pState, tODInputEvent *pEvent) {
  ODGetInSetEvent(pEvent, EVENT_CHARACTER, 1, (uint8_t)pState->szCurrentSequence[0]);
  ODGetInConsume(pState, 1);
  return 1;
}

/* Hands out table entry nEntry as an extended key and drops its bytes. */
static int ODGetInEmitEntry(tODGetInState *pState, int nEntry, tODInputEvent *pEvent,
                            int *pnEntry) {
  ODGetInSetEvent(pEvent, EVENT_EXTENDED_KEY, 1, aKeySequences[nEntry].btKeyCode);
  ODGetInConsume(pState, (int)aKeySequences[nEntry].Sequence.size());
  if (pnEntry != nullptr) *pnEntry = nEntry;
  return 1;
}

/*
** Time ran out, the session stopped or a 0 arrived: a pending DoorWay 0 becomes character 0,
** else the longest entry the buffer begins with, else its first byte.
*/
static int ODGetInResolve(tODGetInState *pState, uint16_t wFlags, tODInputEvent *pEvent,
                          int *pnEntry) {
  if (pState->bDoorwaySequence) {
    pState->bDoorwaySequence = 0;
    ODGetInSetEvent(pEvent, EVENT_CHARACTER, pState->bDoorwayFromRemote, 0);
    return 1;
  }
  if (pState->nSequenceLength == 0) return 0;
  int nEntry = ODGetInLongestMatch(pState, wFlags);
  if (nEntry != kODNoKeySequence) return ODGetInEmitEntry(pState, nEntry, pEvent, pnEntry);
  return ODGetInEmitFirstByte(pState, pEvent);
}

/* Records a 0 byte: the DoorWay key that follows belongs after everything buffered now. */
static void ODGetInNoteZero(tODGetInState *pState, int32_t bFromRemote, int bBufferEmpty) {
  if (bBufferEmpty)
    pState->bDoorwaySequence = 1;
  else
    pState->bDoorwaySequencePending = 1;
  pState->bDoorwayFromRemote = bFromRemote;
}

/*
** Fetch a first byte unless bytes or a DoorWay 0 are still pending, hand out at once what cannot
** start a sequence, then wait byte by byte until the buffer names a key or can name none.
*/
int ODGetInDecode(tODGetInState *pState, tODGetInWaitFunc pfWait, void *pContext,
                  tODInputEvent *pEvent, int32_t nTimeoutMs, uint16_t wFlags, int *pnEntry) {
  tODInputEvent event;
  if (pnEntry != nullptr) *pnEntry = kODNoKeySequence;

  if (!pState->bDoorwaySequence && !pState->bDoorwaySequencePending &&
      pState->nSequenceLength == 0) {
    if (!pfWait(pContext, &event, nTimeoutMs)) return 0;
    if (event.chKeyPress == 0) {
      ODGetInNoteZero(pState, event.bFromRemote, 1);
    } else if (!event.bFromRemote) {
      *pEvent = event;
      return 1;
    } else {
      (void)ODGetInAppend(pState, event.chKeyPress);
    }
  } else if (pState->bDoorwaySequencePending && pState->nSequenceLength == 0) {
    pState->bDoorwaySequencePending = 0;
    pState->bDoorwaySequence = 1;
  }

  if (!pState->bDoorwaySequence && !ODGetInAnyEntryAgrees(pState, wFlags))
    return ODGetInEmitFirstByte(pState, pEvent);

  for (;;) {
    if (!pState->bDoorwaySequence) {
      int nEntry = ODGetCodeIfLongest(pState, wFlags);
      if (nEntry != kODNoKeySequence) return ODGetInEmitEntry(pState, nEntry, pEvent, pnEntry);
      /*
      ** Waiting only makes sense while a longer entry may still arrive; otherwise a stream of
      ** bytes that never forms a sequence would pile up in the buffer. Bytes buffered before a
      ** DoorWay 0 cannot grow either: what comes next is the scan code that follows the 0.
      */
      if (!ODGetInMayGrow(pState, wFlags) || pState->bDoorwaySequencePending)
        return ODGetInResolve(pState, wFlags, pEvent, pnEntry);
    }
    if (!pfWait(pContext, &event, kODSequenceWaitMs))
      return ODGetInResolve(pState, wFlags, pEvent, pnEntry);
    if (pState->bDoorwaySequence) {
      pState->bDoorwaySequence = 0;
      ODGetInSetEvent(pEvent, EVENT_EXTENDED_KEY, event.bFromRemote, event.chKeyPress);
      return 1;
    }
    if (event.chKeyPress == 0) {
      ODGetInNoteZero(pState, event.bFromRemote, 0);
      return ODGetInResolve(pState, wFlags, pEvent, pnEntry);
    }
    if (!event.bFromRemote) {
      *pEvent = event;
      return 1;
    }
    if (!ODGetInAppend(pState, event.chKeyPress))
      return ODGetInResolve(pState, wFlags, pEvent, pnEntry);
  }
}

/* ---- the session's waits ---- */

uint64_t ODGetInSessionMs(void) {
  uint32_t nSeconds = 0;
  uint16_t nMilliseconds = 0;
  od_get_time(&nSeconds, &nMilliseconds);
  return (uint64_t)nSeconds * 1000u + nMilliseconds;
}

int ODGetInWaitForEvent(tODInputEvent *pEvent, int32_t nTimeoutMs, const uint64_t *pnDeadlineMs) {
  uint64_t nStart = ODPlatMonotonicMs();
  for (;;) {
    int bLimited = 0;
    uint64_t nLeft = 0;
    if (nTimeoutMs >= 0) {
      uint64_t nPassed = ODPlatMonotonicMs() - nStart;
      nLeft = nPassed >= (uint64_t)nTimeoutMs ? 0 : (uint64_t)nTimeoutMs - nPassed;
      bLimited = 1;
    }
    if (pnDeadlineMs != nullptr) {
      uint64_t nNow = ODGetInSessionMs();
      uint64_t nToDeadline = *pnDeadlineMs > nNow ? *pnDeadlineMs - nNow : 0;
      if (!bLimited || nToDeadline < nLeft) nLeft = nToDeadline;
      bLimited = 1;
    }
    int32_t nSlice = kODWaitSliceMs;
    int bLastSlice = bLimited && nLeft <= (uint64_t)kODWaitSliceMs;
    if (bLastSlice) nSlice = (int32_t)nLeft;

    int nLevel = ODSyncAPIRelease();
    int nResult = ODInQueueGetNextEvent(hODInputQueue, pEvent, nSlice);
    ODSyncAPIReacquire(nLevel);
    if (nResult == kODQSuccess) return 1;
    if (nResult == kODQInvalidCall || bLastSlice) return 0;
    if (!ODSyncAPICheckpoint()) return 0;
  }
}

/* The decoder's wait over the session's queue; the context is the deadline, or null. */
static int ODGetInQueueWait(void *pContext, tODInputEvent *pEvent, int32_t nTimeoutMs) {
  return ODGetInWaitForEvent(pEvent, nTimeoutMs, (const uint64_t *)pContext);
}

/* ---- public calls ---- */

int ODGetInputCore(tODInputEvent *pInputEvent, int32_t nTimeoutMs, uint16_t wFlags,
                   const uint64_t *pnDeadlineMs) {
  if (pInputEvent == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  od_kernel();
  return ODGetInDecode(&GetInState, ODGetInQueueWait, (void *)pnDeadlineMs, pInputEvent,
                       nTimeoutMs, wFlags, nullptr);
}

/* The next key, with escape sequences made extended keys; nTimeoutMs -1 waits without limit. */
int od_get_input(tODInputEvent *pInputEvent, int32_t nTimeoutMs, uint16_t wFlags) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  return ODGetInputCore(pInputEvent, nTimeoutMs, wFlags, nullptr);
}

/* As od_get_input, waiting until a deadline in session time instead of for a time-out. */
int od_get_input_until(tODInputEvent *pInputEvent, uint32_t nDeadlineSeconds,
                       uint16_t nDeadlineMs, uint16_t wFlags) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (pInputEvent == nullptr || nDeadlineMs > 999) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  uint64_t nDeadline = (uint64_t)nDeadlineSeconds * 1000u + nDeadlineMs;
  if (nDeadline <= ODGetInSessionMs()) return 0;
  return ODGetInputCore(pInputEvent, -1, wFlags, &nDeadline);
}
