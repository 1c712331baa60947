// The shared store: one PostgreSQL database that several hub processes, on several machines, serve
// together. Same tables and answers as the SQLite store. What must stay true across processes is
// left to the database: an event is stored once through the unique event_id (ON CONFLICT, never a
// read before the write), chat lines take their ids under one transaction lock, so ids are handed
// out in commit order and a reader's cursor never skips a line committed late, and the per-BBS rate
// buckets live in a table, so a BBS's allowance holds for all the processes together.
//
// Each process keeps a small pool of connections, each serving one call at a time, so a process
// waits on several round trips at once rather than one. A call that finds its connection broken
// (the server restarted or was away) connects again and tries once more; while the server cannot be
// reached, calls answer HUB_STORE_UNAVAILABLE and the hub answers 503.
//
// Score events go through a group commit (hub_event_queue): the events queued while one batch is
// being stored go to the database together, in one statement on one pooled connection, so a busy
// hub pays one round trip and one commit per batch rather than per event.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hub_event_queue.h"
#include "hub_store.h"

static const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS bbs ("
    " name TEXT PRIMARY KEY, secret TEXT NOT NULL, game TEXT NOT NULL,"
    " enrolled INTEGER NOT NULL, disabled INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS events ("
    " id BIGSERIAL PRIMARY KEY, event_id TEXT NOT NULL UNIQUE,"
    " game TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL, mode TEXT NOT NULL,"
    " score BIGINT NOT NULL, timestamp BIGINT NOT NULL, body TEXT NOT NULL);"
    // The boards are read from best: an index of every event for them would only slow each insert.
    "DROP INDEX IF EXISTS events_board;"
    "CREATE TABLE IF NOT EXISTS presence ("
    " session TEXT PRIMARY KEY, game TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL,"
    " caller TEXT NOT NULL, location TEXT NOT NULL, seq BIGINT NOT NULL, seen DOUBLE PRECISION NOT NULL);"
    "CREATE TABLE IF NOT EXISTS messages ("
    " id BIGSERIAL PRIMARY KEY, game TEXT NOT NULL, bbs TEXT NOT NULL, event TEXT NOT NULL,"
    " session TEXT NOT NULL, player TEXT NOT NULL, caller TEXT NOT NULL, text TEXT NOT NULL,"
    " line TEXT NOT NULL, UNIQUE (bbs, event));"
    "CREATE INDEX IF NOT EXISTS messages_game ON messages (game, id);"
    "CREATE TABLE IF NOT EXISTS rate_buckets ("
    " bbs TEXT PRIMARY KEY, tokens DOUBLE PRECISION NOT NULL, last DOUBLE PRECISION NOT NULL,"
    " granted DOUBLE PRECISION NOT NULL);";

// Each player's best score per board and the id of the event that first reached it, kept with every
// event so that a board is read from its top rows rather than computed from all events.
static const char kBestSchema[] =
    "CREATE TABLE best ("
    " game TEXT NOT NULL, mode TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL,"
    " score BIGINT NOT NULL, event BIGINT NOT NULL, PRIMARY KEY (game, mode, bbs, player));"
    "CREATE INDEX best_board ON best (game, mode, score DESC, event);";
// The best rows of the events already stored (a store made before the table, or an import).
static const char kBestFill[] =
    "INSERT INTO best (game, mode, bbs, player, score, event)"
    " SELECT DISTINCT ON (game, mode, bbs, player) game, mode, bbs, player, score, id FROM events"
    " ORDER BY game, mode, bbs, player, score DESC, id";

// Transaction-scoped advisory lock keys: one for making the tables (two hubs starting at once),
// one that orders chat lines.
static const char kSchemaLock[] = "SELECT pg_advisory_xact_lock(7361001)";
static const char kMessageLock[] = "SELECT pg_advisory_xact_lock(7361002)";

/* One connection of the pool and the statements prepared on it: the hub's SQL is all literals, so a
   statement's address names it, and each is parsed and planned once per connection. */
struct PgLink {
  PGconn *conn = nullptr;
  std::unordered_set<const char *> prepared;
};

struct PgStore {
  HubStore base;
  std::string conninfo;
  std::mutex lock;
  std::condition_variable returned;
  std::vector<PgLink *> idle;  // connections waiting for a call
  size_t made = 0;             // connections made, idle or serving a call
  HubEventQueue events;        // score events waiting for their group commit
};

static PgStore *of(HubStore *store) { return (PgStore *)store; }

/* One query parameter, always sent as text; PostgreSQL casts it to the column's type. */
struct PgArg {
  std::string text;
  PgArg(const std::string &s) : text(s) {}
  PgArg(int64_t n) : text(std::to_string(n)) {}
  PgArg(double r) : text(std::to_string(r)) {}
};

/* A query's result; cleared when it goes out of scope. */
struct PgResult {
  PGresult *res = nullptr;
  PgResult(PgLink *link, const char *sql, std::initializer_list<PgArg> args) {
    const char *values[16] = {};
    int count = 0;
    for (const PgArg &arg : args) {
      if (count == 16) return;
      values[count++] = arg.text.c_str();
    }
    std::string name = std::to_string((uintptr_t)sql);
    if (!link->prepared.count(sql)) {
      PGresult *made = PQprepare(link->conn, name.c_str(), sql, 0, nullptr);
      bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
      PQclear(made);
      if (!ok) return;
      link->prepared.insert(sql);
    }
    res = PQexecPrepared(link->conn, name.c_str(), count, values, nullptr, nullptr, 0);
  }
  ~PgResult() { PQclear(res); }
  PgResult(const PgResult &) = delete;
  PgResult &operator=(const PgResult &) = delete;
  bool ok() const {
    ExecStatusType status = PQresultStatus(res);
    return res && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
  }
  int rows() const { return PQntuples(res); }
  std::string text(int row, int column) const {
    return std::string(PQgetvalue(res, row, column), (size_t)PQgetlength(res, row, column));
  }
  int64_t number(int row, int column) const { return std::strtoll(PQgetvalue(res, row, column), nullptr, 10); }
  // Rows an INSERT or UPDATE touched.
  int64_t changed() const { return std::strtoll(PQcmdTuples(res), nullptr, 10); }
};

static int run(PgLink *conn, const char *sql, std::initializer_list<PgArg> args = {}) {
  PgResult r(conn, sql, args);
  return r.ok();
}

/* Several statements without parameters (the schema); the extended protocol takes one at a time. */
static int run_script(PgLink *link, const char *sql) {
  PGresult *res = PQexec(link->conn, sql);
  int ok = PQresultStatus(res) == PGRES_COMMAND_OK;
  PQclear(res);
  return ok;
}

/* libpq's message for the last failure, as one line. */
static std::string last_error(PGconn *conn) {
  std::string text = conn ? PQerrorMessage(conn) : "out of memory";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char &c : text)
    if (c == '\n') c = ' ';
  return text;
}

