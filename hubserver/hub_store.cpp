// Picking the store backend by the scheme of the "db" setting.
#include "hub_store.h"

static const HubStoreOps *const backends[] = {&hub_sqlite_store};

HubStore *hub_store_open(const std::string &db, bool create, std::string *error) {
  size_t colon = db.find(':');
  if (colon == std::string::npos || colon + 1 == db.size()) {
    *error = "the database must be given as SCHEME:LOCATION, for example sqlite:/var/lib/hollox-hub/hub.sqlite3";
    return nullptr;
  }
  std::string scheme = db.substr(0, colon);
  for (const HubStoreOps *ops : backends)
    if (scheme == ops->scheme) return ops->open(db.c_str() + colon + 1, create, error);
  *error = "no database backend for \"" + scheme + ":\" (known: sqlite)";
  return nullptr;
}

void hub_store_close(HubStore *store) {
  if (store) store->ops->close(store);
}
