/*
** ODRsv.cpp - node reservations: a first-come-first-served lock by name between the sessions of
** all nodes, kept in one shared file.
**
** A session takes a ticket one above the highest held under the name and holds the reservation
** once no live session with the same name is still taking a ticket or holds a lower one. Liveness
** is the owner's lock on its slot's first byte, which the system drops when the process ends, so a
** crashed holder never blocks the queue.
*/
#include "ODRsv.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ODPlat.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

char *pszODReservePath = nullptr;
tODRsvFile hODReserveFile = kODRsvNoFile;
uint32_t dwODReserveRecord = 0;
uint32_t dwODReserveRecordCount = 0;
uint16_t wODReserveNode = 0;
uint8_t btODReserveKind = 0;
char szODReserveName[kODReserveNameMax + 1] = "";
uint32_t dwODReserveTicketHigh = 0;
uint32_t dwODReserveTicketLow = 0;
int bODReserveActive = 0;
int bODReserveRequested = 0;
int bODReserveAcquired = 0;
int bODReserveDetached = 0;

static constexpr char szODReserveMagic[] = "ODRSYNC1";
enum { kODReserveMagicAt = 2, kODReserveBlockSizeAt = 10, kODReserveMaxSlots = 65535 };

/* Slot field offsets inside the block (the encoded buffer starts at block byte 1). */
enum {
  kSlotMarker = 1,
  kSlotKind = 2,
  kSlotNode = 3,
  kSlotState = 5,
  kSlotNameLength = 6,
  kSlotName = 7,
  kSlotTicketLow = 38,
  kSlotTicketHigh = 42,
  kSlotProcessId = 46,
  kSlotWriteTime = 50
};

/* ---- encoding ---- */

static void ODReservePut16(uint8_t *pbt, uint16_t w) {
  pbt[0] = (uint8_t)(w & 0xFF);
  pbt[1] = (uint8_t)(w >> 8);
}
static void ODReservePut32(uint8_t *pbt, uint32_t dw) {
  for (int i = 0; i < 4; ++i) pbt[i] = (uint8_t)(dw >> (8 * i));
}
static uint16_t ODReserveGet16(const uint8_t *pbt) { return (uint16_t)(pbt[0] | (pbt[1] << 8)); }
static uint32_t ODReserveGet32(const uint8_t *pbt) {
  return (uint32_t)pbt[0] | ((uint32_t)pbt[1] << 8) | ((uint32_t)pbt[2] << 16) |
         ((uint32_t)pbt[3] << 24);
}

void ODReserveEncodeSlot(const tODReserveSlot *pSlot, uint8_t abtBytes[kODReserveBlock - 1]) {
  memset(abtBytes, 0, kODReserveBlock - 1);
  uint8_t *pbt = abtBytes - 1; /* so that offsets are block offsets */
  pbt[kSlotMarker] = pSlot->btMarker;
  pbt[kSlotKind] = pSlot->btKind;
  ODReservePut16(pbt + kSlotNode, pSlot->wNode);
  pbt[kSlotState] = pSlot->btState;
  uint8_t btLength =
      pSlot->btNameLength > kODReserveNameMax ? (uint8_t)kODReserveNameMax : pSlot->btNameLength;
  pbt[kSlotNameLength] = btLength;
  memcpy(pbt + kSlotName, pSlot->szName, btLength);
  ODReservePut32(pbt + kSlotTicketLow, pSlot->dwTicketLow);
  ODReservePut32(pbt + kSlotTicketHigh, pSlot->dwTicketHigh);
  ODReservePut32(pbt + kSlotProcessId, pSlot->dwProcessId);
  ODReservePut32(pbt + kSlotWriteTime, pSlot->dwWriteTime);
}

