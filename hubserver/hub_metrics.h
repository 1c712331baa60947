// The hub's counters, served at GET /metrics in the Prometheus text format: requests by endpoint
// and status, time spent per endpoint, score events stored and repeated, open and refused connections. They
// live in memory and start from zero at each start, as Prometheus counters may.
#pragma once

#include <cstdint>
#include <string>

// One answered request: its path (query left off), status and time taken.
void hub_metrics_request(const std::string &path, int status, int64_t microseconds);
// A score event stored for the first time (fresh) or recognised as a repeat.
void hub_metrics_score_event(bool fresh);
// A connection opened (+1) or closed (-1).
void hub_metrics_connection(int change);
// A connection closed on arrival, its address holding as many as it may.
void hub_metrics_connection_refused(void);

// The counters as Prometheus text.
std::string hub_metrics_text(void);
