// The counters and their text; also GET /metrics.
#include "hub_metrics.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "hub.h"

// Counts requests, time, score events and connections in process-wide atomics, which any thread
// may bump without a lock, and renders them as text on demand. A request's path is looked up in
// this table to get its row, and paths not listed share one extra row, so clients inventing paths
// cannot add labels. The text is read counter by counter while others may still be counting, so it
// is not a snapshot of one moment.
static const char *const kEndpoints[][2] = {
    {"/v1/enroll/auto", "enroll"}, {"/v1/score", "score"}, {"/v1/leaderboard", "leaderboard"},
    {"/v1/chat", "chat"},         {"/health", "health"},  {"/metrics", "metrics"},
};
// OTHER is the row after the last table entry, which is why the arrays have ENDPOINTS + 1 rows.
// Statuses 100 to 599 map to columns 0 to 499, so a 404 is counted in column 304.
enum { ENDPOINTS = sizeof kEndpoints / sizeof kEndpoints[0], OTHER = ENDPOINTS, LOWEST_STATUS = 100, STATUSES = 500 };

static std::atomic<uint64_t> requests[ENDPOINTS + 1][STATUSES];
static std::atomic<uint64_t> microseconds_spent[ENDPOINTS + 1];
static std::atomic<uint64_t> score_events[2];  // repeated, fresh
static std::atomic<int64_t> open_connections;
static std::atomic<uint64_t> refused_connections;

static int endpoint_index(const std::string &path) {
  for (int i = 0; i < ENDPOINTS; i++)
    if (path == kEndpoints[i][0]) return i;
  return OTHER;
}

static const char *endpoint_label(int index) { return index == OTHER ? "other" : kEndpoints[index][1]; }

void hub_metrics_request(const std::string &path, int status, int64_t microseconds) {
  int endpoint = endpoint_index(path);
  // A status outside 100 to 599 would index outside the row, so it is not counted, though its time
  // still is.
  if (status >= LOWEST_STATUS && status < LOWEST_STATUS + STATUSES) requests[endpoint][status - LOWEST_STATUS]++;
  // A negative duration would turn into a huge number in the unsigned cast.
  if (microseconds > 0) microseconds_spent[endpoint] += (uint64_t)microseconds;
}

void hub_metrics_score_event(bool fresh) { score_events[fresh ? 1 : 0]++; }

void hub_metrics_connection(int change) { open_connections += change; }
void hub_metrics_connection_refused(void) { refused_connections++; }

static void header(std::string *out, const char *name, const char *type, const char *help) {
  *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

std::string hub_metrics_text(void) {
  std::string out;
  char line[160];
  header(&out, "hollox_hub_requests_total", "counter", "Requests answered, by endpoint and status.");
  // Pairs never seen are left out; otherwise each scrape would carry 7 × 500 = 3500 lines, nearly
  // all zero.
  for (int e = 0; e <= ENDPOINTS; e++)
    for (int s = 0; s < STATUSES; s++)
      if (uint64_t n = requests[e][s]) {
        std::snprintf(line, sizeof line, "hollox_hub_requests_total{endpoint=\"%s\",status=\"%d\"} %llu\n",
                      endpoint_label(e), s + LOWEST_STATUS, (unsigned long long)n);
        out += line;
      }
  header(&out, "hollox_hub_request_seconds_total", "counter", "Time spent answering requests, by endpoint.");
  for (int e = 0; e <= ENDPOINTS; e++) {
    // Time is summed in whole microseconds and divided only here: 1500000 prints as 1.500000.
    std::snprintf(line, sizeof line, "hollox_hub_request_seconds_total{endpoint=\"%s\"} %.6f\n", endpoint_label(e),
                  (double)microseconds_spent[e] / 1e6);
    out += line;
  }
  header(&out, "hollox_hub_score_events_total", "counter", "Score events received, stored once or repeated.");
  // Two lines share the buffer: with 20-digit counts they take 138 of its 160 bytes. Check this
  // sum before lengthening a name, as snprintf cuts off what does not fit.
  std::snprintf(line, sizeof line, "hollox_hub_score_events_total{result=\"stored\"} %llu\n"
                "hollox_hub_score_events_total{result=\"repeated\"} %llu\n",
                (unsigned long long)score_events[1], (unsigned long long)score_events[0]);
  out += line;
  header(&out, "hollox_hub_connections_open", "gauge", "Connections open now.");
  std::snprintf(line, sizeof line, "hollox_hub_connections_open %lld\n", (long long)open_connections);
  out += line;
  header(&out, "hollox_hub_connections_refused_total", "counter",
         "Connections closed on arrival: their address had as many open as it may.");
  std::snprintf(line, sizeof line, "hollox_hub_connections_refused_total %llu\n", (unsigned long long)refused_connections);
  return out + line;
}

void hub_metrics(const HubContext *, const HubRequest *, HubReply *reply) {
  reply->status = 200;
  reply->body = hub_metrics_text();
  reply->content_type = "text/plain; version=0.0.4";
}
