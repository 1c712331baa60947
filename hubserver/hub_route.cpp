// Which endpoint a request goes to, and the shapes of every reply.
#include <cstring>

#include "hub.h"
#include "hub_json.h"
#include "hub_store.h"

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

// What an endpoint's store calls are: short reads, one score event, or writes it waits for.
enum EndpointCalls { READS, SCORE_EVENT, WRITES };

struct HubEndpoint {
  const char *path;
  const char *method;
  void (*handle)(const HubContext *, const HubRequest *, HubReply *);
  EndpointCalls calls;
};

static const HubEndpoint kEndpoints[] = {
    {"/v1/enroll/auto", "POST", hub_enroll, WRITES},
    {"/v1/score", "POST", hub_score, SCORE_EVENT},
    {"/v1/chat", "POST", hub_chat, WRITES},
    {"/health", "GET", hub_health, READS},
    {"/metrics", "GET", hub_metrics, READS},
};

static std::string path_of(const std::string &target) { return target.substr(0, target.find('?')); }

/* The endpoint of path and method, when there is one. */
static const HubEndpoint *endpoint_of(const std::string &path, const std::string &method) {
  for (const HubEndpoint &endpoint : kEndpoints)
    if (path == endpoint.path) return method == endpoint.method ? &endpoint : nullptr;
  return nullptr;
}

void hub_route(const HubContext *context, const HubRequest *request, HubReply *reply) {
  size_t mark = request->target.find('?');
  std::string path = path_of(request->target);
  std::string query = mark == std::string::npos ? std::string() : request->target.substr(mark + 1);
  if (path == "/v1/leaderboard") {
    if (request->method != "GET") return hub_refuse(reply, 405, "use GET");
    return hub_leaderboard(context, request, query, reply);
  }
  for (const HubEndpoint &endpoint : kEndpoints) {
    if (path != endpoint.path) continue;
    if (request->method != endpoint.method)
      return hub_refuse(reply, 405, std::strcmp(endpoint.method, "GET") == 0 ? "use GET" : "use POST");
    return endpoint.handle(context, request, reply);
  }
  hub_refuse(reply, 404, "no such endpoint");
}

HubRouteStep hub_route_begin(const HubContext *context, const HubRequest *request, HubReply *reply,
                             HubScoreEvent *event) {
  const HubEndpoint *endpoint = endpoint_of(path_of(request->target), request->method);
  if (endpoint && endpoint->calls == WRITES) return HUB_ROUTE_BLOCKING;
  if (endpoint && endpoint->calls == SCORE_EVENT)
    return hub_score_event(context, request, event, reply) ? HUB_ROUTE_STORE_EVENT : HUB_ROUTE_ANSWERED;
  hub_route(context, request, reply);
  return HUB_ROUTE_ANSWERED;
}
