// HOLLOX-HUB admin.
#include "hub_admin.h"

#include <cstdio>

#include <iostream>

#include "hub_json.h"
#include "hub_secret.h"
#include "hub_terminal.h"
#include "hub_store.h"
#include "hubclient.h"
#include "hx_os.h"

// Runs one operator command against an open store. hub_admin matches the verb and the number of
// its arguments, then passes control to a static function that works through the store's ops
// table. Results go to standard output and refusals go through fail to standard error, so a script
// can capture the output alone. The returned number is 0 on success and 1 on failure.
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
  // A missing name is told apart from a store failure, so a mistyped name is reported as such.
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
  // Printed only once the store has taken the secret, so a failed command shows none that is not
  // in force.
  std::printf("%s\n", secret.c_str());
  return 0;
}

/* The same rules as an enrolment for the name, and those of a secret the clients will store. */
static int add(HubStore *store, const std::string &name, const std::string &game) {
  size_t length = hub_utf8_length(name);
  if (length < 1 || length > 64 || hub_has_control(name)) return fail("a BBS name is 1 to 64 characters without control characters");
  std::string secret;
  // Read from input rather than taken as an argument, which keeps the secret out of the command
  // line.
  hub_read_secret_line(("Secret for " + name + ": ").c_str(), &secret);
  if (!hx_secret_acceptable(secret.c_str())) return fail("the secret on standard input is not one the programs can store");
  int done = store->ops->enroll(store, name, secret, game, false);
  if (done == HUB_STORE_EXISTS) return fail("a BBS named \"" + name + "\" is there already");
  if (done != HUB_STORE_DONE) return fail("the store failed");
  std::printf("%s\tadded\n", name.c_str());
  return 0;
}

static int messages(HubStore *store, const std::string &game) {
  std::vector<std::string> lines;
  // The lines are gathered before the first is printed, so a store failure leaves standard output
  // empty.
  if (store->ops->chat_lines(store, game, &lines) != HUB_STORE_DONE) return fail("the store failed");
  for (const std::string &line : lines) std::printf("%s\n", line.c_str());
  return 0;
}

static int export_boards(HubStore *store, const std::string &game) {
  for (const char *mode : {"daily", "story"}) {
    std::vector<HubRank> ranks;
    // When "story" fails, the "daily" rows are already printed; only the returned 1 tells that the
    // export is incomplete.
    if (store->ops->leaderboard(store, game, mode, &ranks) != HUB_STORE_DONE) return fail("the store failed");
    for (size_t i = 0; i < ranks.size(); i++)
      std::printf("%s\t%zu\t%s\t%s\t%lld\n", mode, i + 1, ranks[i].bbs.c_str(), ranks[i].player.c_str(),
                  (long long)ranks[i].score);
  }
  return 0;
}

/* Every lasting row of the store the source setting names into this one, which must hold none yet;
   the source is only read. */
static int import_store(HubStore *store, const std::string &source_db) {
  std::string error;
  HubStore *source = hub_store_open(source_db, false, &error);
  // The setting may hold a password, so messages show it through hub_store_display.
  if (!source) return fail("cannot open " + hub_store_display(source_db) + ": " + error);
  HubStoreCopy copy;
  int read = source->ops->copy_out(source, &copy);
  // Closed before the result is looked at, so a failed read releases the source too.
  hub_store_close(source);
  if (read != HUB_STORE_DONE) return fail("reading " + hub_store_display(source_db) + " failed");
  int done = store->ops->copy_in(store, copy);
  // Comes before the checks of done, so a refused import also clears these secrets. The vectors
  // keep their sizes for the counts printed below.
  for (HubStoredBbs &b : copy.bbses) hx_os_wipe(b.secret.data(), b.secret.size());
  if (done == HUB_STORE_EXISTS) return fail("the store to import into already holds BBSes, scores or chat lines");
  if (done != HUB_STORE_DONE) return fail("the store failed");
  std::printf("imported\t%zu bbs\t%zu events\t%zu messages\n", copy.bbses.size(), copy.events.size(),
              copy.messages.size());
  return 0;
}

// Looks at the verb alone, so an "import" with the wrong number of arguments also gives true.
bool hub_admin_makes_store(const std::vector<std::string> &command) {
  return !command.empty() && command[0] == "import";
}

// The command must hold at least its verb: command[0] is read unchecked, and size() - 1 would wrap
// round on an empty list.
int hub_admin(HubStore *store, const std::vector<std::string> &command) {
  const std::string &verb = command[0];
  size_t args = command.size() - 1;
  if (verb == "list" && args == 0) return list(store);
  if ((verb == "disable" || verb == "enable") && args == 1) return switch_bbs(store, command[1], verb == "disable");
  if (verb == "rekey" && args == 1) return rekey(store, command[1]);
  if (verb == "export" && args <= 1) return export_boards(store, args ? command[1] : "hollox");
  // args leaves out the verb: "add NAME" has 1 and takes the game "hollox", "add NAME GAME" has 2.
  if (verb == "add" && (args == 1 || args == 2)) return add(store, command[1], args == 2 ? command[2] : "hollox");
  if (verb == "messages" && args <= 1) return messages(store, args ? command[1] : "hollox");
  if (verb == "import" && args == 1) return import_store(store, command[1]);
  // A known verb with a wrong count ends here too: "rekey" alone has args 0 and matches no line
  // above.
  return fail("unknown command or wrong arguments: " + verb);
}