void ODReserveDecodeSlot(const uint8_t abtBytes[kODReserveBlock - 1], tODReserveSlot *pSlot) {
  const uint8_t *pbt = abtBytes - 1;
  *pSlot = tODReserveSlot{};
  pSlot->btMarker = pbt[kSlotMarker];
  pSlot->btKind = pbt[kSlotKind];
  pSlot->wNode = ODReserveGet16(pbt + kSlotNode);
  pSlot->btState = pbt[kSlotState];
  pSlot->btNameLength = pbt[kSlotNameLength];
  size_t nLength =
      pSlot->btNameLength > kODReserveNameMax ? (uint8_t)kODReserveNameMax : pSlot->btNameLength;
  memcpy(pSlot->szName, pbt + kSlotName, nLength);
  pSlot->szName[nLength] = '\0';
  pSlot->dwTicketLow = ODReserveGet32(pbt + kSlotTicketLow);
  pSlot->dwTicketHigh = ODReserveGet32(pbt + kSlotTicketHigh);
  pSlot->dwProcessId = ODReserveGet32(pbt + kSlotProcessId);
  pSlot->dwWriteTime = ODReserveGet32(pbt + kSlotWriteTime);
}

int ODReserveSlotValid(const tODReserveSlot *pSlot) {
  return pSlot->btMarker == kODReserveMarker &&
         (pSlot->btKind == kODReserveKindLocal || pSlot->btKind == kODReserveKindRemote) &&
         pSlot->btNameLength <= kODReserveNameMax && pSlot->btState < 4;
}

static uint64_t ODReserveTicket(const tODReserveSlot *pSlot) {
  return ((uint64_t)pSlot->dwTicketHigh << 32) | pSlot->dwTicketLow;
}

/* ---- locks ---- */

static uint64_t ODReserveBlockAt(uint32_t nSlot) { return ((uint64_t)nSlot + 1) * kODReserveBlock; }

/*
** Tries the lock, waiting 10 ms, then twice as long each time up to 250 ms, until nWaitMs have
** passed; 0 ms tries once. 1 taken, 0 timed out, -1 failure.
*/
static int ODReserveLock(uint64_t nOffset, uint32_t nLength, uint32_t nWaitMs) {
  tODTimer Timer;
  ODTimerStart(&Timer, nWaitMs);
  uint32_t nPause = 10;
  for (;;) {
    int nResult = ODRsvPlatTryLock(hODReserveFile, nOffset, nLength);
    if (nResult != 0 || nWaitMs == 0 || ODTimerElapsed(&Timer)) return nResult;
    uint64_t nLeft = ODTimerLeft(&Timer);
    ODPlatSleep(nLeft < nPause ? (uint32_t)nLeft : nPause);
    nPause = nPause * 2 > 250 ? 250 : nPause * 2;
  }
}

/* Reads bytes 1 to 127 of block nBlock under their lock. 1 read, 0 busy, -1 failure. */
static int ODReserveReadBlock(uint64_t nBlockAt, uint8_t abtBytes[kODReserveBlock - 1],
                              uint32_t nWaitMs) {
  int nLock = ODReserveLock(nBlockAt + 1, kODReserveBlock - 1, nWaitMs);
  if (nLock != 1) return nLock;
  int bRead = ODRsvPlatRead(hODReserveFile, nBlockAt + 1, abtBytes, kODReserveBlock - 1);
  ODRsvPlatUnlock(hODReserveFile, nBlockAt + 1, kODReserveBlock - 1);
  return bRead ? 1 : -1;
}

/* Reads slot nSlot. 1 read, 0 busy, -1 failure. */
static int ODReserveReadSlot(uint32_t nSlot, tODReserveSlot *pSlot, uint32_t nWaitMs) {
  uint8_t abtBytes[kODReserveBlock - 1];
  int nResult = ODReserveReadBlock(ODReserveBlockAt(nSlot), abtBytes, nWaitMs);
  if (nResult == 1) ODReserveDecodeSlot(abtBytes, pSlot);
  return nResult;
}

/* 1 when another process holds the slot's live byte, 0 when nobody does, -1 on failure. */
static int ODReserveSlotLive(uint32_t nSlot) {
  uint64_t nAt = ODReserveBlockAt(nSlot);
  int nResult = ODRsvPlatTryLock(hODReserveFile, nAt, 1);
  if (nResult == 1) ODRsvPlatUnlock(hODReserveFile, nAt, 1);
  return nResult < 0 ? -1 : !nResult;
}

