/*
** ODGetIn.h - the input path's internals: the escape-sequence decoder behind od_get_input, and the
** sliced queue wait that od_get_key shares with it.
**
** The decoder is written against a wait function, so the same decisions run over the real queue
** (with real 250 ms waits) and over a scripted source in tests and the fuzzer, where "nothing came
** in time" is just a return value.
*/
#ifndef ODGETIN_H
#define ODGETIN_H

#include <cstdint>
#include <string_view>

#include "doorkit.h"

enum {
  kODKeySequenceCount = 70,
  kODNoKeySequence = 70,     /* ODGetCodeIfLongest: no decision / no match */
  kODSequenceBufferSize = 24 /* szCurrentSequence, terminator included */
};

struct tODKeySequence {
  std::string_view Sequence;
  uint8_t btKeyCode;
  bool bControlKey; /* a single-control-key editing key, skipped with GETIN_NOCTRLKEYS */
};

extern const tODKeySequence aKeySequences[kODKeySequenceCount];

/* Remote bytes not yet handed out and the DoorWay flags; they outlive every call. */
struct tODGetInState {
  char szCurrentSequence[kODSequenceBufferSize];
  int nSequenceLength;
  int bDoorwaySequencePending; /* a 0 came while other bytes were still buffered */
  int bDoorwaySequence;        /* the next event's key is an extended key code */
  int bDoorwayFromRemote;      /* where that 0 came from */
};

/*
** Waits up to nTimeoutMs (-1 without limit, 0 one attempt) for the next queued event. 1 when one
** was stored; 0 when time ran out or the session stopped.
*/
typedef int (*tODGetInWaitFunc)(void *pContext, tODInputEvent *pEvent, int32_t nTimeoutMs);

/* Empties the buffer and clears the flags. */
void ODGetInStateReset(tODGetInState *pState);

/*
** The table entry the buffer names for sure: the longest usable entry the buffer begins with (the
** earlier of equal lengths), or kODNoKeySequence when raw, when nothing matches, or when a longer
** usable entry begins with the buffer (more of it may still be arriving).
*/
int ODGetCodeIfLongest(const tODGetInState *pState, uint16_t wFlags);

/*
** One od_get_input decision: fetch (only when nothing is buffered or pending), match, wait up to
** 250 ms per byte for the rest of a sequence, resolve. nTimeoutMs bounds the fetch only. Returns 1
** with *pEvent filled, 0 when nothing arrived. *pnEntry, when given, receives the table entry an
** extended key was matched from, or kODNoKeySequence.
*/
int ODGetInDecode(tODGetInState *pState, tODGetInWaitFunc pfWait, void *pContext,
                  tODInputEvent *pEvent, int32_t nTimeoutMs, uint16_t wFlags, int *pnEntry);

/*
** The session's wait on the input queue: slices of at most 50 ms with the API guard set aside,
** and the API checkpoint after each empty slice. A given deadline (session milliseconds) bounds
** the wait too. 1 with an event, 0 on time-out or when the session stopped running.
*/
int ODGetInWaitForEvent(tODInputEvent *pEvent, int32_t nTimeoutMs, const uint64_t *pnDeadlineMs);

/* Session time in milliseconds, from od_get_time. */
uint64_t ODGetInSessionMs(void);

/* od_get_input and od_get_input_until: pnDeadlineMs null for none. Error 3 without a record. */
int ODGetInputCore(tODInputEvent *pInputEvent, int32_t nTimeoutMs, uint16_t wFlags,
                   const uint64_t *pnDeadlineMs);

/* The queue's lost-key bell (ODPlatBeep); tests point it elsewhere to hear it. */
extern void (*pfODInQueueBell)(void);

#endif
