// The hub's storage behind one small interface, so that another database can sit behind it: each
// backend fills a HubStoreOps table, and hub_store_open picks one by the scheme of the "db" setting
// ("sqlite:PATH", "postgresql://USER:PASSWORD@HOST:PORT/DATABASE"). Every call is one transaction; the store may be called from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum HubStoreResult {
  HUB_STORE_FAILED = 0,  // the database failed; the request gets 500 and nothing is half-stored
  HUB_STORE_DONE = 1,    // stored, or found
  HUB_STORE_EXISTS = 2,  // enrol: the name is taken; score and chat message: seen before
  HUB_STORE_MISSING = 3, // secret: no such BBS (or one switched off)
  HUB_STORE_UNAVAILABLE = 4,  // the database server cannot be reached; the request gets 503
  HUB_STORE_REFUSED = 5,      // rate bucket: the BBS has used up its allowance for now
};

struct HubScoreEvent {
  std::string event_id, game, bbs, player, mode;
  int64_t score = 0, timestamp = 0;
};

struct HubRank {
  std::string bbs, player;
  int64_t score = 0;
};

struct HubChatRequest {
  std::string bbs, game, session, op, player, caller, location, event, text;
  int64_t seq = 0, timestamp = 0, cursor = 0;
};

struct HubChatAnswer {
  int64_t players = 0, bbses = 0, chatting = 0, cursor = 0;
  std::vector<std::string> lines;
};

// One BBS as the operator sees it.
struct HubBbsInfo {
  std::string name, game;
  bool enrolled = false;  // through /v1/enroll/auto, else entered by hand
  bool disabled = false;
  int64_t events = 0;
};

// A whole store's lasting rows (presence is left out: it lasts 35 seconds), for moving a hub from one
// database to another. Ids travel along, so chat cursors the clients hold stay good and ties on the
// boards keep their order.
struct HubStoredBbs {
  std::string name, secret, game;
  bool enrolled = false, disabled = false;
};
struct HubStoredEvent {
  int64_t id = 0;
  HubScoreEvent event;
  std::string body;
};
struct HubStoredMessage {
  int64_t id = 0;
  std::string game, bbs, event, session, player, caller, text, line;
};
struct HubStoreCopy {
  std::vector<HubStoredBbs> bbses;
  std::vector<HubStoredEvent> events;
  std::vector<HubStoredMessage> messages;
};

struct HubStore;

struct HubStoreOps {
  const char *scheme;  // "sqlite", "postgresql"
  HubStore *(*open)(const char *location, bool create, std::string *error);
  void (*close)(HubStore *store);
  // enrolled: through /v1/enroll/auto, else entered by an operator.
  int (*enroll)(HubStore *store, const std::string &bbs, const std::string &secret, const std::string &game,
                bool enrolled);
  int (*secret)(HubStore *store, const std::string &bbs, std::string *secret);
  int (*add_event)(HubStore *store, const HubScoreEvent &event, const std::string &body);
  int (*leaderboard)(HubStore *store, const std::string &game, const std::string &mode, std::vector<HubRank> *out);
  int (*chat_exchange)(HubStore *store, const HubChatRequest &request, const std::string &line, double now,
                       HubChatAnswer *answer);
  int (*healthy)(HubStore *store);
  // The operator's calls (HOLLOX-HUB admin).
  int (*list_bbs)(HubStore *store, std::vector<HubBbsInfo> *out);
  int (*set_disabled)(HubStore *store, const std::string &bbs, bool disabled);  // HUB_STORE_MISSING when unknown
  int (*set_secret)(HubStore *store, const std::string &bbs, const std::string &secret);
  int (*chat_lines)(HubStore *store, const std::string &game, std::vector<std::string> *out);  // oldest first
  int (*copy_out)(HubStore *store, HubStoreCopy *out);
  // Into a store holding no BBS, event or chat line (else HUB_STORE_EXISTS), all or nothing.
  int (*copy_in)(HubStore *store, const HubStoreCopy &in);
  // add_event without waiting: done(token, result) is called on the store's own thread once the
  // commit holding the event is over (result as add_event's), so no thread waits for the commit.
  // event and body must stay as they are until then. Null when the store has only add_event.
  void (*add_event_async)(HubStore *store, const HubScoreEvent &event, const std::string &body,
                          void (*done)(void *token, int result), void *token) = nullptr;
  // Every call is a round trip to a database server: the hub makes none on a network thread, where
  // the wait would hold every connection that thread serves.
  bool round_trips = false;
};

// The settings a store takes from the hub's configuration (hub_store_open sets them after the backend
// opened the store; the defaults serve the operator's commands).
struct HubStoreSettings {
  unsigned connections = 4;  // PostgreSQL: database connections a process keeps, each serving one call at a time
  unsigned chat_keep = 10000;  // newest chat lines kept per game; 0 keeps every line
};

// Every backend's store starts with this member.
struct HubStore {
  const HubStoreOps *ops;
  HubStoreSettings settings;
  // A store that several processes share keeps the per-BBS rate buckets itself, so that a limit holds
  // for all of them together: the unused tokens given back are put in the BBS's bucket of per_minute,
  // then up to want taken out (as many as it holds) into *granted; HUB_STORE_DONE even when that is
  // none. Null: the process keeps its own buckets (hub_rate).
  int (*take_tokens)(HubStore *store, const std::string &bbs, unsigned per_minute, unsigned want,
                     unsigned given_back, unsigned *granted) = nullptr;
};

// A presence not renewed for this long no longer counts: a caller outside the chat room polls about
// every 10 seconds, so three missed polls mean the visit is over without its "leave".
constexpr double HUB_PRESENCE_SECONDS = 35;
// History for a caller joining with cursor 0 (or one the hub never gave out): the game's line buffer.
constexpr int HUB_BACKLOG_LINES = 16;
// Lines per chat reply, so a long backlog cannot outgrow the game's 32 KiB reply buffer.
constexpr int HUB_LINES_PER_REPLY = 50;
// Entries per leaderboard reply, well inside HOLLOX-SYNC's 64 KiB reply buffer.
constexpr int HUB_LEADERBOARD_LIMIT = 50;

// Chat lines are kept per game up to the newest settings.chat_keep. Pruning runs at one new line in
// HUB_CHAT_PRUNE_SLACK (by its id), since each run walks every game's keep; a game holds at most
// that many lines above its keep. Dropping old lines spoils no cursor: ids are never given out
// again, so a client whose cursor lies before the kept lines gets the kept ones after it.
constexpr int HUB_CHAT_PRUNE_SLACK = 100;
// Whether storing the line with this id calls for a pruning under the keep.
bool hub_chat_prune_due(int64_t id, unsigned keep);
// The pruning, in SQL both stores take: $1 is the keep.
extern const char hub_chat_prune_sql[];

// Opens the store a "db" setting names, made when missing if create says so; null with a reason in
// error when it cannot.
HubStore *hub_store_open(const std::string &db, bool create, std::string *error);
HubStore *hub_store_open(const std::string &db, bool create, const HubStoreSettings &settings, std::string *error);
void hub_store_close(HubStore *store);
// The "db" setting as it may be logged: a PostgreSQL setting holds a password and other options, so
// only its host, port and database are shown.
std::string hub_store_display(const std::string &db);

extern const HubStoreOps hub_sqlite_store;
extern const HubStoreOps hub_postgresql_store;