/* Slots in the file: its length beyond the header in blocks, a part block counting as one. */
static int ODReserveCountSlots(void) {
  uint64_t nSize = 0;
  if (!ODRsvPlatSize(hODReserveFile, &nSize)) return 0;
  uint64_t nCount = nSize <= kODReserveBlock
                        ? 0
                        : (nSize - kODReserveBlock + kODReserveBlock - 1) / kODReserveBlock;
  if (nCount > kODReserveMaxSlots) return 0;
  dwODReserveRecordCount = (uint32_t)nCount;
  return 1;
}

/* ---- own slot ---- */

/* Writes the own record: a state, a name ("" for none) and a ticket. 1 on success. */
static int ODReserveWriteOwn(uint8_t btState, const char *pszName, uint64_t nTicket) {
  tODReserveSlot Slot = {};
  Slot.btMarker = kODReserveMarker;
  Slot.btKind = btODReserveKind;
  Slot.wNode = wODReserveNode;
  Slot.btState = btState;
  Slot.btNameLength = (uint8_t)ODStringCopy(Slot.szName, pszName, sizeof Slot.szName);
  Slot.dwTicketLow = (uint32_t)(nTicket & 0xFFFFFFFFu);
  Slot.dwTicketHigh = (uint32_t)(nTicket >> 32);
  Slot.dwProcessId = ODRsvPlatProcessId();
  Slot.dwWriteTime = (uint32_t)time(nullptr);
  uint8_t abtBytes[kODReserveBlock - 1];
  ODReserveEncodeSlot(&Slot, abtBytes);
  uint64_t nAt = ODReserveBlockAt(dwODReserveRecord) + 1;
  if (ODReserveLock(nAt, kODReserveBlock - 1, kODReserveLockWaitMs) != 1) return 0;
  int bWritten = ODRsvPlatWrite(hODReserveFile, nAt, abtBytes, kODReserveBlock - 1);
  ODRsvPlatUnlock(hODReserveFile, nAt, kODReserveBlock - 1);
  return bWritten;
}

/* Forgets the request: no name, no ticket, not held. */
static void ODReserveClearRequest(void) {
  bODReserveRequested = 0;
  bODReserveAcquired = 0;
  szODReserveName[0] = '\0';
  dwODReserveTicketHigh = 0;
  dwODReserveTicketLow = 0;
}

/* Closes the file and forgets everything but the configured path and the detached mark. */
static void ODReserveCloseFile(void) {
  ODRsvPlatClose(hODReserveFile);
  hODReserveFile = kODRsvNoFile;
  bODReserveActive = 0;
  ODReserveClearRequest();
}

/* A failure while joined: the session gives up on reservations until the process ends. */
static void ODReserveDetach(void) {
  ODReserveCloseFile();
  bODReserveDetached = 1;
  if (eODLifecycleState == kODLifecycleRunning)
    od_log_write("Reservation synchronization failed; detached.");
  od_control.error_code = ERR_GENERALFAILURE;
}

/* ---- joining ---- */

/* Bytes 2 to 127 of the header, then the marker, so a half-written header never looks complete. */
static int ODReserveWriteHeader(void) {
  uint8_t abtHeader[kODReserveBlock] = {};
  memcpy(abtHeader + kODReserveMagicAt, szODReserveMagic, 8);
  ODReservePut16(abtHeader + kODReserveBlockSizeAt, kODReserveBlock);
  abtHeader[1] = kODReserveMarker;
  return ODRsvPlatWrite(hODReserveFile, 2, abtHeader + 2, kODReserveBlock - 2) &&
         ODRsvPlatWrite(hODReserveFile, 1, abtHeader + 1, 1);
}

/*
** Checks the header, or writes it when the file is new. A header that is still all zeros (or
** not there yet) belongs to a file whose creator has not got to it: it is completed here, under
** the same lock, rather than refused. 1 good, 0 not a reservation file, -1 failure.
*/
static int ODReserveCheckHeader(void) {
  uint8_t abtHeader[kODReserveBlock] = {};
  uint64_t nSize = 0;
  if (!ODRsvPlatSize(hODReserveFile, &nSize)) return -1;
  if (nSize >= kODReserveBlock &&
      !ODRsvPlatRead(hODReserveFile, 1, abtHeader + 1, kODReserveBlock - 1))
    return -1;
  int bEmpty = 1;
  for (int i = 1; i < kODReserveBlock; ++i) bEmpty &= abtHeader[i] == 0;
  if (bEmpty) return ODReserveWriteHeader() ? 1 : -1;
  return abtHeader[1] == kODReserveMarker &&
         memcmp(abtHeader + kODReserveMagicAt, szODReserveMagic, 8) == 0 &&
         ODReserveGet16(abtHeader + kODReserveBlockSizeAt) == kODReserveBlock;
}

