/*
** ODComGather.h - inside the connection layer: output gathering and the handle's lock.
**
** A screen is drawn with dozens of small sends (a colour, a cursor move, a word). Written one by one
** they leave as as many packets (or, with Nagle's rule on, the last of them waits for the caller's
** next acknowledgement). So the layer gathers the finished bytes of every transport in one buffer
** and writes them as one: when the door waits for input, sleeps, runs a kernel pass or hangs up,
** when the buffer fills, and at the latest kODComGatherMs after the first byte gathered (a flusher
** thread sees to that, so a door busy computing still gets its text out).
**
** The flusher writes on the handle from its own thread, so every call of the layer holds the
** handle's lock (ODComHold): the transports still see one call at a time.
*/
#ifndef ODCOMGATHER_H
#define ODCOMGATHER_H

#include <cstddef>
#include <cstdint>

#include "ODCom.h"

enum { kODComGatherSize = 8192, kODComGatherMs = 4 };

struct tODComGather;

/* Writes finished bytes on the handle's transport; a layer result. */
typedef int (*tODComGatherWrite)(tPortHandle hPort, const uint8_t *pbtData, size_t nLength);

/* A gathering buffer for the handle; null when no memory is left. */
tODComGather *ODComGatherNew(tPortHandle hPort, tODComGatherWrite pfWrite);
/* Stops the flusher (what is gathered is dropped: close flushes first) and frees it. */
void ODComGatherFree(tODComGather *pGather);

/* Holds the handle's lock for a scope; a null handle or one without a buffer holds nothing. */
struct ODComHold {
  explicit ODComHold(tPortHandle hPort);
  ~ODComHold();
  ODComHold(const ODComHold &) = delete;
  ODComHold &operator=(const ODComHold &) = delete;
  tODComGather *pHeld;
};

/*
** Gathers bytes (the caller holds the handle's lock). A gathered buffer too full for them is written
** first; bytes that do not fit an empty buffer are written directly. 0, or 1 when a write failed (or a flush of the flusher had
** failed since the last report): the bytes concerned are dropped, as a failed write drops the rest.
*/
int ODComGatherSend(tODComGather *pGather, const uint8_t *pbtData, size_t nLength);
/* Writes what is gathered (the caller holds the lock). 0, or 1 as for ODComGatherSend. */
int ODComGatherFlush(tODComGather *pGather);
/*
** The same where the caller cannot report a failure (before a wait or a hang-up): a
** failed write is kept, and the next send or flush reports it.
*/
void ODComGatherFlushKeepingFailure(tODComGather *pGather);
/* Drops what is gathered and any failure not yet reported (the caller holds the lock). */
void ODComGatherDrop(tODComGather *pGather);
/* Stops the flusher until more is gathered; called without the lock held. */
void ODComGatherStop(tODComGather *pGather);

#endif
