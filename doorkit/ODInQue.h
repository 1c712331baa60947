/*
** ODInQue.h - the input event queue. The kernel adds the caller's bytes, the local window's thread
** adds local keys, the main thread takes them. Everything behind the handle is thread-safe.
*/
#ifndef ODINQUE_H
#define ODINQUE_H

#include <cstdint>
#include <ctime>

#include "doorkit.h"

enum {
  kODQSuccess = 0,
  kODQSessionEnding = 1,
  kODQNoRoom = 2,
  kODQInvalidCall = 8,
  kODQTimeout = 11
};

struct tODInQueueInfo;
typedef tODInQueueInfo *tODInQueueHandle;

int ODInQueueAlloc(tODInQueueHandle *phQueue, int nSize);
void ODInQueueFree(tODInQueueHandle hQueue);
int ODInQueueWaiting(tODInQueueHandle hQueue);
int ODInQueueAddEvent(tODInQueueHandle hQueue, const tODInputEvent *pEvent);
int ODInQueueAddEvents(tODInQueueHandle hQueue, const tODInputEvent *paEvents, int nCount);
int ODInQueueReserveEvent(tODInQueueHandle hQueue);
int ODInQueueCommitReservedEvent(tODInQueueHandle hQueue, const tODInputEvent *pEvent);
void ODInQueueCancelReservedEvent(tODInQueueHandle hQueue);
/* nTimeoutMs: 0 one attempt, -1 without limit. */
int ODInQueueGetNextEvent(tODInQueueHandle hQueue, tODInputEvent *pEvent, int32_t nTimeoutMs);
void ODInQueueEmpty(tODInQueueHandle hQueue);
time_t ODInQueueGetLastActivity(tODInQueueHandle hQueue);
void ODInQueueResetLastActivity(tODInQueueHandle hQueue);

#endif
