// The token buckets, and the reserves of tokens taken from a shared bucket. The BBS tables hold one
// entry per BBS that ever signed a request, a small and bounded number, so entries are never dropped;
// the addresses' table is pruned of full buckets, which hold nothing a fresh bucket would not.
#include "hub_rate.h"

#include "hub_store.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <unordered_map>

struct Bucket {
  double tokens;
  double last;
};

using Buckets = std::unordered_map<std::string, Bucket>;

static std::mutex rate_lock;
static Buckets buckets;
static Buckets address_buckets;
enum { ADDRESSES_BEFORE_PRUNING = 65536 };
// Doubled past what a pruning left, so that many addresses busy at once are not swept at every request.
static size_t addresses_prune_at = ADDRESSES_BEFORE_PRUNING;

/* The bucket refilled up to now. */
static void refill(Bucket *b, unsigned per_minute, double now) {
  b->tokens = std::min((double)per_minute, b->tokens + (now - b->last) * per_minute / 60.0);
  b->last = now;
}

/* One token from the key's bucket in table, which starts full; called under rate_lock. */
static bool take_token(Buckets *table, const std::string &key, unsigned per_minute, double now) {
  Bucket &b = table->try_emplace(key, Bucket{(double)per_minute, now}).first->second;
  refill(&b, per_minute, now);
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

bool hub_rate_allow(const std::string &bbs, unsigned per_minute, double now) {
  if (per_minute == 0) return true;
  std::lock_guard<std::mutex> hold(rate_lock);
  return take_token(&buckets, bbs, per_minute, now);
}

/* Drops the buckets that have filled up again, so that many addresses passing by leave no trace. */
static void prune_addresses(unsigned per_minute, double now) {
  for (auto entry = address_buckets.begin(); entry != address_buckets.end();) {
    refill(&entry->second, per_minute, now);
    entry = entry->second.tokens >= per_minute ? address_buckets.erase(entry) : std::next(entry);
  }
  addresses_prune_at = std::max((size_t)ADDRESSES_BEFORE_PRUNING, 2 * address_buckets.size());
}

bool hub_rate_allow_address(const std::string &address, unsigned per_minute, double now) {
  if (per_minute == 0) return true;
  std::lock_guard<std::mutex> hold(rate_lock);
  if (address_buckets.size() >= addresses_prune_at) prune_addresses(per_minute, now);
  return take_token(&address_buckets, address, per_minute, now);
}

/* Tokens this process took from a shared bucket ahead of use: taking one at a time would make every
   request of a BBS, on every process, wait its turn on the bucket's one row. A reserve lasts a tenth
   of a second; what is left of it then goes back to the bucket with the next take. */
struct Reserve {
  unsigned tokens;
  double until;
};

constexpr double kReserveSeconds = 0.1;
static std::unordered_map<std::string, Reserve> reserves;

/* A token from the BBS's fresh reserve (1), or none (0) with the stale reserve's tokens emptied into
   *stale, to be given back. */
static int from_reserve(const std::string &bbs, double now, unsigned *stale) {
  std::lock_guard<std::mutex> hold(rate_lock);
  Reserve &r = reserves.try_emplace(bbs, Reserve{0, 0}).first->second;
  if (r.tokens > 0 && now < r.until) {
    r.tokens--;
    return 1;
  }
  *stale = r.tokens;
  r.tokens = 0;
  return 0;
}

/* A shared bucket, through this process's reserve of at most a tenth of a second's allowance: the
   processes together never take more than the bucket grants, and what one holds unused is little
   and soon given back. */
static int take_shared(HubStore *store, const std::string &bbs, unsigned per_minute) {
  double now = hub_rate_now();
  unsigned stale = 0, granted = 0;
  if (from_reserve(bbs, now, &stale)) return HUB_STORE_DONE;
  unsigned want = std::max(1u, (unsigned)(per_minute * kReserveSeconds / 60));
  int taken = store->take_tokens(store, bbs, per_minute, want, stale, &granted);
  if (taken != HUB_STORE_DONE) return taken;
  if (granted == 0) return HUB_STORE_REFUSED;
  std::lock_guard<std::mutex> hold(rate_lock);
  Reserve &r = reserves[bbs];
  r.tokens += granted - 1;
  r.until = now + kReserveSeconds;
  return HUB_STORE_DONE;
}

int hub_rate_take(HubStore *store, const std::string &bbs, unsigned per_minute) {
  if (per_minute == 0) return HUB_STORE_DONE;
  if (store && store->take_tokens) return take_shared(store, bbs, per_minute);
  return hub_rate_allow(bbs, per_minute, hub_rate_now()) ? HUB_STORE_DONE : HUB_STORE_REFUSED;
}

double hub_rate_now(void) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
