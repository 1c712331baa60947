/*
** ODKrnl.h - the kernel's internal interface: the housekeeping pass runs inside kit calls on the
** main thread; it has no thread of its own.
*/
#ifndef ODKRNL_H
#define ODKRNL_H

#include "ODPlat.h"

/* Output calls run a pass only when this 250 ms timer has run out. */
extern tODTimer RunKernelTimer;
/* The longest a pass may wait in the connection for input; input waits raise it around a pass. */
extern int ODMaxMSToWait;

int ODKrnlInitialize(void);
void ODKrnlShutdown(void);
void ODKrnlDispatchPending(void);
/* Runs od_kernel when RunKernelTimer has run out. */
void ODKrnlRunIfDue(void);

/* The session clock started by session start. */
void ODSessionTimeInitialize(void);

#endif
