/*
** ODRsvPlat.h - the reservation file's operating-system side: opening it shared, byte-range locks
** that fail at once instead of waiting, and reads and writes at an offset.
**
** A lock is held by the open file, not by the thread, and the system drops it when the file is
** closed or the process ends: that is what lets a crashed session's slot count as dead.
*/
#ifndef ODRSVPLAT_H
#define ODRSVPLAT_H

#include <cstdint>

typedef intptr_t tODRsvFile;
enum : intptr_t { kODRsvNoFile = -1 };

/*
** Opens the file for reading and writing, shared with other processes. When it does not exist it
** is created exclusively and given 128 zero bytes (another process may have won the race to create
** it; that file is then opened). 1 on success.
*/
int ODRsvPlatOpen(const char *pszPath, tODRsvFile *phFile);
void ODRsvPlatClose(tODRsvFile hFile);

/* Exclusive lock on nLength bytes at nOffset: 1 taken, 0 held elsewhere, -1 any other failure. */
int ODRsvPlatTryLock(tODRsvFile hFile, uint64_t nOffset, uint32_t nLength);
void ODRsvPlatUnlock(tODRsvFile hFile, uint64_t nOffset, uint32_t nLength);

/* All nLength bytes at nOffset, or 0 (a short read is a failure). */
int ODRsvPlatRead(tODRsvFile hFile, uint64_t nOffset, void *pBuffer, uint32_t nLength);
int ODRsvPlatWrite(tODRsvFile hFile, uint64_t nOffset, const void *pBuffer, uint32_t nLength);

/* The file's length in bytes; 1 on success. */
int ODRsvPlatSize(tODRsvFile hFile, uint64_t *pnSize);

/* This process's id, for the slot's owner field. */
uint32_t ODRsvPlatProcessId(void);

#endif