/* A connection; null when the server cannot be reached. connect_timeout comes first so that one in
   the setting wins over it, and a hub never hangs on an unreachable host. */
static PGconn *connect(const std::string &conninfo, std::string *error = nullptr) {
  const char *keys[] = {"connect_timeout", "dbname", nullptr};
  const char *values[] = {"5", conninfo.c_str(), nullptr};
  PGconn *conn = PQconnectdbParams(keys, values, 1);
  if (conn && PQstatus(conn) == CONNECTION_OK) {
    // The server's notices ("relation exists, skipping") would break the log's one-line format.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return conn;
  }
  // libpq names the host and port it tried, never the password.
  if (error) *error = last_error(conn);
  PQfinish(conn);
  return nullptr;
}

/* Whether libpq can read the setting. Its own message quotes the part it could not read, which may
   be the password, so it is never passed on. */
static bool valid_uri(const std::string &conninfo) {
  char *message = nullptr;
  PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &message);
  PQfreemem(message);
  if (!options) return false;
  PQconninfoFree(options);
  return true;
}

static int broken(const PgLink *link) { return !link->conn || PQstatus(link->conn) != CONNECTION_OK; }

/* One pooled connection for one call: an idle one, or a new one while the pool is below its size,
   else a wait for one to come back. A broken connection is dropped on its return, so the next call
   in its place connects afresh. */
