/*
** ODRsv.h - node reservations: the session's side of the shared reservation file.
**
** The file is 128-byte blocks: block 0 the header, block i + 1 the slot of session i. Each session
** owns one slot and keeps its first byte locked for as long as it lives; the slot list only changes
** under the lock on the header's first byte.
*/
#ifndef ODRSV_H
#define ODRSV_H

#include <cstdint>

#include "ODRsvPlat.h"

enum {
  kODReserveBlock = 128,
  kODReserveNameMax = 31,
  kODReserveMarker = 0xA5,
  kODReserveKindLocal = 1,
  kODReserveKindRemote = 2,
  kODReserveStateIdle = 0,
  kODReserveStateTicket = 1, /* holding a ticket (with a name) or released (without) */
  kODReserveStateTaking = 3,
  kODReserveLockWaitMs = 20000
};

/* One slot as it sits in bytes 1 to 127 of its block. */
struct tODReserveSlot {
  uint8_t btMarker;
  uint8_t btKind;
  uint16_t wNode;
  uint8_t btState;
  uint8_t btNameLength;
  char szName[kODReserveNameMax + 1];
  uint32_t dwTicketLow;
  uint32_t dwTicketHigh;
  uint32_t dwProcessId;
  uint32_t dwWriteTime;
};

/* Bytes 1 to 127 of a block to and from a slot record (little-endian, explicit offsets). */
void ODReserveEncodeSlot(const tODReserveSlot *pSlot, uint8_t abtBytes[kODReserveBlock - 1]);
void ODReserveDecodeSlot(const uint8_t abtBytes[kODReserveBlock - 1], tODReserveSlot *pSlot);
/* Marker, kind 1 or 2, name below 32, state below 4. */
int ODReserveSlotValid(const tODReserveSlot *pSlot);

/* Session state. */
extern char *pszODReservePath;
extern tODRsvFile hODReserveFile;
extern uint32_t dwODReserveRecord;
extern uint32_t dwODReserveRecordCount;
extern uint16_t wODReserveNode;
extern uint8_t btODReserveKind;
extern char szODReserveName[kODReserveNameMax + 1];
extern uint32_t dwODReserveTicketHigh;
extern uint32_t dwODReserveTicketLow;
extern int bODReserveActive;
extern int bODReserveRequested;
extern int bODReserveAcquired;
extern int bODReserveDetached;

/*
** Joins the file at session start (nothing to do without a configured file). 0 on failure, with
** error_code 6 for a file that is not a reservation file or a lock that timed out, else 8.
*/
int ODReserveSessionInitialize(void);
/* Leaves the file at session end: own slot idle, file closed, which lets go of the live byte. */
void ODReserveSessionShutdown(void);

/* One turn test: 1 held, 0 not yet, -1 failure (the session is then detached). */
int ODReserveWaitCore(void);

#endif
