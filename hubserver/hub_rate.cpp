// The token buckets, and the reserves of tokens taken from a shared bucket. Each table holds one
// entry per BBS that ever signed a request, a small and bounded number, so entries are never dropped.
#include "hub_rate.h"

#include "hub_store.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

struct Bucket {
  double tokens;
  double last;
};

static std::mutex rate_lock;
static std::unordered_map<std::string, Bucket> buckets;

bool hub_rate_allow(const std::string &bbs, unsigned per_minute, double now) {
  if (per_minute == 0) return true;
  std::lock_guard<std::mutex> hold(rate_lock);
  auto found = buckets.try_emplace(bbs, Bucket{(double)per_minute, now});
  Bucket &b = found.first->second;
  b.tokens = std::min((double)per_minute, b.tokens + (now - b.last) * per_minute / 60.0);
  b.last = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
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