struct PgLease {
  PgStore *store;
  PgLink *link = nullptr;
  explicit PgLease(PgStore *s) : store(s) {
    std::unique_lock<std::mutex> hold(s->lock);
    size_t size = s->base.settings.connections ? s->base.settings.connections : 1;
    s->returned.wait(hold, [&] { return !s->idle.empty() || s->made < size; });
    if (!s->idle.empty()) {
      link = s->idle.back();
      s->idle.pop_back();
    } else {
      s->made++;
    }
  }
  ~PgLease() {
    std::lock_guard<std::mutex> hold(store->lock);
    if (link && !broken(link)) {
      store->idle.push_back(link);
    } else {
      drop(link);
      store->made--;
    }
    store->returned.notify_one();
  }
  PgLease(const PgLease &) = delete;
  PgLease &operator=(const PgLease &) = delete;
  static void drop(PgLink *link) {
    if (link) PQfinish(link->conn);
    delete link;
  }
  /* The connection, made again when it is missing or the last call found it broken; null when the
     server cannot be reached. */
  PgLink *live() {
    if (link && !broken(link)) return link;
    drop(link);
    link = nullptr;
    PGconn *conn = connect(store->conninfo);
    if (conn) link = new (std::nothrow) PgLink{conn, {}};
    if (!link) PQfinish(conn);
    return link;
  }
};

/* work(conn) on a pooled connection; it returns a HubStoreResult. A broken connection is made again
   and the work tried once more: every write here is one the tables make safe to repeat. */
template <typename Work>
static int on_connection(HubStore *store, Work work) {
  PgLease lease(of(store));
  for (int attempt = 0; attempt < 2; attempt++) {
    PgLink *conn = lease.live();
    if (!conn) return HUB_STORE_UNAVAILABLE;
    int result = work(conn);
    if (!broken(conn)) return result;
  }
  return HUB_STORE_UNAVAILABLE;
}

/* One transaction around work(conn), rolled back unless it comes back with something other than
   HUB_STORE_FAILED and the commit goes through. */
template <typename Work>
static int transact(HubStore *store, Work work) {
  return on_connection(store, [&](PgLink *conn) {
    if (!run(conn, "BEGIN")) return (int)HUB_STORE_FAILED;
    int result = work(conn);
    if (result == HUB_STORE_FAILED || !run(conn, "COMMIT")) {
      run(conn, "ROLLBACK");
      return (int)HUB_STORE_FAILED;
    }
    return result;
  });
}

static void pg_close(HubStore *store) {
  PgStore *s = of(store);
  // Every event handed over is stored (or fails) and called back before the pool goes.
  hub_event_queue_stop(&s->events);
  for (PgLink *link : s->idle) PgLease::drop(link);
  delete s;
}

/* Whether the tables are there, for an operator's command that must not make a store. */
static int tables_present(PgLink *conn) {
  PgResult r(conn, "SELECT to_regclass('bbs') IS NOT NULL AND to_regclass('messages') IS NOT NULL", {});
  return r.ok() && r.rows() == 1 && r.text(0, 0) == "t";
}

/* The best-score table, made and filled from the events when it is missing. */
static int make_best(PgLink *conn) {
  PgResult missing(conn, "SELECT to_regclass('best') IS NULL", {});
  if (!missing.ok() || missing.rows() != 1) return 0;
  return missing.text(0, 0) != "t" || (run_script(conn, kBestSchema) && run(conn, kBestFill));
}

/* The tables, made when missing; two hubs starting at once take turns. */
static int make_tables(PgLink *conn) {
  int made = run(conn, "BEGIN") && run(conn, kSchemaLock) && run_script(conn, kSchema) && make_best(conn) &&
             run(conn, "COMMIT");
  if (!made) run(conn, "ROLLBACK");
  return made;
}

static int pg_take_tokens(HubStore *store, const std::string &bbs, unsigned per_minute, unsigned want,
                          unsigned given_back, unsigned *granted);
