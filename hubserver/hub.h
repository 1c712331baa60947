// HOLLOX-HUB, the Score Hub server: the records its pieces pass between them.
//
// The network layer (hub_server.cpp) turns each HTTP request into a HubRequest and sends back the
// HubReply that hub_route fills. Nothing outside hub_server.cpp sees Boost, and nothing outside the
// store files sees the database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HubStore;
struct HubScoreEvent;

// auto: any new name; closed: none; list: the names in the allow file only.
enum HubEnrollMode { HUB_ENROLL_AUTO, HUB_ENROLL_CLOSED, HUB_ENROLL_LIST };

// The settings of one run, from the command line and the optional configuration file.
struct HubConfig {
  std::string listen_host;  // an IP address; "localhost" is taken as 127.0.0.1
  unsigned listen_port = 0; // 0 takes any free port (the one taken is printed)
  std::string cert_file;    // PEM certificate chain
  std::string key_file;     // PEM private key
  std::string db;           // "sqlite:PATH" or "postgresql://..."; may hold a password
  HubEnrollMode enroll = HUB_ENROLL_AUTO;
  std::string allow_file;            // enroll list: one BBS name a line, read at each enrolment
  unsigned rate_limit = 3000;        // signed requests a minute per BBS; 0 for no limit
  unsigned db_connections = 4;       // PostgreSQL connections of this process (the hub's worker threads)
  unsigned chat_keep = 10000;        // newest chat lines kept per game; 0 keeps every line
  unsigned address_connections = 64; // open connections per client address; 0 for no limit
  unsigned address_rate_limit = 600;  // requests a minute per address that carry no good signature; 0: none
  bool admin = false;                // "HOLLOX-HUB admin ...": an operator's command, no server
  std::vector<std::string> command;  // its words
};

// What the hub takes from one request.
struct HubRequest {
  std::string method;     // "GET", "POST", ...
  std::string target;     // path and query as sent
  std::string signature;  // X-Q-Fen-Signature, empty when absent
  bool has_signature = false;
  std::string body;
  std::string peer;       // the client's address, for the log
  std::string client;     // the name the per-address limits count it under (hub_address_key)
};

// What the hub answers; note and bbs only go to the log line.
struct HubReply {
  int status = 500;
  std::string body;
  const char *content_type = "application/json";
  std::string note;  // why a request was refused
  std::string bbs;   // the BBS a request was about, when known
};

// Where a request is handled. The store and configuration outlive every request.
struct HubContext {
  HubStore *store;
  const HubConfig *config;
};

// Bodies above this are refused with 413 before they are read whole.
enum { HUB_MAX_BODY = 1 << 20 };

// Fills reply with a refusal: status and {"error":reason}.
void hub_refuse(HubReply *reply, int status, const char *reason);
// Fills reply with the refusal for a store call that did not succeed: 503 while the database cannot
// be reached (a load balancer may send the request elsewhere), 500 when it failed.
void hub_refuse_store(HubReply *reply, int result);
// One request without a good signature against its client address's allowance: 1 when allowed, else
// 0 with reply filled with the 429.
int hub_address_allows(const HubContext *context, const HubRequest *request, HubReply *reply);
// Fills reply with status and a JSON body.
void hub_answer(HubReply *reply, int status, std::string body);

// Routes one request to its endpoint; reply is always filled.
void hub_route(const HubContext *context, const HubRequest *request, HubReply *reply);

// How hub_route_begin left a request.
enum HubRouteStep {
  HUB_ROUTE_ANSWERED,     // reply is filled
  HUB_ROUTE_STORE_EVENT,  // a checked score event: store it, then hub_score_stored fills reply
  HUB_ROUTE_BLOCKING,     // its endpoint waits for a write of its own: hub_route it where that may block
};
// Serves at once what needs only short reads of the store (the boards, health, a score post's
// signature and checks) and says what is left to do.
HubRouteStep hub_route_begin(const HubContext *context, const HubRequest *request, HubReply *reply,
                             HubScoreEvent *event);

// The endpoints (one file each).
void hub_enroll(const HubContext *context, const HubRequest *request, HubReply *reply);
void hub_score(const HubContext *context, const HubRequest *request, HubReply *reply);
// hub_score in two steps around the store's add_event: the signed and checked event (1), or 0 with
// the refusal in reply; then the reply for add_event's result.
int hub_score_event(const HubContext *context, const HubRequest *request, HubScoreEvent *event, HubReply *reply);
void hub_score_stored(int stored, HubReply *reply);
void hub_leaderboard(const HubContext *context, const HubRequest *request, const std::string &query,
                     HubReply *reply);
void hub_chat(const HubContext *context, const HubRequest *request, HubReply *reply);
void hub_health(const HubContext *context, const HubRequest *request, HubReply *reply);
void hub_metrics(const HubContext *context, const HubRequest *request, HubReply *reply);

// Runs the HTTPS server until SIGTERM or SIGINT; 1 after a clean stop, 0 when it could not start.
int hub_serve(const HubContext *context);
