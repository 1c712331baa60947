"""Runs the clients' end-to-end suites against HOLLOX-HUB, the real Score Hub, instead of the test hub.

With HOLLOX_TEST_HUB_SERVER set to the path of a built HOLLOX-HUB, hubfixture.Hub starts that
program: a server certificate from the test CA, its SQLite database in the hub's state directory,
the port it prints. HOLLOX-HUB has no test switches, so a test that asks for one (a fault, old TLS, a
wrong or untrusted certificate, a changed enrolment status, made-up leaderboards, or switching
enrolment while the hub runs) is skipped. What a test hub answers under /_test/ for looking at the
stored state (register, events, chat) is read from and written to the hub's database directly.

With HOLLOX_TEST_HUB_STORE=postgresql the hubs use the PostgreSQL store instead: the test process
starts one throw-away PostgreSQL server of its own (pgserver.py) at its first hub, each state
directory gets a database of its own there, and the server ends with the process.

With HOLLOX_TEST_HUB_ONE_CORE=1 each hub is pinned to one core (a different one each, at random),
so that it runs the way a one-core machine runs it: a single network thread.
"""

import atexit
import hashlib
import os
import random
import sqlite3
import unittest

import certs

SERVER = os.environ.get("HOLLOX_TEST_HUB_SERVER") or None
LISTENING = "HOLLOX-HUB: listening on "
# Hub() keywords HOLLOX-HUB can honour; every other one is a test hub switch. server_args are more
# HOLLOX-HUB options, for its own tests.
SUPPORTED = {"lifetime", "enroll", "server_args"}
DATABASE = "hub.sqlite3"
STORE = os.environ.get("HOLLOX_TEST_HUB_STORE") or "sqlite"
ONE_CORE = os.environ.get("HOLLOX_TEST_HUB_ONE_CORE") == "1"
_pg = None


def pg_server():
    """This process's PostgreSQL server, started at the first call and removed at exit."""
    global _pg
    if _pg is None:
        import pgserver
        _pg = pgserver.PgServer().start()
        atexit.register(_pg.remove)
    return _pg


def pg_database(state_dir):
    return "hub_" + hashlib.sha256(os.path.abspath(state_dir).encode()).hexdigest()[:20]


def db_setting(state_dir):
    """The hub's --db for a state directory, in the store this run tests."""
    if STORE == "postgresql":
        return pg_server().url(pg_database(state_dir))
    return "sqlite:" + os.path.join(state_dir, DATABASE)


def _bound(sql, params):
    import pgserver
    parts = sql.split("?")
    if len(parts) != len(params) + 1:
        raise ValueError("%d placeholders, %d values" % (len(parts) - 1, len(params)))
    return parts[0] + "".join(pgserver.literal(v) + rest for v, rest in zip(params, parts[1:]))


def rows(state_dir, sql, params=()):
    """The rows of one SELECT on the hub's database as dicts ("?" placeholders in either store)."""
    if STORE == "postgresql":
        return pg_server().query(pg_database(state_dir), _bound(sql, params))
    db = _db(state_dir)
    try:
        return [dict(r) for r in db.execute(sql, params).fetchall()]
    finally:
        db.close()


def execute(state_dir, sql, params=()):
    """One statement that returns no rows, on the hub's database."""
    if STORE == "postgresql":
        return pg_server().execute(pg_database(state_dir), _bound(sql, params))
    db = _db(state_dir)
    try:
        db.execute(sql, params)
    finally:
        db.close()


def refuse_test_switches(options):
    """Skips the calling test when it needs a switch only the test hub has."""
    unsupported = sorted(name for name, value in options.items()
                         if name not in SUPPORTED and value not in (None, False, [], ()))
    if unsupported:
        raise unittest.SkipTest("HOLLOX-HUB has no test switch %s" % ", ".join(unsupported))