static void store_batch(void *owner, const std::vector<HubPendingEvent *> &batch);

static HubStore *pg_open(const char *location, bool create, std::string *error) {
  // The URI form only, whose password hub_store_display can leave out of the log.
  if (std::string(location).compare(0, 2, "//") != 0) {
    *error = "the database must be given as postgresql://USER:PASSWORD@HOST:PORT/DATABASE";
    return nullptr;
  }
  if (!valid_uri(std::string("postgresql:") + location)) {
    *error = "the database setting is not a valid postgresql:// URI";
    return nullptr;
  }
  PgStore *s = new (std::nothrow) PgStore{};
  if (!s) return nullptr;
  s->base.ops = &hub_postgresql_store;
  s->conninfo = std::string("postgresql:") + location;
  s->base.take_tokens = pg_take_tokens;
  std::string reason;
  PGconn *conn = connect(s->conninfo, &reason);
  PgLink *first = conn ? new (std::nothrow) PgLink{conn, {}} : nullptr;
  if (!first) {
    PQfinish(conn);
    *error = "cannot reach the database: " + (conn ? std::string("out of memory") : reason);
    pg_close(&s->base);
    return nullptr;
  }
  // The first connection of the pool.
  s->idle.push_back(first);
  s->made = 1;
  // A store made before a table that is worked out from the others (best) gets it at once, even for
  // an operator's command that makes no new store.
  bool wanted = create || tables_present(first);
  if (!wanted || !make_tables(first)) {
    *error = wanted ? "cannot prepare the database: " + last_error(conn) : std::string("the database holds no hub tables");
    pg_close(&s->base);
    return nullptr;
  }
  hub_event_queue_start(&s->events, store_batch, &s->base);
  return &s->base;
}

static int pg_enroll(HubStore *store, const std::string &bbs, const std::string &secret, const std::string &game,
                     bool enrolled) {
  return on_connection(store, [&](PgLink *conn) {
    PgResult r(conn, "INSERT INTO bbs (name, secret, game, enrolled) VALUES ($1,$2,$3,$4) ON CONFLICT (name) DO NOTHING",
               {bbs, secret, game, (int64_t)enrolled});
    if (!r.ok()) return HUB_STORE_FAILED;
    return r.changed() == 1 ? HUB_STORE_DONE : HUB_STORE_EXISTS;
  });
}

static int pg_secret(HubStore *store, const std::string &bbs, std::string *secret) {
  return on_connection(store, [&](PgLink *conn) {
    PgResult r(conn, "SELECT secret FROM bbs WHERE name=$1 AND disabled=0", {bbs});
    if (!r.ok()) return HUB_STORE_FAILED;
    if (r.rows() == 0) return HUB_STORE_MISSING;
    *secret = r.text(0, 0);
    return HUB_STORE_DONE;
  });
}

/* A PostgreSQL array literal of texts, each element quoted: {"a","b\"c"}. A NUL ends an element,
   as it ends a parameter sent on its own. */
static void append_element(std::string *array, const std::string &text) {
  array->push_back(array->empty() ? '{' : ',');
  array->push_back('"');
  for (char c : text) {
    if (c == '\0') break;
    if (c == '"' || c == '\\') array->push_back('\\');
    array->push_back(c);
  }
  array->push_back('"');
}

/* The batch's columns as array literals, one per column of events, each event once. */
struct BatchColumns {
  std::string column[8];
  explicit BatchColumns(const std::vector<const HubPendingEvent *> &events) {
    for (const HubPendingEvent *p : events) {
      const HubScoreEvent &e = *p->event;
      const std::string fields[8] = {e.event_id, e.game, e.bbs, e.player, e.mode,
                                     std::to_string(e.score), std::to_string(e.timestamp), *p->body};
      for (int i = 0; i < 8; i++) append_element(&column[i], fields[i]);
    }
    for (std::string &c : column) c += c.empty() ? "{}" : "}";
  }
};

/* The events and, for each player whose best on a board one of them is (or reaches with an earlier
   id), their best row: one statement, so one round trip and one commit for the whole batch. The
   events go in by event_id and the best rows by their key, so that batches committing at once on
   several processes take the row locks of each table in the same order.
   The event_ids of the events that were new come back. */
