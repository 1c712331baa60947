"""The test Score Hub's storage: enrolled BBSes, score events, chat presence and chat messages.

One SQLite database per hub state directory. Every call opens its own connection under one lock, so
the request threads never share a connection and writes never interleave.
"""

import os
import sqlite3
import threading
import time

SCHEMA = """
CREATE TABLE IF NOT EXISTS bbs (
  name TEXT PRIMARY KEY,
  secret TEXT NOT NULL,
  game TEXT NOT NULL,
  enrolled INTEGER NOT NULL          -- 1 enrolled through /v1/enroll/auto, 0 registered by a test
);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  event_id TEXT NOT NULL UNIQUE,
  game TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL, mode TEXT NOT NULL,
  score INTEGER NOT NULL, timestamp INTEGER NOT NULL, body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS presence (
  session TEXT PRIMARY KEY,
  game TEXT NOT NULL, bbs TEXT NOT NULL, player TEXT NOT NULL, caller TEXT NOT NULL,
  location TEXT NOT NULL, seq INTEGER NOT NULL, seen REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  game TEXT NOT NULL, bbs TEXT NOT NULL, event TEXT NOT NULL,
  session TEXT NOT NULL, player TEXT NOT NULL, caller TEXT NOT NULL,
  text TEXT NOT NULL, line TEXT NOT NULL,
  UNIQUE (bbs, event)
);
"""

# A presence not renewed for this long no longer counts: a caller outside the chat room polls about
# every 10 seconds, so three missed polls mean the visit is over without its "leave".
PRESENCE_SECONDS = 35

# A caller joining with cursor 0 gets this much history, the size of the game's line buffer.
BACKLOG_LINES = 16
# Lines per reply, so a long backlog cannot outgrow the game's 32 KiB reply buffer.
LINES_PER_REPLY = 50
# Entries per leaderboard reply, so it stays well inside HOLLOX-SYNC's 64 KiB reply buffer.
LEADERBOARD_LIMIT = 50