def command(state_dir, ca_dir, port, options):
    """The argv that starts HOLLOX-HUB on 127.0.0.1:port; ended after the lifetime like a test hub."""
    if not (os.path.isfile(SERVER) and os.access(SERVER, os.X_OK)):
        # The win32 tree names the native build's program, which a clean or failed build removes.
        raise RuntimeError("HOLLOX_TEST_HUB_SERVER names no program: %s (build the native preset)" % SERVER)
    certs.make_ca(ca_dir)
    pem, key = certs.issue_server(ca_dir, state_dir, ["localhost", "127.0.0.1"])
    enroll = "closed" if options.get("enroll") == "refuse" else "auto"
    pin = ["taskset", "-c", str(random.choice(sorted(os.sched_getaffinity(0))))] if ONE_CORE else []
    return ["timeout", str(int(options.get("lifetime") or 7200))] + pin + [SERVER,
            "--listen", "127.0.0.1:%d" % port, "--cert", pem, "--key", key,
            "--db", db_setting(state_dir), "--enroll", enroll] + list(options.get("server_args", []))


def url_of(line):
    """The hub URL from HOLLOX-HUB's listening line, or None when the line is not one."""
    if not line.startswith(LISTENING):
        return None
    port = int(line[len(LISTENING):].strip().rsplit(":", 1)[1])
    return "https://localhost:%d" % port


def _db(state_dir):
    db = sqlite3.connect(os.path.join(state_dir, DATABASE), timeout=30, isolation_level=None)
    db.row_factory = sqlite3.Row
    return db


def register(state_dir, bbs, secret, game):
    """A BBS with a known secret, as an operator would enter one."""
    execute(state_dir, "INSERT INTO bbs (name, secret, game, enrolled) VALUES (?,?,?,0) ON CONFLICT (name)"
            " DO UPDATE SET secret=excluded.secret, game=excluded.game, enrolled=0, disabled=0", (bbs, secret, game))


def _listing(state_dir, sql, bbs):
    if bbs is None:
        return rows(state_dir, sql + " ORDER BY id")
    return rows(state_dir, sql + " WHERE bbs=? ORDER BY id", (bbs,))


def events(state_dir, bbs=None):
    return _listing(state_dir, "SELECT event_id, game, bbs, player, mode, score, timestamp, body FROM events", bbs)


def messages(state_dir, bbs=None):
    return _listing(state_dir, "SELECT id, game, bbs, event, session, player, caller, text, line FROM messages", bbs)


def _serve(argv):
    """holloxhub.py serve --state DIR --ca DIR [--port N]: HOLLOX-HUB for a test that starts hubs as
    processes of its own (the chat e2e harness). It writes STATE/url once the hub listens, as the
    test hub does, and STATE/db, the hub's --db for the operator's commands; the hub (and a
    PostgreSQL server started for it) ends when this process ends, however it is killed."""
    import argparse
    import ctypes
    import signal
    import subprocess
    p = argparse.ArgumentParser(prog="holloxhub.py serve")
    p.add_argument("--state", required=True)
    p.add_argument("--ca", required=True)
    p.add_argument("--port", type=int, default=0)
    a = p.parse_args(argv)
    if not SERVER:
        p.error("HOLLOX_TEST_HUB_SERVER does not name HOLLOX-HUB")
    os.makedirs(a.state, exist_ok=True)
    libc = ctypes.CDLL(None, use_errno=True)

    def die_with_parent():
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG

    with open(os.path.join(a.state, "hub.log"), "ab") as log:
        hub = subprocess.Popen(command(a.state, a.ca, a.port, {}), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=log, preexec_fn=die_with_parent)
    url = url_of(hub.stdout.readline().decode())
    if url is None:
        return hub.wait() or 1
    for name, text in (("db", db_setting(a.state)), ("url", url)):
        tmp = os.path.join(a.state, name + ".tmp")
        with open(os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(text + "\n")
        os.replace(tmp, os.path.join(a.state, name))
    signal.signal(signal.SIGTERM, lambda *_: hub.terminate())
    return hub.wait()


if __name__ == "__main__":
    import sys
    if sys.argv[1:2] != ["serve"]:
        sys.exit("usage: holloxhub.py serve --state DIR --ca DIR [--port N]")
    sys.exit(_serve(sys.argv[2:]))
