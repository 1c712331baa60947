// GET /health: whether the hub can reach its store, for a load balancer or a monitor.
#include "hub.h"
#include "hub_store.h"

void hub_health(const HubContext *context, const HubRequest *, HubReply *reply) {
  if (context->store->ops->healthy(context->store))
    hub_answer(reply, 200, "{\"ok\":true}");
  else
    hub_refuse(reply, 503, "the store does not answer");
}
