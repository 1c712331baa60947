/*
** ODComDoor32_posix.cpp - there is no DOOR32.DLL on Linux: loading it always fails, so a session
** that did not choose a transport goes on to the serial port.
*/
#include "ODComDoor32Plat.h"

int ODComPlatDoor32Load(tODComDoor32 *pDoor32) {
  (void)pDoor32;
  return 0;
}

void ODComPlatDoor32Unload(tODComDoor32 *pDoor32) { (void)pDoor32; }

int ODComPlatDoor32Initialize(const tODComDoor32 *pDoor32) {
  (void)pDoor32;
  return 0;
}

void ODComPlatDoor32Shutdown(const tODComDoor32 *pDoor32) { (void)pDoor32; }

int ODComPlatDoor32Offline(const tODComDoor32 *pDoor32) {
  (void)pDoor32;
  return 1;
}

int ODComPlatDoor32WaitAvailable(const tODComDoor32 *pDoor32, int nMilliseconds) {
  (void)pDoor32;
  (void)nMilliseconds;
  return kComWaitFailed;
}

int ODComPlatDoor32Read(const tODComDoor32 *pDoor32, uint8_t *pbtBuffer, int nSize) {
  (void)pDoor32;
  (void)pbtBuffer;
  (void)nSize;
  return 0;
}

int ODComPlatDoor32Write(const tODComDoor32 *pDoor32, const uint8_t *pbtBuffer, size_t nSize) {
  (void)pDoor32;
  (void)pbtBuffer;
  (void)nSize;
  return 0;
}