/* Appends a slot for this session and locks its live byte. */
static int ODReserveAppendSlot(void) {
  uint32_t nSlot = dwODReserveRecordCount;
  uint64_t nAt = ODReserveBlockAt(nSlot);
  static const uint8_t btZero = 0;
  if (!ODRsvPlatWrite(hODReserveFile, nAt + kODReserveBlock - 1, &btZero, 1)) return 0;
  if (ODReserveLock(nAt, 1, kODReserveLockWaitMs) != 1) return 0;
  tODReserveSlot Slot = {};
  Slot.btKind = btODReserveKind;
  Slot.wNode = wODReserveNode;
  Slot.btState = kODReserveStateTicket;
  Slot.dwProcessId = ODRsvPlatProcessId();
  Slot.dwWriteTime = (uint32_t)time(nullptr);
  uint8_t abtBytes[kODReserveBlock - 1];
  ODReserveEncodeSlot(&Slot, abtBytes);
  static const uint8_t btMarker = kODReserveMarker;
  if (!ODRsvPlatWrite(hODReserveFile, nAt + 2, abtBytes + 1, kODReserveBlock - 2) ||
      !ODRsvPlatWrite(hODReserveFile, nAt + 1, &btMarker, 1))
    return 0;
  dwODReserveRecord = nSlot;
  dwODReserveRecordCount = nSlot + 1;
  return 1;
}

/*
** Finds this node's slot from an earlier session and takes it over, or appends one. Called under
** the file lock. 1 on success, else 0 with *pnError set.
*/
static int ODReserveClaimSlot(int *pnError) {
  for (uint32_t nSlot = 0; nSlot < dwODReserveRecordCount; ++nSlot) {
    tODReserveSlot Slot;
    int nRead = ODReserveReadSlot(nSlot, &Slot, kODReserveLockWaitMs);
    if (nRead != 1) return 0;
    if (Slot.btMarker != kODReserveMarker) continue;
    if (!ODReserveSlotValid(&Slot)) {
      *pnError = ERR_FILEACCESS;
      return 0;
    }
    if (Slot.btKind != btODReserveKind || Slot.wNode != wODReserveNode) continue;
    if (ODReserveLock(ODReserveBlockAt(nSlot), 1, kODReserveLockWaitMs) != 1) return 0;
    dwODReserveRecord = nSlot;
    return 1;
  }
  return ODReserveAppendSlot();
}

/* Steps 2 to 6 of joining, with the file open. 1 on success, else 0 with *pnError set. */
static int ODReserveJoinOpenFile(int *pnError) {
  int nLock = ODReserveLock(0, 1, kODReserveLockWaitMs);
  if (nLock != 1) {
    if (nLock == 0) *pnError = ERR_FILEACCESS;
    return 0;
  }
  int bJoined = 0;
  int nHeader = ODReserveCheckHeader();
  if (nHeader == 0) *pnError = ERR_FILEACCESS;
  if (nHeader == 1 && ODReserveCountSlots() && ODReserveClaimSlot(pnError)) {
    bODReserveActive = 1;
    bODReserveDetached = 0;
    ODReserveClearRequest();
    bJoined = ODReserveWriteOwn(kODReserveStateIdle, "", 0);
  }
  ODRsvPlatUnlock(hODReserveFile, 0, 1);
  return bJoined;
}

int ODReserveSessionInitialize(void) {
  if (pszODReservePath == nullptr || bODReserveActive) return 1;
  int bRemote = !od_control.force_local && od_control.remote_bps != 0;
  btODReserveKind = bRemote ? kODReserveKindRemote : kODReserveKindLocal;
  wODReserveNode = bRemote ? od_control.node_number : 0;
  int nError = ERR_GENERALFAILURE;
  if (!ODRsvPlatOpen(pszODReservePath, &hODReserveFile)) {
    hODReserveFile = kODRsvNoFile;
  } else if (ODReserveJoinOpenFile(&nError)) {
    return 1;
  }
  ODReserveCloseFile();
  od_control.error_code = (uint16_t)nError;
  return 0;
}

