/*
** writelock.h - the write lock every node takes around the shared score files: the directory
** "data/.hollox-write.lock", held while it exists. The holder leaves a mark inside (machine,
** process id and start time), so a lock whose holder is gone can be taken over.
*/
#ifndef WRITELOCK_H
#define WRITELOCK_H

#include <cstddef>

namespace hollox {

enum { kWriteLockAttempts = 100, kWriteLockWaitMs = 100, kWriteLockStaleSeconds = 300 };

/*
** Takes the write lock: up to 100 attempts 100 ms apart, the nodes of this machine waking in turn
** as each lets go (see writelock.cpp). A lock whose holder is gone (its mark
** names a process of this machine that no longer runs) or one older than five minutes without a
** live holder is taken over; only one of several nodes that find it can win. 1 when held.
*/
int write_lock_take(void);
/* Gives the write lock back, mark and all. */
void write_lock_release(void);

/* The mark a holder leaves, "host pid start"; 1 when it fits. */
int write_lock_mark(char *pszMark, size_t nSize);

} // namespace hollox

#endif
