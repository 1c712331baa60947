// The token buckets. The table holds one entry per BBS that ever signed a request, a small and
// bounded number, so entries are never dropped.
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

int hub_rate_take(HubStore *store, const std::string &bbs, unsigned per_minute) {
  if (per_minute == 0) return HUB_STORE_DONE;
  if (store && store->take_token) return store->take_token(store, bbs, per_minute);
  return hub_rate_allow(bbs, per_minute, hub_rate_now()) ? HUB_STORE_DONE : HUB_STORE_REFUSED;
}

double hub_rate_now(void) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
