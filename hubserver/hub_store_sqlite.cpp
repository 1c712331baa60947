// The embedded store: one SQLite file in WAL mode. One connection under one lock writes for all
// request threads, each call one transaction, so a failure leaves nothing half-written; a second
// one reads (secrets, boards, health), so that a request never waits for a commit to look up its
// BBS's secret, and a board read never holds up a write.
//
// The tables keep the layout of the test hub's database (tools/testhub/store.py), so the tests can
// look at what a run stored in either hub the same way.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "hub_event_queue.h"
#include "hub_store.h"

static const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS bbs ("
    " name TEXT PRIMARY KEY, secret TEXT NOT NULL, game TEXT NOT NULL,"
    " enrolled INTEGER NOT NULL,"  // 1 through /v1/enroll/auto, 0 entered by an operator or a test
    " disabled INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS events ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT NOT NULL UNIQUE,"
    " game TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL, mode TEXT NOT NULL,"
    " score INTEGER NOT NULL, timestamp INTEGER NOT NULL, body TEXT NOT NULL);"
    // Each player's best score on each board and the event that first reached it (events.id), kept
    // in the transaction that stores each event: a board is one read of an index's top rows.
    "CREATE TABLE IF NOT EXISTS best ("
    " game TEXT NOT NULL, mode TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL,"
    " score INTEGER NOT NULL, first INTEGER NOT NULL, PRIMARY KEY (game, mode, bbs, player)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS best_board ON best (game, mode, score DESC, first);"
    "CREATE TABLE IF NOT EXISTS presence ("
    " session TEXT PRIMARY KEY, game TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL,"
    " caller TEXT NOT NULL, location TEXT NOT NULL, seq INTEGER NOT NULL, seen REAL NOT NULL);"
    "CREATE TABLE IF NOT EXISTS messages ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, game TEXT NOT NULL, bbs TEXT NOT NULL, event TEXT NOT NULL,"
    " session TEXT NOT NULL, player TEXT NOT NULL, caller TEXT NOT NULL, text TEXT NOT NULL,"
    " line TEXT NOT NULL, UNIQUE (bbs, event));";

/* One connection and its compiled statements, used under its lock. */
struct Connection {
  sqlite3 *db = nullptr;
  std::mutex lock;
  // Each statement is compiled once and reused: parsing the SQL cost more than running it.
  std::unordered_map<const char *, sqlite3_stmt *> statements;
};

struct SqliteStore {
  HubStore base;
  Connection writer;
  Connection reader;
  // Score events queued for the next group commit (sqlite_add_event).
  HubEventQueue events;
  // Copies the write-ahead log back into the database file on a connection of its own, so that
  // its writes and syncs never hold up a request.
  sqlite3 *checkpoint_db = nullptr;
  std::thread checkpointer;
  std::mutex checkpoint_lock;
  std::condition_variable checkpoint_wake;
  bool closing = false;
};

/* The compiled statement of sql (a literal, so its address names it), made at its first use. */
static sqlite3_stmt *compiled(Connection *connection, const char *sql) {
  sqlite3_stmt *&stmt = connection->statements[sql];
  if (!stmt && sqlite3_prepare_v3(connection->db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  return stmt;
}

/* One bound parameter: text, a whole number or a real. */
struct SqlArg {
  const std::string *text = nullptr;
  int64_t number = 0;
  double real = 0;
  int kind;
  SqlArg(const std::string &s) : text(&s), kind(SQLITE_TEXT) {}
  SqlArg(int64_t n) : number(n), kind(SQLITE_INTEGER) {}
  SqlArg(double r) : real(r), kind(SQLITE_FLOAT) {}
};

/* A compiled statement with its parameters bound; when it goes out of scope a kept one is reset for
   its next use, a one-off one finalised. */
struct Statement {
  sqlite3_stmt *stmt = nullptr;
  bool ok = false;
  bool one_off = false;
  // The request paths: compiled once per connection and kept.
  Statement(Connection *connection, const char *sql, std::initializer_list<SqlArg> args) {
    stmt = compiled(connection, sql);
    bind(args);
  }
  // Rare calls (an operator's whole-store copies) on the bare connection: compiled for this use only.
  Statement(sqlite3 *db, const char *sql, std::initializer_list<SqlArg> args) : one_off(true) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) bind(args);
  }
  void bind(std::initializer_list<SqlArg> args) {
    if (!stmt) return;
    int index = 1;
    for (const SqlArg &arg : args) {
      int rc = arg.kind == SQLITE_TEXT      ? sqlite3_bind_text(stmt, index, arg.text->data(), (int)arg.text->size(), SQLITE_TRANSIENT)
               : arg.kind == SQLITE_INTEGER ? sqlite3_bind_int64(stmt, index, arg.number)
                                            : sqlite3_bind_double(stmt, index, arg.real);
      if (rc != SQLITE_OK) return;
      index++;
    }
    ok = true;
  }
  ~Statement() {
    if (one_off) {
      sqlite3_finalize(stmt);
      return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  /* SQLITE_ROW, SQLITE_DONE, or an error. */
  int step() { return ok ? sqlite3_step(stmt) : SQLITE_ERROR; }
  std::string text(int column) {
    const unsigned char *p = sqlite3_column_text(stmt, column);
    return p ? std::string((const char *)p, (size_t)sqlite3_column_bytes(stmt, column)) : std::string();
  }
  int64_t number(int column) { return sqlite3_column_int64(stmt, column); }
};

/* A statement that returns no rows, kept (through a Connection) or one-off (on the bare sqlite3);
   1 when it ran to the end. */
template <typename Handle>
static int run(Handle handle, const char *sql, std::initializer_list<SqlArg> args = {}) {
  Statement s(handle, sql, args);
  return s.step() == SQLITE_DONE;
}

static SqliteStore *of(HubStore *store) { return (SqliteStore *)store; }

/* Holds the writing connection's lock and one write transaction; rolled back unless committed. */
struct Transaction {
  std::lock_guard<std::mutex> hold;
  Connection *conn;
  sqlite3 *db;
  bool open;
  explicit Transaction(SqliteStore *s)
      : hold(s->writer.lock), conn(&s->writer), db(s->writer.db), open(run(conn, "BEGIN IMMEDIATE")) {}
  int commit() {
    if (!open) return 0;
    open = false;
    return run(conn, "COMMIT");
  }
  ~Transaction() {
    if (open) run(conn, "ROLLBACK");
  }
};

enum { CHECKPOINT_EVERY_MS = 100, SAFETY_CHECKPOINT_PAGES = 10000, RESTART_PAGES = 1024 };

/* Copies the log back without holding up the commits. Under a steady stream of them a passive
   checkpoint never catches up with the last commit, so the log could never start again from its
   beginning and would grow until the request connection's safety net copied it back inside a
   commit: once it is past RESTART_PAGES, the few frames the passive one left are copied with the
   commits held back for that moment, and the next commit starts the log afresh. */
static void checkpoint_loop(SqliteStore *s) {
  std::unique_lock<std::mutex> hold(s->checkpoint_lock);
  while (!s->closing) {
    s->checkpoint_wake.wait_for(hold, std::chrono::milliseconds(CHECKPOINT_EVERY_MS));
    hold.unlock();
    int frames = 0;
    sqlite3_wal_checkpoint_v2(s->checkpoint_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr);
    if (frames >= RESTART_PAGES)
      sqlite3_wal_checkpoint_v2(s->checkpoint_db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    hold.lock();
  }
}

/* The background checkpoints; without them the request connection checkpoints itself as SQLite
   does by default, only later. */
static void start_checkpoints(SqliteStore *s, const char *location) {
  if (sqlite3_open_v2(location, &s->checkpoint_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(s->checkpoint_db);
    s->checkpoint_db = nullptr;
    return;
  }
  sqlite3_busy_timeout(s->checkpoint_db, 1000);
  // A connection that has read nothing yet does not know the file is in WAL mode, and its
  // checkpoints would do nothing at all: the log would grow until the request connection's own
  // safety-net checkpoint copied it back, in the middle of a commit.
  sqlite3_exec(s->checkpoint_db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  s->checkpointer = std::thread(checkpoint_loop, s);
  // A safety net: the request connection checkpoints only if the WAL grows this long anyway.
  sqlite3_wal_autocheckpoint(s->writer.db, SAFETY_CHECKPOINT_PAGES);
}

/* Raises a background thread's stop flag under its lock, wakes it and waits for it to end. */
static void stop_thread(std::thread *thread, std::mutex *lock, bool *stop, std::condition_variable *wake) {
  if (!thread->joinable()) return;
  {
    std::lock_guard<std::mutex> hold(*lock);
    *stop = true;
  }
  wake->notify_all();
  thread->join();
}

static void stop_checkpoints(SqliteStore *s) {
  if (!s->checkpointer.joinable()) return;
  stop_thread(&s->checkpointer, &s->checkpoint_lock, &s->closing, &s->checkpoint_wake);
  sqlite3_close(s->checkpoint_db);
}

/* The best table after the stored event id: its player's best score rises, or it is the first to
   reach that score (events copied in may come in any order). */
static int raise_best(Connection *conn, const HubScoreEvent &e, int64_t id) {
  return run(conn,
             "INSERT INTO best (game, mode, bbs, player, score, first) VALUES (?,?,?,?,?,?)"
             " ON CONFLICT (game, mode, bbs, player) DO UPDATE SET score=excluded.score, first=excluded.first"
             " WHERE excluded.score>best.score OR (excluded.score=best.score AND excluded.first<best.first)",
             {e.game, e.mode, e.bbs, e.player, e.score, id});
}

/* Stores one batch of score events in one transaction; each gets DONE (new), EXISTS (a repeat, also
   of an earlier event of the same batch) or, when anything fails, FAILED: then nothing is kept. */
static void store_batch(void *owner, const std::vector<HubPendingEvent *> &batch) {
  Transaction t(of((HubStore *)owner));
  if (!t.open) return;
  std::vector<int> results;
  for (HubPendingEvent *p : batch) {
    const HubScoreEvent &e = *p->event;
    if (!run(t.conn,
             "INSERT OR IGNORE INTO events (event_id, game, bbs, player, mode, score, timestamp, body)"
             " VALUES (?,?,?,?,?,?,?,?)",
             {e.event_id, e.game, e.bbs, e.player, e.mode, e.score, e.timestamp, *p->body}))
      return;
    bool fresh = sqlite3_changes(t.db) == 1;
    if (fresh && !raise_best(t.conn, e, sqlite3_last_insert_rowid(t.db))) return;
    results.push_back(fresh ? HUB_STORE_DONE : HUB_STORE_EXISTS);
  }
  if (!t.commit()) return;
  for (size_t i = 0; i < batch.size(); i++) batch[i]->result = results[i];
}

static void start_commits(SqliteStore *s) { hub_event_queue_start(&s->events, store_batch, &s->base); }

static void stop_commits(SqliteStore *s) { hub_event_queue_stop(&s->events); }

static int sqlite_add_event(HubStore *store, const HubScoreEvent &e, const std::string &body) {
  return hub_event_queue_add(&of(store)->events, e, body);
}

static void sqlite_add_event_async(HubStore *store, const HubScoreEvent &e, const std::string &body,
                                   void (*done)(void *token, int result), void *token) {
  hub_event_queue_add_async(&of(store)->events, e, body, done, token);
}

static void close_connection(Connection *connection) {
  for (auto &entry : connection->statements) sqlite3_finalize(entry.second);
  if (connection->db) sqlite3_close(connection->db);
}

static void sqlite_close(HubStore *store) {
  SqliteStore *s = of(store);
  stop_commits(s);
  stop_checkpoints(s);
  close_connection(&s->reader);
  close_connection(&s->writer);
  delete s;
}

/* The boards of a file stored before the best table existed, from its events: the best score of
   each player and the first event that reached it. */
static const char kFillBest[] =
    "INSERT INTO best (game, mode, bbs, player, score, first)"
    " SELECT game, mode, bbs, player, score, id FROM (SELECT game, mode, bbs, player, score, id, ROW_NUMBER()"
    "   OVER (PARTITION BY game, mode, bbs, player ORDER BY score DESC, id) AS place FROM events) WHERE place=1";
// The boards' index on the events from before the best table: nothing reads it now, and keeping it
// cost a page written at random for every event.
static const char kDropOldIndex[] = "DROP INDEX IF EXISTS events_board";

static bool has_table(sqlite3 *db, const char *name) {
  Statement q(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", {std::string(name)});
  return q.step() == SQLITE_ROW;
}

/* The tables, made when missing, in one transaction: the best table and its first filling come
   together or not at all. */
static bool prepare_schema(sqlite3 *db) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  bool fill = !has_table(db, "best");
  bool ok = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
            (!fill || sqlite3_exec(db, kFillBest, nullptr, nullptr, nullptr) == SQLITE_OK) &&
            sqlite3_exec(db, kDropOldIndex, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return ok;
}

// WAL with synchronous=FULL (the default): each commit is on the disk before its events are
// acknowledged, so not even a power cut loses an acknowledged event; a group commit makes that one
// sync per batch. NORMAL syncs only at checkpoints: a process kill still loses nothing, a power
// cut may lose the last commits.
// The log is cut back to 4 MiB when a checkpoint has copied it all, or it keeps its largest size.
#define HUB_WAL_KEEP "PRAGMA journal_size_limit=4194304;"
static const char kWalFull[] = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;" HUB_WAL_KEEP;
static const char kWalNormal[] = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;" HUB_WAL_KEEP;
static const char kSyncOption[] = "?synchronous=";

/* Splits "PATH[?synchronous=full|normal]" into the path and its pragmas; false for another option. */
static bool read_location(const char *location, std::string *path, const char **pragmas) {
  *path = location;
  *pragmas = kWalFull;
  size_t mark = path->rfind(kSyncOption);
  if (mark == std::string::npos) return true;
  std::string mode = path->substr(mark + sizeof kSyncOption - 1);
  path->resize(mark);
  if (mode == "normal") *pragmas = kWalNormal;
  return mode == "normal" || mode == "full";
}

static HubStore *sqlite_open(const char *given, bool create, std::string *error) {
  std::string path;
  const char *pragmas;
  if (!read_location(given, &path, &pragmas)) {
    *error = "the SQLite store takes ?synchronous=full or ?synchronous=normal only";
    return nullptr;
  }
  const char *location = path.c_str();
  SqliteStore *s = new (std::nothrow) SqliteStore{};
  if (!s) return nullptr;
  s->base.ops = &hub_sqlite_store;
  // Each connection is used under its own lock, so SQLite's own locking is not needed.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(location, &s->writer.db, flags, nullptr) != SQLITE_OK ||
      sqlite3_open_v2(location, &s->reader.db, flags & ~SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    db = s->reader.db ? s->reader.db : s->writer.db;
    *error = std::string("cannot open the database: ") + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite_close(&s->base);
    return nullptr;
  }
  db = s->writer.db;
  // Other processes (an operator's sqlite3, the tests) may hold the file for a moment.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_busy_timeout(s->reader.db, 5000);
  if (sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr) != SQLITE_OK || !prepare_schema(db)) {
    *error = std::string("cannot prepare the database: ") + sqlite3_errmsg(db);
    sqlite_close(&s->base);
    return nullptr;
  }
  // It holds every BBS's signing secret.
  std::error_code ignored;
  std::filesystem::permissions(location, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               ignored);
  start_checkpoints(s, location);
  start_commits(s);
  return &s->base;
}

static int sqlite_enroll(HubStore *store, const std::string &bbs, const std::string &secret, const std::string &game,
                         bool enrolled) {
  Transaction t(of(store));
  if (!t.open) return HUB_STORE_FAILED;
  Statement taken(t.conn, "SELECT 1 FROM bbs WHERE name=?", {bbs});
  int rc = taken.step();
  if (rc == SQLITE_ROW) return HUB_STORE_EXISTS;
  if (rc != SQLITE_DONE) return HUB_STORE_FAILED;
  if (!run(t.conn, "INSERT INTO bbs (name, secret, game, enrolled) VALUES (?,?,?,?)", {bbs, secret, game, (int64_t)enrolled}))
    return HUB_STORE_FAILED;
  return t.commit() ? HUB_STORE_DONE : HUB_STORE_FAILED;
}

static int sqlite_secret(HubStore *store, const std::string &bbs, std::string *secret) {
  Connection *reader = &of(store)->reader;
  std::lock_guard<std::mutex> hold(reader->lock);
  Statement q(reader, "SELECT secret FROM bbs WHERE name=? AND disabled=0", {bbs});
  int rc = q.step();
  if (rc == SQLITE_DONE) return HUB_STORE_MISSING;
  if (rc != SQLITE_ROW) return HUB_STORE_FAILED;
  *secret = q.text(0);
  return HUB_STORE_DONE;
}

/* Each player's best score, highest first; on a tie the score reached first ranks higher. */
static int sqlite_leaderboard(HubStore *store, const std::string &game, const std::string &mode, std::vector<HubRank> *out) {
  Connection *reader = &of(store)->reader;
  std::lock_guard<std::mutex> hold(reader->lock);
  Statement q(reader, "SELECT bbs, player, score FROM best WHERE game=? AND mode=? ORDER BY score DESC, first LIMIT ?",
              {game, mode, (int64_t)HUB_LEADERBOARD_LIMIT});
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out->push_back({q.text(0), q.text(1), q.number(2)});
  return rc == SQLITE_DONE ? HUB_STORE_DONE : HUB_STORE_FAILED;
}

static int update_presence(Connection *store, const HubChatRequest &r, double now) {
  // Sessions that ended without a "leave" would otherwise stay in the table for good.
  if (!run(store, "DELETE FROM presence WHERE seen<?", {now - HUB_PRESENCE_SECONDS})) return 0;
  if (r.op == "leave") return run(store, "DELETE FROM presence WHERE session=?", {r.session});
  return run(store,
             "INSERT INTO presence VALUES (?,?,?,?,?,?,?,?) ON CONFLICT(session) DO UPDATE SET"
             " game=excluded.game, bbs=excluded.bbs, player=excluded.player, caller=excluded.caller,"
             " location=excluded.location, seq=excluded.seq, seen=excluded.seen",
             {r.session, r.game, r.bbs, r.player, r.caller, r.location, r.seq, now});
}

static int count_presence(Connection *store, const std::string &game, double now, HubChatAnswer *a) {
  Statement q(store,
              "SELECT COUNT(*), COUNT(DISTINCT bbs), COALESCE(SUM(location='chat'), 0) FROM presence"
              " WHERE game=? AND seen>=?",
              {game, now - HUB_PRESENCE_SECONDS});
  if (q.step() != SQLITE_ROW) return 0;
  a->players = q.number(0), a->bbses = q.number(1), a->chatting = q.number(2);
  return 1;
}

/* The lines after the cursor, or the recent history for a new caller or a cursor from before the
   hub's state was reset; the answer's cursor is the position after the last line sent. */
static int collect_lines(Connection *store, const std::string &game, int64_t cursor, HubChatAnswer *a) {
  Statement last_q(store, "SELECT COALESCE(MAX(id), 0) FROM messages WHERE game=?", {game});
  if (last_q.step() != SQLITE_ROW) return 0;
  int64_t last = last_q.number(0);
  bool known = cursor > 0 && cursor <= last;
  Statement q(store,
              known ? "SELECT id, line FROM messages WHERE game=? AND id>? ORDER BY id LIMIT ?"
                    : "SELECT id, line FROM (SELECT id, line FROM messages WHERE game=? AND id>?"
                      " ORDER BY id DESC LIMIT ?) ORDER BY id",
              {game, known ? cursor : (int64_t)0, (int64_t)(known ? HUB_LINES_PER_REPLY : HUB_BACKLOG_LINES)});
  int rc;
  a->cursor = known ? cursor : last;
  while ((rc = q.step()) == SQLITE_ROW) {
    a->cursor = q.number(0);
    a->lines.push_back(q.text(1));
  }
  return rc == SQLITE_DONE;
}

/* The pruning of old chat lines (hub_chat_prune_due) when the line just stored calls for it. */
static int prune_chat(Connection *conn, unsigned keep) {
  if (sqlite3_changes(conn->db) != 1 || !hub_chat_prune_due(sqlite3_last_insert_rowid(conn->db), keep)) return 1;
  return run(conn, hub_chat_prune_sql, {(int64_t)keep});
}

static int sqlite_chat_exchange(HubStore *store, const HubChatRequest &r, const std::string &line, double now,
                                HubChatAnswer *a) {
  Transaction t(of(store));
  if (!t.open || !update_presence(t.conn, r, now)) return HUB_STORE_FAILED;
  if (r.op == "message" &&
      !run(t.conn,
           "INSERT OR IGNORE INTO messages (game, bbs, event, session, player, caller, text, line)"
           " VALUES (?,?,?,?,?,?,?,?)",
           {r.game, r.bbs, r.event, r.session, r.player, r.caller, r.text, line}))
    return HUB_STORE_FAILED;
  if (r.op == "message" && !prune_chat(t.conn, store->settings.chat_keep)) return HUB_STORE_FAILED;
  if (!count_presence(t.conn, r.game, now, a) || !collect_lines(t.conn, r.game, r.cursor, a)) return HUB_STORE_FAILED;
  return t.commit() ? HUB_STORE_DONE : HUB_STORE_FAILED;
}

static int sqlite_healthy(HubStore *store) {
  Connection *reader = &of(store)->reader;
  std::lock_guard<std::mutex> hold(reader->lock);
  Statement q(reader, "SELECT COUNT(*) FROM bbs", {});
  return q.step() == SQLITE_ROW;
}

static int sqlite_list_bbs(HubStore *store, std::vector<HubBbsInfo> *out) {
  Connection *reader = &of(store)->reader;
  std::lock_guard<std::mutex> hold(reader->lock);
  Statement q(reader,
              "SELECT name, game, enrolled, disabled, (SELECT COUNT(*) FROM events WHERE events.bbs=bbs.name)"
              " FROM bbs ORDER BY name",
              {});
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out->push_back({q.text(0), q.text(1), q.number(2) != 0, q.number(3) != 0, q.number(4)});
  return rc == SQLITE_DONE ? HUB_STORE_DONE : HUB_STORE_FAILED;
}

/* One UPDATE of the named BBS's row; HUB_STORE_MISSING when there is no such BBS. */
static int update_bbs(HubStore *store, const char *sql, std::initializer_list<SqlArg> args) {
  Transaction t(of(store));
  if (!t.open || !run(t.conn, sql, args)) return HUB_STORE_FAILED;
  bool found = sqlite3_changes(t.db) == 1;
  if (!t.commit()) return HUB_STORE_FAILED;
  return found ? HUB_STORE_DONE : HUB_STORE_MISSING;
}

static int sqlite_set_disabled(HubStore *store, const std::string &bbs, bool disabled) {
  return update_bbs(store, "UPDATE bbs SET disabled=? WHERE name=?", {(int64_t)disabled, bbs});
}

static int sqlite_set_secret(HubStore *store, const std::string &bbs, const std::string &secret) {
  return update_bbs(store, "UPDATE bbs SET secret=? WHERE name=?", {secret, bbs});
}

static int sqlite_chat_lines(HubStore *store, const std::string &game, std::vector<std::string> *out) {
  Connection *reader = &of(store)->reader;
  std::lock_guard<std::mutex> hold(reader->lock);
  Statement q(reader, "SELECT line FROM messages WHERE game=? ORDER BY id", {game});
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out->push_back(q.text(0));
  return rc == SQLITE_DONE ? HUB_STORE_DONE : HUB_STORE_FAILED;
}

static int sqlite_copy_out(HubStore *store, HubStoreCopy *out) {
  Connection *writer = &of(store)->writer;
  std::lock_guard<std::mutex> hold(writer->lock);
  Statement b(writer->db, "SELECT name, secret, game, enrolled, disabled FROM bbs ORDER BY name", {});
  int rc;
  while ((rc = b.step()) == SQLITE_ROW) out->bbses.push_back({b.text(0), b.text(1), b.text(2), b.number(3) != 0, b.number(4) != 0});
  if (rc != SQLITE_DONE) return HUB_STORE_FAILED;
  Statement e(writer->db, "SELECT id, event_id, game, bbs, player, mode, score, timestamp, body FROM events ORDER BY id", {});
  while ((rc = e.step()) == SQLITE_ROW)
    out->events.push_back({e.number(0), {e.text(1), e.text(2), e.text(3), e.text(4), e.text(5), e.number(6), e.number(7)}, e.text(8)});
  if (rc != SQLITE_DONE) return HUB_STORE_FAILED;
  Statement m(writer->db, "SELECT id, game, bbs, event, session, player, caller, text, line FROM messages ORDER BY id", {});
  while ((rc = m.step()) == SQLITE_ROW)
    out->messages.push_back({m.number(0), m.text(1), m.text(2), m.text(3), m.text(4), m.text(5), m.text(6), m.text(7), m.text(8)});
  return rc == SQLITE_DONE ? HUB_STORE_DONE : HUB_STORE_FAILED;
}

static int sqlite_copy_in(HubStore *store, const HubStoreCopy &in) {
  Transaction t(of(store));
  if (!t.open) return HUB_STORE_FAILED;
  Statement used(t.db, "SELECT (SELECT COUNT(*) FROM bbs) + (SELECT COUNT(*) FROM events) + (SELECT COUNT(*) FROM messages)", {});
  if (used.step() != SQLITE_ROW) return HUB_STORE_FAILED;
  if (used.number(0) != 0) return HUB_STORE_EXISTS;
  for (const HubStoredBbs &b : in.bbses)
    if (!run(t.db, "INSERT INTO bbs (name, secret, game, enrolled, disabled) VALUES (?,?,?,?,?)",
             {b.name, b.secret, b.game, (int64_t)b.enrolled, (int64_t)b.disabled}))
      return HUB_STORE_FAILED;
  for (const HubStoredEvent &r : in.events) {
    const HubScoreEvent &e = r.event;
    if (!run(t.db,
             "INSERT INTO events (id, event_id, game, bbs, player, mode, score, timestamp, body) VALUES (?,?,?,?,?,?,?,?,?)",
             {r.id, e.event_id, e.game, e.bbs, e.player, e.mode, e.score, e.timestamp, r.body}) ||
        !raise_best(t.conn, e, r.id))
      return HUB_STORE_FAILED;
  }
  for (const HubStoredMessage &m : in.messages)
    if (!run(t.db,
             "INSERT INTO messages (id, game, bbs, event, session, player, caller, text, line) VALUES (?,?,?,?,?,?,?,?,?)",
             {m.id, m.game, m.bbs, m.event, m.session, m.player, m.caller, m.text, m.line}))
      return HUB_STORE_FAILED;
  return t.commit() ? HUB_STORE_DONE : HUB_STORE_FAILED;
}

const HubStoreOps hub_sqlite_store = {
    "sqlite",           sqlite_open,          sqlite_close,    sqlite_enroll,   sqlite_secret,
    sqlite_add_event,   sqlite_leaderboard,   sqlite_chat_exchange, sqlite_healthy, sqlite_list_bbs,
    sqlite_set_disabled, sqlite_set_secret, sqlite_chat_lines, sqlite_copy_out, sqlite_copy_in,
    sqlite_add_event_async,
};