static const char kAddEvents[] =
    "WITH input AS (SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[],"
    "   $6::bigint[], $7::bigint[], $8::text[]) AS i(event_id, game, bbs, player, mode, score, timestamp, body)),"
    " added AS (INSERT INTO events (event_id, game, bbs, player, mode, score, timestamp, body)"
    "  SELECT event_id, game, bbs, player, mode, score, timestamp, body FROM input ORDER BY event_id"
    "  ON CONFLICT (event_id) DO NOTHING RETURNING id, event_id, game, mode, bbs, player, score),"
    " kept AS (INSERT INTO best (game, mode, bbs, player, score, event)"
    "  SELECT DISTINCT ON (game, mode, bbs, player) game, mode, bbs, player, score, id FROM added"
    "  ORDER BY game, mode, bbs, player, score DESC, id"
    "  ON CONFLICT (game, mode, bbs, player) DO UPDATE SET score=excluded.score, event=excluded.event"
    "  WHERE excluded.score > best.score OR (excluded.score = best.score AND excluded.event < best.event))"
    " SELECT event_id FROM added";

/* Stores one batch of score events (hub_event_queue): each is DONE when new, EXISTS when stored
   before or an earlier event of the batch has its event_id; FAILED or UNAVAILABLE for all when the
   statement fails, which then keeps nothing. */
