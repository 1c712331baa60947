// The committer loop and the two ways to hand it an event (hub_event_queue.h).
#include "hub_event_queue.h"

#include <chrono>
#include <new>

/* Calls back the events of a stored batch that nobody waits for, before the waiting callers are
   woken (their entries are theirs again once woken). */
static void answer_waiting_callers(const std::vector<HubPendingEvent *> &batch) {
  for (HubPendingEvent *p : batch) {
    if (!p->done) continue;
    p->done(p->token, p->result);
    delete p;
  }
}

// A commit follows the one before it by this much at the least (unless its batch is full): a busy
// hub makes fewer, larger commits, each writing the pages its events share once, and its committer
// wakes once per batch rather than once per event or two. An event after a quiet spell is
// committed at once.
constexpr auto kCommitSpacing = std::chrono::milliseconds(2);
enum { FULL_BATCH = 512 };

/* Stores every event queued while it stored the previous batch, until the queue is stopped and
   empty. Each caller returns only after the commit that holds its event. */
static void commit_loop(HubEventQueue *q) {
  std::unique_lock<std::mutex> hold(q->lock);
  auto last = std::chrono::steady_clock::now() - kCommitSpacing;
  for (;;) {
    q->queued.wait(hold, [q] { return !q->queue.empty() || q->no_more_events; });
    if (q->queue.empty()) return;
    q->queued.wait_until(hold, last + kCommitSpacing,
                         [q] { return q->queue.size() >= FULL_BATCH || q->no_more_events; });
    last = std::chrono::steady_clock::now();
    std::vector<HubPendingEvent *> batch;
    batch.swap(q->queue);
    uint64_t number = q->gathering++;
    hold.unlock();
    for (HubPendingEvent *p : batch) p->result = HUB_STORE_FAILED;
    q->store_batch(q->owner, batch);
    answer_waiting_callers(batch);
    hold.lock();
    q->stored_upto = number + 1;
    // Woken after the lock is free, so that they do not wake only to wait for it.
    hold.unlock();
    q->stored[number % 2].notify_all();
    hold.lock();
  }
}

void hub_event_queue_start(HubEventQueue *q, HubStoreBatch store_batch, void *owner) {
  q->store_batch = store_batch;
  q->owner = owner;
  q->committer = std::thread(commit_loop, q);
}

void hub_event_queue_stop(HubEventQueue *q) {
  if (!q->committer.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(q->lock);
    q->no_more_events = true;
  }
  q->queued.notify_all();
  q->committer.join();
}

/* Queues an event for the batch gathering now, under the queue's lock; that batch's number. */
static uint64_t enqueue(HubEventQueue *q, HubPendingEvent *event) {
  // Only the first event of a batch can find the committer asleep, and the one that fills it cuts
  // its wait short.
  if (q->queue.empty() || q->queue.size() + 1 == FULL_BATCH) q->queued.notify_one();
  q->queue.push_back(event);
  return q->gathering;
}

int hub_event_queue_add(HubEventQueue *q, const HubScoreEvent &e, const std::string &body) {
  HubPendingEvent mine{&e, &body, HUB_STORE_FAILED};
  std::unique_lock<std::mutex> hold(q->lock);
  uint64_t number = enqueue(q, &mine);
  q->stored[number % 2].wait(hold, [q, number] { return q->stored_upto > number; });
  return mine.result;
}

void hub_event_queue_add_async(HubEventQueue *q, const HubScoreEvent &e, const std::string &body,
                               void (*done)(void *token, int result), void *token) {
  HubPendingEvent *event = new (std::nothrow) HubPendingEvent{&e, &body, HUB_STORE_FAILED, done, token};
  if (!event) return done(token, HUB_STORE_FAILED);
  std::lock_guard<std::mutex> hold(q->lock);
  enqueue(q, event);
}
