// Group commit of score events, for any store: callers queue events, and one committer thread hands
// every event queued while it stored the previous batch to the store's batch writer, so that a busy
// hub pays for commits, not events. A caller either waits for the commit holding its event
// (hub_event_queue_add) or is called back on the committer thread after it (hub_event_queue_add_async).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hub_store.h"

/* A score event waiting for the commit that stores it. */
struct HubPendingEvent {
  const HubScoreEvent *event;
  const std::string *body;
  int result;
  // Null: the caller waits for its batch; else the committer calls it and frees the entry.
  void (*done)(void *token, int result) = nullptr;
  void *token = nullptr;
};

// Stores one batch in one transaction, setting each entry's result as add_event's (DONE, EXISTS for
// a repeat, also of an earlier event of the same batch) or, when the batch fails, FAILED or
// UNAVAILABLE for every entry: then nothing of it is kept.
using HubStoreBatch = void (*)(void *owner, const std::vector<HubPendingEvent *> &batch);

struct HubEventQueue {
  HubStoreBatch store_batch = nullptr;
  void *owner = nullptr;
  std::mutex lock;
  std::condition_variable queued;
  std::vector<HubPendingEvent *> queue;
  bool no_more_events = false;
  // Batches are numbered; the callers of a batch wait on the wake-up of its number's parity, so a
  // commit wakes only its own callers and not those of the batch gathering meanwhile.
  uint64_t gathering = 0;    // the number of the batch the queue holds
  uint64_t stored_upto = 0;  // every batch below this number is done
  std::condition_variable stored[2];
  std::thread committer;
};

/* Starts the committer, which stores batches through store_batch(owner, batch). */
void hub_event_queue_start(HubEventQueue *queue, HubStoreBatch store_batch, void *owner);
/* Stores what is still queued, calls it back, and ends the committer; nothing may be queued after. */
void hub_event_queue_stop(HubEventQueue *queue);
/* The event's result once the commit holding it is over. */
int hub_event_queue_add(HubEventQueue *queue, const HubScoreEvent &event, const std::string &body);
/* done(token, result) on the committer thread once the commit holding the event is over; event and
   body must stay as they are until then. */
void hub_event_queue_add_async(HubEventQueue *queue, const HubScoreEvent &event, const std::string &body,
                               void (*done)(void *token, int result), void *token);
