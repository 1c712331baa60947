// Per-BBS rate limits on signed requests: a token bucket per BBS holding up to a minute's worth of
// requests and refilled evenly. Only requests with a good signature are counted, so nobody can use
// up another BBS's allowance by sending requests in its name.
#pragma once

#include <string>

// Whether the BBS may make one more request now, at per_minute requests a minute (0: no limit).
// now is in seconds on a steady clock.
bool hub_rate_allow(const std::string &bbs, unsigned per_minute, double now);

// Seconds on the steady clock, for hub_rate_allow.
double hub_rate_now(void);