void ODReserveSessionShutdown(void) {
  if (bODReserveActive) ODReserveWriteOwn(kODReserveStateIdle, "", 0);
  ODReserveCloseFile();
}

/* ---- tickets and turns ---- */

/* The highest ticket held under the own name by another live session; 1 on success. */
static int ODReserveHighestTicket(uint64_t *pnHighest) {
  *pnHighest = 0;
  for (uint32_t nSlot = 0; nSlot < dwODReserveRecordCount; ++nSlot) {
    if (nSlot == dwODReserveRecord) continue;
    int nLive = ODReserveSlotLive(nSlot);
    if (nLive < 0) return 0;
    if (nLive == 0) continue;
    tODReserveSlot Slot;
    if (ODReserveReadSlot(nSlot, &Slot, kODReserveLockWaitMs) != 1) return 0;
    if (Slot.btMarker != kODReserveMarker) continue;
    if (!ODReserveSlotValid(&Slot)) return 0;
    if (Slot.btState == kODReserveStateTicket && strcmp(Slot.szName, szODReserveName) == 0 &&
        ODReserveTicket(&Slot) > *pnHighest)
      *pnHighest = ODReserveTicket(&Slot);
  }
  return 1;
}

/* The slot count under the file lock; wait as long as given. 1 counted, 0 busy, -1 failure. */
static int ODReserveRecount(uint32_t nWaitMs) {
  int nLock = ODReserveLock(0, 1, nWaitMs);
  if (nLock != 1) return nLock;
  int bCounted = ODReserveCountSlots();
  ODRsvPlatUnlock(hODReserveFile, 0, 1);
  return bCounted ? 1 : -1;
}

/* Takes a ticket under szODReserveName; 1 on success. */
static int ODReserveTakeTicket(void) {
  if (!ODReserveWriteOwn(kODReserveStateTaking, szODReserveName, 0)) return 0;
  if (ODReserveRecount(kODReserveLockWaitMs) != 1) return 0;
  uint64_t nHighest = 0;
  if (!ODReserveHighestTicket(&nHighest) || nHighest == UINT64_MAX) return 0;
  uint64_t nTicket = nHighest + 1;
  if (!ODReserveWriteOwn(kODReserveStateTicket, szODReserveName, nTicket)) return 0;
  dwODReserveTicketLow = (uint32_t)(nTicket & 0xFFFFFFFFu);
  dwODReserveTicketHigh = (uint32_t)(nTicket >> 32);
  bODReserveRequested = 1;
  bODReserveAcquired = 0;
  return 1;
}

/* Whether slot nSlot stands before us in the queue: 1 it does, 0 it does not, -1 failure. */
static int ODReserveSlotIsAhead(uint32_t nSlot, uint64_t nOwnTicket) {
  tODReserveSlot Slot;
  int nRead = ODReserveReadSlot(nSlot, &Slot, 0);
  if (nRead <= 0) return nRead == 0 ? 1 : -1;
  if (Slot.btMarker != kODReserveMarker) return 0;
  if (!ODReserveSlotValid(&Slot)) return -1;
  int nLive = ODReserveSlotLive(nSlot);
  if (nLive <= 0) return nLive;
  if (strcmp(Slot.szName, szODReserveName) != 0 || Slot.btNameLength == 0) return 0;
  if (Slot.btState == kODReserveStateTaking) return 1;
  if (Slot.btState != kODReserveStateTicket) return 0;
  uint64_t nTicket = ODReserveTicket(&Slot);
  return nTicket < nOwnTicket || (nTicket == nOwnTicket && nSlot < dwODReserveRecord);
}

int ODReserveWaitCore(void) {
  if (bODReserveAcquired) return 1;
  int nCount = ODReserveRecount(0);
  if (nCount <= 0) return nCount;
  uint64_t nOwnTicket = ((uint64_t)dwODReserveTicketHigh << 32) | dwODReserveTicketLow;
  for (uint32_t nSlot = 0; nSlot < dwODReserveRecordCount; ++nSlot) {
    if (nSlot == dwODReserveRecord) continue;
    int nAhead = ODReserveSlotIsAhead(nSlot, nOwnTicket);
    if (nAhead != 0) return nAhead > 0 ? 0 : -1;
  }
  bODReserveAcquired = 1;
  return 1;
}

