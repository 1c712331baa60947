// Picking the store backend by the scheme of the "db" setting.
#include "hub_store.h"

static const HubStoreOps *const backends[] = {&hub_sqlite_store, &hub_postgresql_store};

HubStore *hub_store_open(const std::string &db, bool create, std::string *error) {
  return hub_store_open(db, create, HubStoreSettings{}, error);
}

HubStore *hub_store_open(const std::string &db, bool create, const HubStoreSettings &settings, std::string *error) {
  size_t colon = db.find(':');
  if (colon == std::string::npos || colon + 1 == db.size()) {
    *error = "the database must be given as SCHEME:LOCATION, for example sqlite:/var/lib/hollox-hub/hub.sqlite3";
    return nullptr;
  }
  std::string scheme = db.substr(0, colon);
  for (const HubStoreOps *ops : backends)
    if (scheme == ops->scheme) {
      HubStore *store = ops->open(db.c_str() + colon + 1, create, error);
      if (store) store->settings = settings;
      return store;
    }
  *error = "no database backend for \"" + scheme + ":\" (known: sqlite, postgresql)";
  return nullptr;
}

void hub_store_close(HubStore *store) {
  if (store) store->ops->close(store);
}

/* postgresql://[USER[:PASSWORD]@]HOST[:PORT][/DATABASE][?OPTIONS] as postgresql://HOST[:PORT]/DATABASE:
   the user part and the options (which may carry a password or a key file) are left out. */
std::string hub_store_display(const std::string &db) {
  const std::string prefix = "postgresql:";
  if (db.compare(0, prefix.size(), prefix) != 0) return db;
  std::string rest = db.substr(prefix.size());
  if (rest.compare(0, 2, "//") != 0) return prefix + "//?";
  rest = rest.substr(2, rest.find('?') == std::string::npos ? std::string::npos : rest.find('?') - 2);
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash), database = slash == std::string::npos ? "" : rest.substr(slash);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  return prefix + "//" + authority + database;
}

bool hub_chat_prune_due(int64_t id, unsigned keep) { return keep > 0 && id % HUB_CHAT_PRUNE_SLACK == 0; }

const char hub_chat_prune_sql[] =
    "DELETE FROM messages WHERE id IN (SELECT id FROM (SELECT id, row_number() OVER"
    " (PARTITION BY game ORDER BY id DESC) AS newer FROM messages) AS ranked WHERE newer > $1)";
