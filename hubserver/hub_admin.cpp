// HOLLOX-HUB admin.
#include "hub_admin.h"

#include <cstdio>

#include "hub_secret.h"
#include "hub_store.h"

static int fail(const std::string &message) {
  std::fprintf(stderr, "HOLLOX-HUB admin: %s\n", message.c_str());
  return 1;
}

static int list(HubStore *store) {
  std::vector<HubBbsInfo> all;
  if (store->ops->list_bbs(store, &all) != HUB_STORE_DONE) return fail("the store failed");
  for (const HubBbsInfo &b : all)
    std::printf("%s\t%s\t%s\t%s\t%lld\n", b.name.c_str(), b.game.c_str(), b.enrolled ? "enrolled" : "entered",
                b.disabled ? "disabled" : "active", (long long)b.events);
  return 0;
}

static int switch_bbs(HubStore *store, const std::string &name, bool disabled) {
  int done = store->ops->set_disabled(store, name, disabled);
  if (done == HUB_STORE_MISSING) return fail("no BBS named \"" + name + "\"");
  if (done != HUB_STORE_DONE) return fail("the store failed");
  std::printf("%s\t%s\n", name.c_str(), disabled ? "disabled" : "active");
  return 0;
}

/* The new secret goes to standard output only: the operator hands it to the BBS's SysOp. */
static int rekey(HubStore *store, const std::string &name) {
  std::string secret;
  if (!hub_make_secret(&secret)) return fail("no random numbers");
  int done = store->ops->set_secret(store, name, secret);
  if (done == HUB_STORE_MISSING) return fail("no BBS named \"" + name + "\"");
  if (done != HUB_STORE_DONE) return fail("the store failed");
  std::printf("%s\n", secret.c_str());
  return 0;
}

static int export_boards(HubStore *store, const std::string &game) {
  for (const char *mode : {"daily", "story"}) {
    std::vector<HubRank> ranks;
    if (store->ops->leaderboard(store, game, mode, &ranks) != HUB_STORE_DONE) return fail("the store failed");
    for (size_t i = 0; i < ranks.size(); i++)
      std::printf("%s\t%zu\t%s\t%s\t%lld\n", mode, i + 1, ranks[i].bbs.c_str(), ranks[i].player.c_str(),
                  (long long)ranks[i].score);
  }
  return 0;
}

int hub_admin(HubStore *store, const std::vector<std::string> &command) {
  const std::string &verb = command[0];
  size_t args = command.size() - 1;
  if (verb == "list" && args == 0) return list(store);
  if ((verb == "disable" || verb == "enable") && args == 1) return switch_bbs(store, command[1], verb == "disable");
  if (verb == "rekey" && args == 1) return rekey(store, command[1]);
  if (verb == "export" && args <= 1) return export_boards(store, args ? command[1] : "hollox");
  return fail("unknown command or wrong arguments: " + verb);
}