static void store_batch(void *owner, const std::vector<HubPendingEvent *> &batch) {
  std::vector<const HubPendingEvent *> unique;
  std::unordered_map<std::string, const HubPendingEvent *> first;
  for (const HubPendingEvent *p : batch)
    if (first.emplace(p->event->event_id, p).second) unique.push_back(p);
  BatchColumns arrays(unique);
  std::unordered_set<std::string> added;
  int result = on_connection((HubStore *)owner, [&](PgLink *conn) {
    std::string *c = arrays.column;
    PgResult r(conn, kAddEvents, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
    if (!r.ok()) return HUB_STORE_FAILED;
    added.clear();
    for (int i = 0; i < r.rows(); i++) added.insert(r.text(i, 0));
    return HUB_STORE_DONE;
  });
  for (HubPendingEvent *p : batch) {
    bool fresh = first[p->event->event_id] == p && added.count(p->event->event_id);
    p->result = result != HUB_STORE_DONE ? result : fresh ? HUB_STORE_DONE : HUB_STORE_EXISTS;
  }
}

/* The event's result after its group commit. */
static int pg_add_event(HubStore *store, const HubScoreEvent &e, const std::string &body) {
  return hub_event_queue_add(&of(store)->events, e, body);
}

/* The hub checks a score post on a request worker (round_trips) and hands the event over here, so
   that no worker waits for the commit: a batch can then hold every post in flight, not only as many
   as there are workers. */
static void pg_add_event_async(HubStore *store, const HubScoreEvent &e, const std::string &body,
                               void (*done)(void *token, int result), void *token) {
  hub_event_queue_add_async(&of(store)->events, e, body, done, token);
}

/* Each player's best score, highest first; on a tie the score reached first ranks higher. */
static int pg_leaderboard(HubStore *store, const std::string &game, const std::string &mode, std::vector<HubRank> *out) {
  return on_connection(store, [&](PgLink *conn) {
    PgResult r(conn,
               "SELECT bbs, player, score FROM best WHERE game=$1 AND mode=$2 ORDER BY score DESC, event LIMIT $3",
               {game, mode, (int64_t)HUB_LEADERBOARD_LIMIT});
    if (!r.ok()) return HUB_STORE_FAILED;
    out->clear();
    for (int i = 0; i < r.rows(); i++) out->push_back({r.text(i, 0), r.text(i, 1), r.number(i, 2)});
    return HUB_STORE_DONE;
  });
}

// The bucket's tokens now: the ones it held ($2 at most), those given back and the refill since.
#define HUB_REFILLED "LEAST($2, b.tokens + $4 + GREATEST(0, excluded.last - b.last) * $2 / 60.0)"

/* The tokens given back, then up to want taken, from the BBS's bucket, on the database's clock so
   that hubs on several machines agree: the bucket holds up to a minute's worth and refills evenly.
   One statement, taken atomically under the bucket row's lock. */
static int pg_take_tokens(HubStore *store, const std::string &bbs, unsigned per_minute, unsigned want,
                          unsigned given_back, unsigned *granted) {
  return on_connection(store, [&](PgLink *conn) {
    PgResult r(conn,
               "WITH now AS (SELECT extract(epoch FROM clock_timestamp()) AS t)"
               " INSERT INTO rate_buckets AS b (bbs, tokens, last, granted)"
               " SELECT $1, $2::float8 - LEAST($3::float8, $2::float8), t, LEAST($3::float8, $2::float8) FROM now"
               " ON CONFLICT (bbs) DO UPDATE SET granted = LEAST($3, floor(" HUB_REFILLED ")),"
               "  tokens = " HUB_REFILLED " - LEAST($3, floor(" HUB_REFILLED ")), last = GREATEST(b.last, excluded.last)"
               " RETURNING granted::bigint",
               {bbs, (int64_t)per_minute, (int64_t)want, (int64_t)given_back});
    if (!r.ok() || r.rows() != 1) return HUB_STORE_FAILED;
    *granted = (unsigned)r.number(0, 0);
    return HUB_STORE_DONE;
  });
}

static int update_presence(PgLink *conn, const HubChatRequest &r, double now) {
  // Sessions that ended without a "leave" would otherwise stay in the table for good.
  if (!run(conn, "DELETE FROM presence WHERE seen<$1", {now - HUB_PRESENCE_SECONDS})) return 0;
  if (r.op == "leave") return run(conn, "DELETE FROM presence WHERE session=$1", {r.session});
  return run(conn,
             "INSERT INTO presence VALUES ($1,$2,$3,$4,$5,$6,$7,$8) ON CONFLICT (session) DO UPDATE SET"
             " game=excluded.game, bbs=excluded.bbs, player=excluded.player, caller=excluded.caller,"
             " location=excluded.location, seq=excluded.seq, seen=excluded.seen",
             {r.session, r.game, r.bbs, r.player, r.caller, r.location, r.seq, now});
}

static int count_presence(PgLink *conn, const std::string &game, double now, HubChatAnswer *a) {
  PgResult r(conn,
             "SELECT COUNT(*), COUNT(DISTINCT bbs), COUNT(*) FILTER (WHERE location='chat') FROM presence"
             " WHERE game=$1 AND seen>=$2",
             {game, now - HUB_PRESENCE_SECONDS});
  if (!r.ok() || r.rows() != 1) return 0;
  a->players = r.number(0, 0), a->bbses = r.number(0, 1), a->chatting = r.number(0, 2);
  return 1;
}

/* The lines after the cursor, or the recent history for a new caller or a cursor from before the
   hub's state was reset; the answer's cursor is the position after the last line sent. */
static int collect_lines(PgLink *conn, const std::string &game, int64_t cursor, HubChatAnswer *a) {
  PgResult last_q(conn, "SELECT COALESCE(MAX(id), 0) FROM messages WHERE game=$1", {game});
  if (!last_q.ok() || last_q.rows() != 1) return 0;
  int64_t last = last_q.number(0, 0);
  bool known = cursor > 0 && cursor <= last;
  PgResult r(conn,
             known ? "SELECT id, line FROM messages WHERE game=$1 AND id>$2 ORDER BY id LIMIT $3"
                   : "SELECT id, line FROM (SELECT id, line FROM messages WHERE game=$1 AND id>$2"
                     " ORDER BY id DESC LIMIT $3) AS recent ORDER BY id",
             {game, known ? cursor : (int64_t)0, (int64_t)(known ? HUB_LINES_PER_REPLY : HUB_BACKLOG_LINES)});
  if (!r.ok()) return 0;
  a->cursor = known ? cursor : last;
  a->lines.clear();
  for (int i = 0; i < r.rows(); i++) {
    a->cursor = r.number(i, 0);
    a->lines.push_back(r.text(i, 1));
  }
  return 1;
}

/* The message, once (a repeat of its bbs and event is dropped), and the pruning its id calls for. */
static int add_message(PgLink *conn, const HubChatRequest &r, const std::string &line, unsigned keep) {
  if (!run(conn, kMessageLock)) return 0;
  PgResult added(conn,
                 "INSERT INTO messages (game, bbs, event, session, player, caller, text, line)"
                 " VALUES ($1,$2,$3,$4,$5,$6,$7,$8) ON CONFLICT (bbs, event) DO NOTHING RETURNING id",
                 {r.game, r.bbs, r.event, r.session, r.player, r.caller, r.text, line});
  if (!added.ok()) return 0;
  return added.rows() == 0 || !hub_chat_prune_due(added.number(0, 0), keep) ||
         run(conn, hub_chat_prune_sql, {(int64_t)keep});
}

static int pg_chat_exchange(HubStore *store, const HubChatRequest &r, const std::string &line, double now,
                            HubChatAnswer *a) {
  unsigned keep = store->settings.chat_keep;
  return transact(store, [&](PgLink *conn) {
    if (!update_presence(conn, r, now)) return HUB_STORE_FAILED;
    if (r.op == "message" && !add_message(conn, r, line, keep)) return HUB_STORE_FAILED;
    return count_presence(conn, r.game, now, a) && collect_lines(conn, r.game, r.cursor, a) ? HUB_STORE_DONE
                                                                                            : HUB_STORE_FAILED;
  });
}

static int pg_healthy(HubStore *store) {
  return on_connection(store, [](PgLink *conn) { return run(conn, "SELECT COUNT(*) FROM bbs") ? HUB_STORE_DONE : HUB_STORE_FAILED; }) ==
         HUB_STORE_DONE;
}

static int pg_list_bbs(HubStore *store, std::vector<HubBbsInfo> *out) {
  return transact(store, [&](PgLink *conn) {
    PgResult r(conn,
               "SELECT name, game, enrolled, disabled, (SELECT COUNT(*) FROM events WHERE events.bbs=bbs.name)"
               " FROM bbs ORDER BY name COLLATE \"C\"",
               {});
    if (!r.ok()) return HUB_STORE_FAILED;
    out->clear();
    for (int i = 0; i < r.rows(); i++)
      out->push_back({r.text(i, 0), r.text(i, 1), r.number(i, 2) != 0, r.number(i, 3) != 0, r.number(i, 4)});
    return HUB_STORE_DONE;
  });
}

/* One UPDATE of the named BBS's row; HUB_STORE_MISSING when there is no such BBS. */
static int update_bbs(HubStore *store, const char *sql, const PgArg &value, const std::string &bbs) {
  return transact(store, [&](PgLink *conn) {
    PgResult r(conn, sql, {value, bbs});
    if (!r.ok()) return HUB_STORE_FAILED;
    return r.changed() == 1 ? HUB_STORE_DONE : HUB_STORE_MISSING;
  });
}

static int pg_set_disabled(HubStore *store, const std::string &bbs, bool disabled) {
  return update_bbs(store, "UPDATE bbs SET disabled=$1 WHERE name=$2", (int64_t)disabled, bbs);
}

static int pg_set_secret(HubStore *store, const std::string &bbs, const std::string &secret) {
  return update_bbs(store, "UPDATE bbs SET secret=$1 WHERE name=$2", secret, bbs);
}

static int pg_chat_lines(HubStore *store, const std::string &game, std::vector<std::string> *out) {
  return transact(store, [&](PgLink *conn) {
    PgResult r(conn, "SELECT line FROM messages WHERE game=$1 ORDER BY id", {game});
    if (!r.ok()) return HUB_STORE_FAILED;
    out->clear();
    for (int i = 0; i < r.rows(); i++) out->push_back(r.text(i, 0));
    return HUB_STORE_DONE;
  });
}

static int pg_copy_out(HubStore *store, HubStoreCopy *out) {
  return transact(store, [&](PgLink *conn) {
    PgResult b(conn, "SELECT name, secret, game, enrolled, disabled FROM bbs ORDER BY name COLLATE \"C\"", {});
    PgResult e(conn, "SELECT id, event_id, game, bbs, player, mode, score, timestamp, body FROM events ORDER BY id", {});
    PgResult m(conn, "SELECT id, game, bbs, event, session, player, caller, text, line FROM messages ORDER BY id", {});
    if (!b.ok() || !e.ok() || !m.ok()) return HUB_STORE_FAILED;
    *out = HubStoreCopy{};
    for (int i = 0; i < b.rows(); i++)
      out->bbses.push_back({b.text(i, 0), b.text(i, 1), b.text(i, 2), b.number(i, 3) != 0, b.number(i, 4) != 0});
    for (int i = 0; i < e.rows(); i++)
      out->events.push_back({e.number(i, 0),
                             {e.text(i, 1), e.text(i, 2), e.text(i, 3), e.text(i, 4), e.text(i, 5), e.number(i, 6), e.number(i, 7)},
                             e.text(i, 8)});
    for (int i = 0; i < m.rows(); i++)
      out->messages.push_back({m.number(i, 0), m.text(i, 1), m.text(i, 2), m.text(i, 3), m.text(i, 4), m.text(i, 5),
                               m.text(i, 6), m.text(i, 7), m.text(i, 8)});
    return HUB_STORE_DONE;
  });
}

static int copy_rows_in(PgLink *conn, const HubStoreCopy &in) {
  for (const HubStoredBbs &b : in.bbses)
    if (!run(conn, "INSERT INTO bbs (name, secret, game, enrolled, disabled) VALUES ($1,$2,$3,$4,$5)",
             {b.name, b.secret, b.game, (int64_t)b.enrolled, (int64_t)b.disabled}))
      return 0;
  for (const HubStoredEvent &r : in.events) {
    const HubScoreEvent &e = r.event;
    if (!run(conn,
             "INSERT INTO events (id, event_id, game, bbs, player, mode, score, timestamp, body)"
             " VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9)",
             {r.id, e.event_id, e.game, e.bbs, e.player, e.mode, e.score, e.timestamp, r.body}))
      return 0;
  }
  for (const HubStoredMessage &m : in.messages)
    if (!run(conn,
             "INSERT INTO messages (id, game, bbs, event, session, player, caller, text, line)"
             " VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9)",
             {m.id, m.game, m.bbs, m.event, m.session, m.player, m.caller, m.text, m.line}))
      return 0;
  // The ids were given; the next ones the hubs take must come after them.
  return run(conn, kBestFill) &&
         run(conn, "SELECT setval(pg_get_serial_sequence('events', 'id'), COALESCE(MAX(id), 0) + 1, false) FROM events") &&
         run(conn, "SELECT setval(pg_get_serial_sequence('messages', 'id'), COALESCE(MAX(id), 0) + 1, false) FROM messages");
}

static int pg_copy_in(HubStore *store, const HubStoreCopy &in) {
  return transact(store, [&](PgLink *conn) {
    // Hubs serving meanwhile wait rather than write between the check and the copy.
    if (!run(conn, "LOCK TABLE bbs, events, best, messages IN EXCLUSIVE MODE")) return HUB_STORE_FAILED;
    PgResult used(conn, "SELECT EXISTS (SELECT 1 FROM bbs) OR EXISTS (SELECT 1 FROM events) OR EXISTS (SELECT 1 FROM messages)", {});
    if (!used.ok() || used.rows() != 1) return HUB_STORE_FAILED;
    if (used.text(0, 0) == "t") return HUB_STORE_EXISTS;
    return copy_rows_in(conn, in) ? HUB_STORE_DONE : HUB_STORE_FAILED;
  });
}

const HubStoreOps hub_postgresql_store = {
    "postgresql",    pg_open,         pg_close,        pg_enroll,       pg_secret,       pg_add_event, pg_leaderboard,
    pg_chat_exchange, pg_healthy,     pg_list_bbs,     pg_set_disabled, pg_set_secret,   pg_chat_lines,
    pg_copy_out,     pg_copy_in,      pg_add_event_async, true,
};
