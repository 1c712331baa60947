// Per-BBS rate limits on signed requests: a token bucket per BBS holding up to a minute's worth of
// requests and refilled evenly. Only requests with a good signature are counted, so nobody can use
// up another BBS's allowance by sending requests in its name. A store that several hub processes
// share keeps the buckets itself, so the allowance holds for the whole network; otherwise they are
// in this process's memory. Requests that carry no good signature are counted against the client's
// address instead, in this process's memory.
#pragma once

#include <string>

struct HubStore;

// Whether the BBS may make one more request now, at per_minute requests a minute (0: no limit).
// now is in seconds on a steady clock.
bool hub_rate_allow(const std::string &bbs, unsigned per_minute, double now);

// Whether the client address may make one more request that carries no good signature, at
// per_minute requests a minute (0: no limit).
bool hub_rate_allow_address(const std::string &address, unsigned per_minute, double now);

// One request of the BBS against its allowance, in the store's buckets when it keeps them, else in
// this process's: HUB_STORE_DONE when allowed, HUB_STORE_REFUSED when over the limit, or the store's
// failure (HUB_STORE_FAILED, HUB_STORE_UNAVAILABLE).
int hub_rate_take(HubStore *store, const std::string &bbs, unsigned per_minute);

// Seconds on the steady clock, for hub_rate_allow.
double hub_rate_now(void);
