/*
** Fuzzes the escape-sequence decoder behind od_get_input with arbitrary key streams.
**
** Input bytes are what the caller and the SysOp type, with four marker bytes:
**   0xFF      a wait that runs out (as if 250 ms passed with nothing)
**   0xFE x    x typed on the local keyboard
**   0xFD x    the following calls use flags x & 3 (raw, no control keys)
**   0xFC x    x from the caller, whatever its value
** every other byte comes from the caller.
**
** Checked after every decision: the sequence buffer never holds more than the longest table entry;
** a table match is a usable entry under the flags of that call. At the end every byte typed has
** come out exactly once, in order, per keyboard: as a character, inside a matched sequence, or as
** the 0 or the scan code of a DoorWay key.
*/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ODGetIn.h"
#include "doorkit.h"

struct tFuzzSource {
  const uint8_t *pData;
  size_t nSize;
  size_t nNext;
  uint16_t wFlags;  /* flags for the next decoder call */
  std::string typed[2]; /* [0] local, [1] remote, as handed to the decoder */
};

static void Fail(const char *pszWhat) {
  fprintf(stderr, "fuzz_keys: %s\n", pszWhat);
  abort();
}

static int FuzzWait(void *pContext, tODInputEvent *pEvent, int32_t nTimeoutMs) {
  (void)nTimeoutMs;
  tFuzzSource *pSource = (tFuzzSource *)pContext;
  while (pSource->nNext < pSource->nSize) {
    uint8_t b = pSource->pData[pSource->nNext++];
    int bLocal = 0;
    if (b == 0xFF) return 0;
    if (b >= 0xFC) {
      if (pSource->nNext >= pSource->nSize) return 0;
      uint8_t x = pSource->pData[pSource->nNext++];
      if (b == 0xFD) {
        pSource->wFlags = x & (GETIN_RAW | GETIN_NOCTRLKEYS);
        continue;
      }
      bLocal = b == 0xFE;
      b = x;
    }
    pEvent->EventType = EVENT_CHARACTER;
    pEvent->bFromRemote = !bLocal;
    pEvent->chKeyPress = b;
    pSource->typed[!bLocal] += (char)b;
    return 1;
  }
  return 0;
}

static size_t LongestEntry(void) {
  size_t n = 0;
  for (const tODKeySequence &entry : aKeySequences)
    if (entry.Sequence.size() > n) n = entry.Sequence.size();
  return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
  static const size_t nLongest = LongestEntry();
  tFuzzSource source = {pData, nSize, 0, GETIN_NORMAL, {}};
  tODGetInState state;
  ODGetInStateReset(&state);
  std::string out[2];

  /* Each call takes an input byte or hands out a buffered one, so this bounds a correct run. */
  size_t nCalls = 0, nMaxCalls = 2 * nSize + 16;
  for (;;) {
    int bBusy = state.nSequenceLength > 0 || state.bDoorwaySequence || state.bDoorwaySequencePending;
    if (!bBusy && source.nNext >= source.nSize) break;
    if (++nCalls > nMaxCalls) Fail("decoder makes no progress");

    uint16_t wFlags = source.wFlags;
    tODInputEvent event;
    int nEntry = kODNoKeySequence;
    int bGot = ODGetInDecode(&state, FuzzWait, &source, &event, 0, wFlags, &nEntry);

    if (state.nSequenceLength < 0 || (size_t)state.nSequenceLength > nLongest)
      Fail("sequence buffer beyond the longest entry");
    if (state.szCurrentSequence[state.nSequenceLength] != '\0') Fail("buffer not terminated");
    if (!bGot) continue;

    int nFrom = event.bFromRemote ? 1 : 0;
    if (event.EventType == EVENT_CHARACTER) {
      if (nEntry != kODNoKeySequence) Fail("character event with a table entry");
      out[nFrom] += (char)event.chKeyPress;
    } else if (event.EventType == EVENT_EXTENDED_KEY) {
      if (nEntry != kODNoKeySequence) {
        const tODKeySequence &entry = aKeySequences[nEntry];
        if (!nFrom) Fail("table match marked local");
        if (event.chKeyPress != entry.btKeyCode) Fail("table match with the wrong key code");
        if (wFlags & GETIN_RAW) Fail("table match in raw mode");
        if (entry.bControlKey && (wFlags & GETIN_NOCTRLKEYS)) Fail("control key used without them");
        out[1] += std::string(entry.Sequence);
      } else {
        /* DoorWay: the 0 from wherever it came, then the scan code from its own keyboard. */
        out[state.bDoorwayFromRemote ? 1 : 0] += '\0';
        out[nFrom] += (char)event.chKeyPress;
      }
    } else {
      Fail("unknown event type");
    }
  }

  if (out[0] != source.typed[0]) Fail("local keys lost, added or reordered");
  if (out[1] != source.typed[1]) Fail("remote bytes lost, added or reordered");
  return 0;
}
