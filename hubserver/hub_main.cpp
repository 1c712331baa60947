// HOLLOX-HUB: the Score Hub the HOLLOX programs enrol with, upload scores to, read leaderboards from
// and chat through. Exit status 0 after a clean stop, 1 when it cannot start.
#include <cstdio>
#include <fstream>

#include "hub.h"
#include "hub_admin.h"
#include "hub_config.h"
#include "hub_log.h"
#include "hub_private.h"
#include "hub_store.h"

int main(int argc, char **argv) {
  HubConfig config;
  std::string error;
  int parsed = hub_config_parse(argc, argv, &config, &error);
  if (parsed == HUB_CONFIG_HELP) {
    std::fputs(hub_usage, stdout);
    return 0;
  }
  if (parsed != HUB_CONFIG_OK) {
    std::fprintf(stderr, "HOLLOX-HUB: %s\n%s", error.c_str(), hub_usage);
    return 1;
  }
  // A mistyped allow file would refuse every enrolment without a word: refuse to start instead.
  if (!config.admin && config.enroll == HUB_ENROLL_LIST && !std::ifstream(config.allow_file)) {
    hub_log("error", "allow", {{"file", config.allow_file}, {"reason", "cannot be read"}});
    return 1;
  }
  hub_make_files_private();
  // An operator's command never makes a new, empty store out of a mistyped path, but an import
  // fills a new one.
  HubStoreSettings settings;
  settings.connections = config.db_connections;
  settings.chat_keep = config.chat_keep;
  HubStore *store = hub_store_open(config.db, !config.admin || hub_admin_makes_store(config.command), settings, &error);
  if (!store) {
    hub_log("error", "store", {{"db", hub_store_display(config.db)}, {"reason", error}});
    return 1;
  }
  if (config.admin) {
    int status = hub_admin(store, config.command);
    hub_store_close(store);
    return status;
  }
  HubContext context{store, &config};
  int served = hub_serve(&context);
  hub_store_close(store);
  return served ? 0 : 1;
}
