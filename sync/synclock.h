/*
** synclock.h - the lock that lets only one HOLLOX-SYNC run of an installation upload at a time: a
** named mutex "Local\HolloxNativeSync-<installation>" on Windows, a lock file in the game directory
** held with flock on Linux.
*/
#ifndef SYNCLOCK_H
#define SYNCLOCK_H

enum { kSyncLockFailed = 0, kSyncLockOwned = 1, kSyncLockBusy = 2 };

/* Takes the lock without waiting: owned, busy (another run uploads) or failed. */
int sync_lock_take(void);
/* Releases and closes a lock that sync_lock_take returned owned. */
void sync_lock_release(void);

#endif