class Store:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        db = sqlite3.connect(self.path, timeout=30)
        try:
            db.executescript(SCHEMA)
        finally:
            db.close()
        os.chmod(path, 0o600)  # it holds the BBSes' signing secrets

    def _db(self):
        db = sqlite3.connect(self.path, timeout=30, isolation_level=None)
        db.row_factory = sqlite3.Row
        return _Transaction(db, self.lock)

    # BBSes

    def enroll(self, name, secret, game):
        """Stores a new BBS; returns False when the name is taken."""
        with self._db() as db:
            if db.execute("SELECT 1 FROM bbs WHERE name=?", (name,)).fetchone():
                return False
            db.execute("INSERT INTO bbs VALUES (?,?,?,1)", (name, secret, game))
            return True

    def register(self, name, secret, game):
        """Stores or replaces a BBS with a secret a test chose."""
        with self._db() as db:
            db.execute("INSERT OR REPLACE INTO bbs VALUES (?,?,?,0)", (name, secret, game))

    def secret(self, name):
        with self._db() as db:
            row = db.execute("SELECT secret FROM bbs WHERE name=?", (name,)).fetchone()
            return row["secret"] if row else None

    # Score events

    def add_event(self, ev, body):
        """Stores a score event once; returns False when its event_id was seen before."""
        with self._db() as db:
            cur = db.execute(
                "INSERT OR IGNORE INTO events (event_id, game, bbs, player, mode, score, timestamp, body)"
                " VALUES (?,?,?,?,?,?,?,?)",
                (ev["event_id"], ev["game"], ev["bbs"], ev["player"], ev["mode"], ev["score"],
                 ev["timestamp"], body))
            return cur.rowcount == 1

    def _listing(self, sql, bbs):
        """Rows of sql in arrival order as dicts, only those of one BBS when bbs is given."""
        with self._db() as db:
            if bbs is None:
                rows = db.execute(sql + " ORDER BY id").fetchall()
            else:
                rows = db.execute(sql + " WHERE bbs=? ORDER BY id", (bbs,)).fetchall()
            return [dict(r) for r in rows]

    def events(self, bbs=None):
        return self._listing("SELECT event_id, game, bbs, player, mode, score, timestamp, body FROM events", bbs)

    def leaderboard(self, game, mode):
        """Each player's best score, highest first; on a tie the score reached first ranks higher."""
        with self._db() as db:
            rows = db.execute(
                "SELECT bbs, player, score, MIN(id) AS first FROM events AS e"
                " WHERE game=? AND mode=? AND score=(SELECT MAX(score) FROM events"
                "   WHERE game=e.game AND mode=e.mode AND bbs=e.bbs AND player=e.player)"
                " GROUP BY bbs, player ORDER BY score DESC, first ASC LIMIT ?",
                (game, mode, LEADERBOARD_LIMIT)).fetchall()
            return [{"bbs": r["bbs"], "player": r["player"], "score": r["score"]} for r in rows]

    # Chat

    def chat_exchange(self, req, line):
        """Applies one chat request and returns the reply members (counters, cursor, lines)."""
        now = time.time()
        game = req["game"]
        with self._db() as db:
            if req["op"] == "leave":
                db.execute("DELETE FROM presence WHERE session=?", (req["session"],))
            else:
                db.execute(
                    "INSERT INTO presence VALUES (?,?,?,?,?,?,?,?) ON CONFLICT(session) DO UPDATE SET"
                    " game=excluded.game, bbs=excluded.bbs, player=excluded.player,"
                    " caller=excluded.caller, location=excluded.location, seq=excluded.seq,"
                    " seen=excluded.seen",
                    (req["session"], game, req["bbs"], req["player"], req["caller"], req["location"],
                     req["seq"], now))
            if req["op"] == "message":
                db.execute(
                    "INSERT OR IGNORE INTO messages (game, bbs, event, session, player, caller, text, line)"
                    " VALUES (?,?,?,?,?,?,?,?)",
                    (game, req["bbs"], req["event"], req["session"], req["player"], req["caller"],
                     req["text"], line))
            live = now - PRESENCE_SECONDS
            counts = db.execute(
                "SELECT COUNT(*) AS players, COUNT(DISTINCT bbs) AS bbses,"
                " COALESCE(SUM(location='chat'), 0) AS chatting FROM presence WHERE game=? AND seen>=?",
                (game, live)).fetchone()
            last = db.execute("SELECT COALESCE(MAX(id), 0) AS id FROM messages WHERE game=?",
                              (game,)).fetchone()["id"]
            cursor = req["cursor"]
            if cursor <= 0 or cursor > last:
                # A new caller, or a cursor from before the hub's state was reset: recent history.
                rows = db.execute("SELECT id, line FROM messages WHERE game=? ORDER BY id DESC LIMIT ?",
                                  (game, BACKLOG_LINES)).fetchall()[::-1]
            else:
                rows = db.execute("SELECT id, line FROM messages WHERE game=? AND id>? ORDER BY id LIMIT ?",
                                  (game, cursor, LINES_PER_REPLY)).fetchall()
            return {
                "players": counts["players"],
                "bbses": counts["bbses"],
                "chatting": counts["chatting"],
                "cursor": rows[-1]["id"] if rows else (cursor if 0 < cursor <= last else last),
                "lines": [r["line"] for r in rows],
            }

    def messages(self, bbs=None):
        return self._listing("SELECT id, game, bbs, event, session, player, caller, text, line FROM messages", bbs)


class _Transaction:
    """One connection for one call: holds the store's lock and commits or rolls back at the end."""

    def __init__(self, db, lock):
        self.db = db
        self.lock = lock

    def __enter__(self):
        self.lock.acquire()
        self.db.execute("BEGIN IMMEDIATE")
        return self.db

    def __exit__(self, kind, value, tb):
        try:
            self.db.execute("ROLLBACK" if kind else "COMMIT")
        finally:
            self.db.close()
            self.lock.release()
        return False