/* ---- public calls ---- */

int od_reserve_configure(const char *pszPath) {
  if (pszPath == nullptr || pszPath[0] == '\0' || bODInitialized ||
      eODLifecycleState != kODLifecycleNotStarted) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  size_t nLength = strlen(pszPath);
  char *pszCopy = static_cast<char *>(malloc(nLength + 1));
  if (pszCopy == nullptr) {
    od_control.error_code = ERR_MEMORY;
    return 0;
  }
  memcpy(pszCopy, pszPath, nLength + 1);
  free(pszODReservePath);
  pszODReservePath = pszCopy;
  bODReserveDetached = 0;
  return 1;
}

/* 1 to 31 characters, each from space to tilde. */
static int ODReserveNameAcceptable(const char *pszName) {
  if (pszName == nullptr) return 0;
  size_t nLength = strnlen(pszName, kODReserveNameMax + 1);
  if (nLength == 0 || nLength > kODReserveNameMax) return 0;
  for (size_t i = 0; i < nLength; ++i)
    if (pszName[i] < ' ' || pszName[i] > '~') return 0;
  return 1;
}

int od_reserve_request(const char *pszName) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (!ODReserveNameAcceptable(pszName) || pszODReservePath == nullptr || bODReserveDetached ||
      (bODReserveActive && bODReserveRequested)) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  if (!bODReserveActive) {
    od_control.error_code = ERR_GENERALFAILURE;
    return 0;
  }
  ODStringCopy(szODReserveName, pszName, sizeof szODReserveName);
  if (ODReserveTakeTicket()) return 1;
  ODReserveDetach();
  return 0;
}

/* The session clock in milliseconds. */
static uint64_t ODReserveSessionMs(void) {
  uint32_t nSeconds = 0;
  uint16_t nMs = 0;
  od_get_time(&nSeconds, &nMs);
  return (uint64_t)nSeconds * 1000 + nMs;
}

/*
** The turn test until held or the session clock reaches nDeadlineMs (none when bForever), with a
** checkpoint and a 25 ms pause between tests. 1 held, 0 time up, -1 failure or session over.
*/
static int ODReserveWaitLoop(uint64_t nDeadlineMs, int bForever) {
  if (!bODReserveRequested) {
    od_control.error_code = ERR_PARAMETER;
    return -1;
  }
  for (;;) {
    int nTurn = ODReserveWaitCore();
    if (nTurn == 1) return 1;
    if (nTurn < 0) {
      ODReserveDetach();
      return -1;
    }
    if (!bForever && ODReserveSessionMs() >= nDeadlineMs) return 0;
    if (!ODSyncAPICheckpoint()) return -1;
    int nLevel = ODSyncAPIRelease();
    ODPlatSleep(25);
    ODSyncAPIReacquire(nLevel);
    if (!bODReserveRequested) return -1; /* detached or ended from within the checkpoint */
  }
}

int od_reserve_wait(uint32_t nMilliseconds) {
  ODAPIFrame frame;
  if (!frame.ok()) return -1;
  int bForever = nMilliseconds == OD_RESERVE_FOREVER;
  return ODReserveWaitLoop(ODReserveSessionMs() + nMilliseconds, bForever);
}

int od_reserve_wait_until(uint32_t nSeconds, uint16_t nMilliseconds) {
  ODAPIFrame frame;
  if (!frame.ok()) return -1;
  if (nMilliseconds > 999) {
    od_control.error_code = ERR_PARAMETER;
    return -1;
  }
  if (bODReserveAcquired) return 1;
  return ODReserveWaitLoop((uint64_t)nSeconds * 1000 + nMilliseconds, 0);
}

int od_reserve_end(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (!bODReserveRequested) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  if (!ODReserveWriteOwn(kODReserveStateTicket, "", 0)) {
    ODReserveDetach();
    return 0;
  }
  ODReserveClearRequest();
  return 1;
}
