// Which endpoint a request goes to, and the shapes of every reply.
#include <cstring>

#include "hub.h"
#include "hub_json.h"
#include "hub_rate.h"
#include "hub_store.h"

// Sends each request to its endpoint's handler and builds the replies that handlers share.
// hub_route_begin is the entry for a caller that must not wait for writes: it hands such requests
// back for hub_route to run elsewhere, runs only the checks of a score event, and answers the rest
// through hub_route on the spot. Refusals made here go through hub_refuse, which sends the reason
// as JSON and keeps it as the reply's note for the log.
void hub_answer(HubReply *reply, int status, std::string body) {
  reply->status = status;
  reply->body = std::move(body);
  reply->content_type = "application/json";
}

void hub_refuse(HubReply *reply, int status, const char *reason) {
  std::string body = "{\"error\":";
  if (!hub_json_quote(reason, true, &body)) body += "\"refused\"";
  body += "}";
  hub_answer(reply, status, std::move(body));
  reply->note = reason;
}

void hub_refuse_store(HubReply *reply, int result) {
  if (result == HUB_STORE_UNAVAILABLE) return hub_refuse(reply, 503, "the store cannot be reached; try again later");
  hub_refuse(reply, 500, "the store failed");
}

// On 0 the reply already holds the 429, so the caller has only to return.
int hub_address_allows(const HubContext *context, const HubRequest *request, HubReply *reply) {
  if (hub_rate_allow_address(request->client, context->config->address_rate_limit, hub_rate_now())) return 1;
  hub_refuse(reply, 429, "too many requests from this address; try again later");
  return 0;
}

// What an endpoint's store calls are: short reads, one score event, or writes it waits for.
enum EndpointCalls { READS, SCORE_EVENT, WRITES };

struct HubEndpoint {
  const char *path;
  const char *method;
  void (*handle)(const HubContext *, const HubRequest *, HubReply *);
  EndpointCalls calls;
  bool signed_only;  // checks the signature itself and counts the address only when it is not good
};

// /v1/leaderboard is absent because its handler also takes the query; hub_route calls it by name,
// and hub_route_begin, finding no entry, answers it at once.
static const HubEndpoint kEndpoints[] = {
    {"/v1/enroll/auto", "POST", hub_enroll, WRITES, false},
    {"/v1/score", "POST", hub_score, SCORE_EVENT, true},
    {"/v1/chat", "POST", hub_chat, WRITES, true},
    {"/health", "GET", hub_health, READS, false},
    {"/metrics", "GET", hub_metrics, READS, false},
};

// Without a "?" find gives npos, and substr then returns the whole target.
static std::string path_of(const std::string &target) { return target.substr(0, target.find('?')); }

static const HubEndpoint *endpoint_at(const std::string &path) {
  for (const HubEndpoint &endpoint : kEndpoints)
    if (path == endpoint.path) return &endpoint;
  return nullptr;
}

/* The endpoint of path and method, when there is one. */
static const HubEndpoint *endpoint_of(const std::string &path, const std::string &method) {
  const HubEndpoint *endpoint = endpoint_at(path);
  return endpoint && method == endpoint->method ? endpoint : nullptr;
}

void hub_route(const HubContext *context, const HubRequest *request, HubReply *reply) {
  size_t mark = request->target.find('?');
  std::string path = path_of(request->target);
  std::string query = mark == std::string::npos ? std::string() : request->target.substr(mark + 1);
  const HubEndpoint *endpoint = endpoint_at(path);
  // A wrong method never reaches the handler that would do the counting, so it is charged here:
  // GET /v1/chat costs the address a token before its 405, while POST /v1/chat is left to
  // hub_chat.
  bool counted_if_bad = endpoint && endpoint->signed_only && request->method == endpoint->method;
  if (!counted_if_bad && !hub_address_allows(context, request, reply)) return;
  if (path == "/v1/leaderboard") {
    if (request->method != "GET") return hub_refuse(reply, 405, "use GET");
    return hub_leaderboard(context, request, query, reply);
  }
  if (!endpoint) return hub_refuse(reply, 404, "no such endpoint");
  if (request->method != endpoint->method)
    return hub_refuse(reply, 405, std::strcmp(endpoint->method, "GET") == 0 ? "use GET" : "use POST");
  endpoint->handle(context, request, reply);
}

HubRouteStep hub_route_begin(const HubContext *context, const HubRequest *request, HubReply *reply,
                             HubScoreEvent *event) {
  const HubEndpoint *endpoint = endpoint_of(path_of(request->target), request->method);
  // Returned before anything is counted, so the hub_route call that follows does not charge the
  // address twice.
  if (endpoint && endpoint->calls == WRITES) return HUB_ROUTE_BLOCKING;
  // With HUB_ROUTE_STORE_EVENT the reply is still unfilled: the caller stores the event and passes
  // the result to hub_score_stored. Otherwise the reply already holds the refusal.
  if (endpoint && endpoint->calls == SCORE_EVENT)
    return hub_score_event(context, request, event, reply) ? HUB_ROUTE_STORE_EVENT : HUB_ROUTE_ANSWERED;
  // Unknown paths and wrong methods arrive here with a null endpoint and get their 404 or 405 from
  // hub_route.
  hub_route(context, request, reply);
  return HUB_ROUTE_ANSWERED;
}
