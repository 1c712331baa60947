/*
** ODComDoor32Plat.h - the DOOR32.DLL calls the OS halves (ODComDoor32_*.cpp) offer the DOOR32.DLL
** transport, and the library's record the handle keeps. Only Windows has the library; elsewhere
** loading always fails.
*/
#ifndef ODCOMDOOR32PLAT_H
#define ODCOMDOOR32PLAT_H

#include <cstddef>
#include <cstdint>

#include "ODComPlat.h"

/*
** The entry points are kept as this generic type and converted to their real types by the platform
** file that calls them.
*/
typedef void (*tODComProc)(void);

struct tODComDoor32 {
  void *hModule;
  tODComProc pfInitialize;
  tODComProc pfShutdown;
  tODComProc pfWrite;
  tODComProc pfRead;
  tODComProc pfGetAvailableEventHandle;
  tODComProc pfGetOfflineEventHandle;
};

/* Loads the library and finds all six entry points. 1 on success; else nothing stays loaded. */
int ODComPlatDoor32Load(tODComDoor32 *pDoor32);
void ODComPlatDoor32Unload(tODComDoor32 *pDoor32);
/* DoorInitialize / DoorShutdown: 1 when the library reports success. */
int ODComPlatDoor32Initialize(const tODComDoor32 *pDoor32);
void ODComPlatDoor32Shutdown(const tODComDoor32 *pDoor32);
/* 1 when the offline event is signalled (the caller has gone). */
int ODComPlatDoor32Offline(const tODComDoor32 *pDoor32);
/*
** Waits up to nMilliseconds (< 0 without limit, 0 only looks) for the available-data event. A wait
** without limit also ends when the caller goes offline, so a lost caller cannot hang the door.
*/
int ODComPlatDoor32WaitAvailable(const tODComDoor32 *pDoor32, int nMilliseconds);
/* DoorRead: the number of bytes read into pbtBuffer. */
int ODComPlatDoor32Read(const tODComDoor32 *pDoor32, uint8_t *pbtBuffer, int nSize);
/* DoorWrite with the whole buffer: 1 when the library reports success. */
int ODComPlatDoor32Write(const tODComDoor32 *pDoor32, const uint8_t *pbtBuffer, size_t nSize);

#endif
