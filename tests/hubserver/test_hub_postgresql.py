"""HOLLOX-HUB on PostgreSQL: two hub processes serving one database at once (and sharing each BBS's
rate limit), score events stored in group commits, the database restarting under a serving hub
with a pool of connections, the board's best-score table built from the events, the chat lines kept to the newest per game (on both
stores), the connection setting kept out of the log, and moving a hub's SQLite store into
PostgreSQL with the operator's import.

Run by CTest (HOLLOX_TEST_HUB_STORE=postgresql) as: test_hub_postgresql.py --repo R --build B --ca CA
"""

import concurrent.futures
import json
import os
import sqlite3
import subprocess
import threading
import time
import unittest

import hubfixture
import holloxhub
import test_hubserver
from test_hubserver import SECRET, chat_body, score_body, setUpModule, sign, tearDownModule  # noqa: F401


def work(name):
    """A path in the run's directory (made by setUpModule, removed with every hub at the end)."""
    return os.path.join(test_hubserver.WORK, name)


def start_hub(name, db=None, settings=()):
    """A hub with a state directory of its own; db, when given, is the database it serves, and
    settings more of its command line."""
    return test_hubserver.start_hub(name, server_args=(["--db", db] if db else []) + list(settings))


def signed(hub, path, body, secret=SECRET):
    return hub.request("POST", path, body, {"Content-Type": "application/json", "X-Q-Fen-Signature": sign(body, secret)})


def in_parallel(calls):
    """Runs every call on a thread of its own, all released at once; their results in order (an
    exception a call raised in its place)."""
    results = [None] * len(calls)
    start = threading.Barrier(len(calls))

    def run(i, call):
        start.wait()
        try:
            results[i] = call()
        except Exception as e:  # noqa: BLE001 - handed to the test thread
            results[i] = e

    threads = [threading.Thread(target=run, args=(i, c)) for i, c in enumerate(calls)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    return results


def admin(db, *words, given=b""):
    return subprocess.run([holloxhub.SERVER, "admin", "--db", db] + list(words), capture_output=True, input=given,
                          timeout=60)


def read_log(hub):
    with open(os.path.join(hub.state_dir, "hub.log"), encoding="utf-8") as f:
        return f.read()


class TwoHubsTest(unittest.TestCase):
    """Hub processes on one database behave as one hub."""

    @classmethod
    def setUpClass(cls):
        cls.a = start_hub("hub-a")
        cls.db = holloxhub.db_setting(cls.a.state_dir)
        cls.b = start_hub("hub-b", cls.db)
        # Only reads: a line another hub numbered but has not committed yet must not be passed over.
        cls.c = start_hub("hub-c", cls.db)
        cls.a.register("Twin BBS", SECRET)

    def test_each_event_posted_to_both_hubs_at_once_is_counted_once(self):
        bodies = [score_body("Twin BBS", "P%02d" % (i % 7), 100 + i, ("daily", "story")[i % 2]) for i in range(30)]
        calls = [lambda body=body, hub=hub: signed(hub, "/v1/score", body) for body in bodies for hub in (self.a, self.b)]
        answers = in_parallel(calls)
        self.assertEqual({status for status, _ in answers}, {200})
        for i, body in enumerate(bodies):
            with self.subTest(event=i):
                first, second = (json.loads(data) for _, data in answers[2 * i:2 * i + 2])
                # One of the two stored it, the other acknowledged a repeat.
                self.assertEqual(sorted([first.get("duplicate", False), second.get("duplicate", False)]), [False, True])
        stored = holloxhub.events(self.a.state_dir, "Twin BBS")
        self.assertEqual(sorted(e["body"] for e in stored), sorted(b.decode() for b in bodies))
        for mode in ("daily", "story"):
            boards = [json.loads(hub.request("GET", "/v1/leaderboard?game=hollox&mode=" + mode)[1]) for hub in (self.a, self.b)]
            self.assertEqual(boards[0], boards[1])
            # Seven players, each once with the best of the scores sent.
            want = {}
            for i in range(30):
                if ("daily", "story")[i % 2] == mode:
                    want["P%02d" % (i % 7)] = max(want.get("P%02d" % (i % 7), 0), 100 + i)
            self.assertEqual([(e["player"], e["score"]) for e in boards[0]["scores"]],
                             sorted(want.items(), key=lambda kv: -kv[1]))

    def test_chat_lines_through_both_hubs_keep_one_order_and_a_follower_misses_none(self):
        writers = 4
        per_writer = 15
        seen, cursor, done, failures = [], 0, threading.Event(), []

        def follow():
            # A caller on a third hub polling with its cursor while lines arrive through the other two.
            nonlocal cursor
            seq = 1
            while True:
                finished = done.is_set()
                status, data = signed(self.c, "/v1/chat", chat_body("Twin BBS", "f" * 32, cursor=cursor, seq=seq))
                if status != 200:
                    failures.append((status, data))
                    return
                answer = json.loads(data)
                seen.extend(answer["lines"])
                cursor, seq = answer["cursor"], seq + 1
                if finished and not answer["lines"]:
                    return

        def write(w):
            hub = (self.a, self.b)[w % 2]
            for n in range(per_writer):
                body = chat_body("Twin BBS", "%032x" % (w + 1), op="message", player="W%d" % w, seq=n + 1,
                                 text="line %d" % n)
                statuses = [signed(hub, "/v1/chat", body)[0]]
                # The same message again through the other hub is stored once.
                if n % 5 == 0:
                    statuses.append(signed((self.b, self.a)[w % 2], "/v1/chat", body)[0])
                if statuses != [200] * len(statuses):
                    return statuses
            return "sent"

        # Start the follower at the end of what is stored already.
        status, data = signed(self.c, "/v1/chat", chat_body("Twin BBS", "f" * 32, seq=1))
        cursor = json.loads(data)["cursor"]
        follower = threading.Thread(target=follow)
        follower.start()
        self.assertEqual(in_parallel([lambda w=w: write(w) for w in range(writers)]), ["sent"] * writers)
        done.set()
        follower.join(120)
        self.assertEqual(failures, [])

        stored = [m for m in holloxhub.messages(self.a.state_dir, "Twin BBS") if m["session"] != "f" * 32]
        ids = [m["id"] for m in stored]
        self.assertEqual(ids, sorted(set(ids)))
        self.assertEqual(len(stored), writers * per_writer)
        # Each writer's lines in the order it sent them, and the follower saw every line once, in the
        # order of their numbers.
        for w in range(writers):
            mine = [m["text"] for m in stored if m["player"] == "W%d" % w]
            self.assertEqual(mine, ["line %d" % n for n in range(per_writer)])
        self.assertEqual(seen, [m["line"] for m in stored])


class SharedRateLimitTest(unittest.TestCase):
    """A BBS's allowance holds for all the hubs on the database together, not for each one."""

    def test_requests_spread_over_two_hubs_are_refused_once_the_shared_allowance_is_used(self):
        limit = ["--rate-limit", "6"]
        a = start_hub("rate-a", settings=limit)
        b = start_hub("rate-b", holloxhub.db_setting(a.state_dir), limit)
        a.register("Limited BBS", SECRET)
        a.register("Other BBS", SECRET)
        # A minute's worth (6) is allowed at once; the bucket refills at one token in 10 seconds,
        # far slower than these requests.
        statuses = [signed((a, b)[i % 2], "/v1/score", score_body("Limited BBS", "P%d" % i, i))[0] for i in range(12)]
        self.assertEqual(statuses, [200] * 6 + [429] * 6)
        # The refused posts stored nothing, and another BBS has an allowance of its own.
        self.assertEqual(len(holloxhub.events(a.state_dir, "Limited BBS")), 6)
        self.assertEqual(signed(b, "/v1/score", score_body("Other BBS", "Q", 1))[0], 200)


class HeldTable:
    """A table of the hub's database locked against writes (readers go on) by a session of its own,
    until release: the hub's writes to it wait meanwhile."""

    def __init__(self, state_dir, table):
        import pgserver
        server = holloxhub.pg_server()
        env = dict(os.environ, PGPASSWORD=pgserver.PASSWORD)
        self.proc = subprocess.Popen(["psql", "-X", "-q", "-At", "-h", "127.0.0.1", "-p", str(server.port), "-U",
                                      pgserver.USER, "-d", holloxhub.pg_database(state_dir)],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env, text=True)
        self.proc.stdin.write("BEGIN; LOCK TABLE %s IN SHARE MODE;\n" % table)
        self.proc.stdin.flush()
        held = "SELECT COUNT(*) AS n FROM pg_locks WHERE relation = '%s'::regclass AND mode = 'ShareLock' AND granted" % table
        deadline = time.time() + 30
        while int(holloxhub.rows(state_dir, held)[0]["n"]) == 0:
            if time.time() > deadline:
                raise RuntimeError("the lock on %s was not taken" % table)
            time.sleep(0.05)

    def release(self):
        self.proc.communicate("COMMIT;\n", timeout=30)


class GroupCommitTest(unittest.TestCase):
    """Score events waiting at once go into one commit, and each post is answered after it."""

    def test_posts_waiting_at_once_share_a_commit_and_repeats_among_them_are_stored_once(self):
        hub = start_hub("group")
        hub.register("Group BBS", SECRET)
        earlier = score_body("Group BBS", "Early", 5)
        self.assertEqual(signed(hub, "/v1/score", earlier), (200, b'{"ok":true}'))
        bodies = [score_body("Group BBS", "G%d" % (i % 4), 10 * i) for i in range(8)]
        # Each of the first three twice, and the event stored before once more.
        sent = bodies + bodies[:3] + [earlier]
        answers = [None] * len(sent)

        def post(i):
            answers[i] = signed(hub, "/v1/score", sent[i])

        held = HeldTable(hub.state_dir, "events")
        try:
            threads = [threading.Thread(target=post, args=(i,)) for i in range(len(sent))]
            for t in threads:
                t.start()
            # Long enough for every post to reach the hub; none is answered before its commit.
            time.sleep(3)
            self.assertEqual(answers, [None] * len(sent))
        finally:
            held.release()
        for t in threads:
            t.join(60)
        self.assertEqual({status for status, _ in answers}, {200})
        duplicate = [json.loads(data).get("duplicate", False) for _, data in answers]
        for i, body in enumerate(bodies):
            with self.subTest(event=i):
                mine = [duplicate[j] for j, b in enumerate(sent) if b == body]
                self.assertEqual(sorted(mine), [False] + [True] * (len(mine) - 1))
        self.assertTrue(duplicate[-1])
        stored = holloxhub.rows(hub.state_dir, "SELECT body, xmin::text AS commit FROM events WHERE bbs=? AND body<>?",
                                ("Group BBS", earlier.decode()))
        self.assertEqual(sorted(e["body"] for e in stored), sorted(b.decode() for b in bodies))
        # The first post waited alone on the lock, the rest came together in the next commit.
        self.assertLessEqual(len({e["commit"] for e in stored}), 2)
        board = json.loads(hub.request("GET", "/v1/leaderboard?game=hollox&mode=daily")[1])["scores"]
        self.assertEqual([(e["player"], e["score"]) for e in board],
                         [("G3", 70), ("G2", 60), ("G1", 50), ("G0", 40), ("Early", 5)])

    def test_more_posts_waiting_than_request_workers_still_share_a_commit(self):
        # The hub has 64 request workers; a post waiting for its commit must not hold one.
        count = 100
        hub = start_hub("group-many", settings=["--rate-limit", "0", "--address-connections", "0",
                                                 "--address-rate-limit", "0"])
        hub.register("Many BBS", SECRET)
        bodies = [score_body("Many BBS", "M%d" % i, i) for i in range(count)]
        held = HeldTable(hub.state_dir, "events")
        try:
            pool = concurrent.futures.ThreadPoolExecutor(count)
            answers = [pool.submit(signed, hub, "/v1/score", body) for body in bodies]
            time.sleep(5)
            self.assertFalse(any(a.done() for a in answers))
        finally:
            held.release()
        self.assertEqual([a.result(60) for a in answers], [(200, b'{"ok":true}')] * count)
        pool.shutdown()
        stored = holloxhub.rows(hub.state_dir, "SELECT xmin::text AS commit FROM events WHERE bbs=?", ("Many BBS",))
        self.assertEqual(len(stored), count)
        self.assertLessEqual(len({e["commit"] for e in stored}), 2)


class RestartTest(unittest.TestCase):
    """PostgreSQL stopping and coming back under a serving hub."""

    def test_requests_fail_with_503_while_the_database_is_away_and_succeed_after_it_returns(self):
        hub = start_hub("restart")
        hub.register("Restart BBS", SECRET)
        before = score_body("Restart BBS", "Before", 10)
        self.assertEqual(signed(hub, "/v1/score", before)[0], 200)
        server = holloxhub.pg_server()
        server.stop()
        try:
            during = score_body("Restart BBS", "During", 20)
            cases = [("health", lambda: hub.request("GET", "/health")),
                     ("score", lambda: signed(hub, "/v1/score", during)),
                     ("leaderboard", lambda: hub.request("GET", "/v1/leaderboard?game=hollox&mode=daily")),
                     ("chat", lambda: signed(hub, "/v1/chat", chat_body("Restart BBS", "5" * 32))),
                     ("enrolment", lambda: hub.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"New"}'))]
            for name, call in cases:
                with self.subTest(name):
                    status, data = call()
                    self.assertEqual(status, 503, data)
                    self.assertIn("error", json.loads(data))
        finally:
            server.start()
        self.assertIsNone(hub.proc.poll())
        self.assertEqual(hub.request("GET", "/health"), (200, b'{"ok":true}'))
        # The event refused while the database was away is taken when the client sends it again.
        self.assertEqual(signed(hub, "/v1/score", during), (200, b'{"ok":true}'))
        self.assertEqual(signed(hub, "/v1/score", before), (200, b'{"ok":true,"duplicate":true}'))
        board = json.loads(hub.request("GET", "/v1/leaderboard?game=hollox&mode=daily")[1])["scores"]
        self.assertEqual([(e["player"], e["score"]) for e in board], [("During", 20), ("Before", 10)])
        from pgserver import PASSWORD
        self.assertNotIn(PASSWORD, read_log(hub))


    def test_every_pooled_connection_recovers_after_a_restart(self):
        connections = 4
        hub = start_hub("restart-pool", settings=["--db-connections", str(connections)])
        hub.register("Pool BBS", SECRET)

        def posts(tag):
            # More at once than the pool holds, so that every pooled connection serves some of them.
            return in_parallel([lambda n=n: signed(hub, "/v1/score", score_body("Pool BBS", "%s%d" % (tag, n), n))[0]
                                for n in range(3 * connections)])

        self.assertEqual(posts("Before"), [200] * 3 * connections)
        server = holloxhub.pg_server()
        server.stop()
        server.start()
        # Each pooled connection finds itself cut at its first use, connects again and tries once more.
        self.assertEqual(posts("After"), [200] * 3 * connections)
        self.assertEqual(len(holloxhub.events(hub.state_dir, "Pool BBS")), 6 * connections)

    def test_a_batch_while_the_database_is_away_keeps_nothing_and_is_stored_when_sent_again(self):
        hub = start_hub("restart-batch")
        hub.register("Batch BBS", SECRET)
        self.assertEqual(signed(hub, "/v1/score", score_body("Batch BBS", "First", 1))[0], 200)
        bodies = [score_body("Batch BBS", "B%d" % n, n) for n in range(8)]
        post_all = lambda: in_parallel([lambda b=b: signed(hub, "/v1/score", b) for b in bodies])  # noqa: E731
        server = holloxhub.pg_server()
        server.stop()
        try:
            self.assertEqual({status for status, _ in post_all()}, {503})
        finally:
            server.start()
        self.assertEqual(len(holloxhub.events(hub.state_dir, "Batch BBS")), 1)
        self.assertEqual(post_all(), [(200, b'{"ok":true}')] * len(bodies))
        self.assertEqual(len(holloxhub.events(hub.state_dir, "Batch BBS")), 1 + len(bodies))


class BestScoreTableTest(unittest.TestCase):
    """The board is read from a table of each player's best, built from the events when it is missing
    (a store made before it) and kept with every event after."""

    def test_board_from_a_rebuilt_table_matches_the_events(self):
        hub = start_hub("best")
        hub.register("Best BBS", SECRET)
        # Ties: Ada reached 500 before Bo, and Cy's later 500 repeats a best he reached earlier.
        for player, score in [("Cy", 500), ("Ada", 500), ("Bo", 500), ("Ada", 200), ("Cy", 100), ("Dee", 700)]:
            self.assertEqual(signed(hub, "/v1/score", score_body("Best BBS", player, score))[0], 200)
        want = [("Dee", 700), ("Cy", 500), ("Ada", 500), ("Bo", 500)]

        def board():
            data = hub.request("GET", "/v1/leaderboard?game=hollox&mode=daily")[1]
            return [(e["player"], e["score"]) for e in json.loads(data)["scores"]]

        self.assertEqual(board(), want)
        db = holloxhub.db_setting(hub.state_dir)
        exported = admin(db, "export")
        self.assertEqual(exported.returncode, 0, exported.stderr)
        hub.stop()
        # An operator's command on a store without the table rebuilds it too.
        holloxhub.execute(hub.state_dir, "DROP TABLE best")
        self.assertEqual(admin(db, "export").stdout, exported.stdout)
        holloxhub.execute(hub.state_dir, "DROP TABLE best")
        hub.start()
        self.assertEqual(board(), want)
        # Kept with new events after the rebuild: Bo's new best and a tie that ranks behind.
        for player, score in [("Bo", 800), ("Eve", 700)]:
            self.assertEqual(signed(hub, "/v1/score", score_body("Best BBS", player, score))[0], 200)
        self.assertEqual(board(), [("Bo", 800), ("Dee", 700), ("Eve", 700), ("Cy", 500), ("Ada", 500)])


class ChatKeepTest(unittest.TestCase):
    """Old chat lines are dropped beyond the newest kept per game, on either store, and a caller whose
    cursor lies before the kept lines gets the kept ones, once each, in order."""

    KEEP = 10
    SENT = 130  # over the pruning step of 100 lines

    def check_store(self, name, db, stored_lines):
        hub = start_hub(name, db, ["--chat-keep", str(self.KEEP)])
        self.assertEqual(admin(db or holloxhub.db_setting(hub.state_dir), "add", "Chat BBS",
                               given=(SECRET + "\n").encode()).returncode, 0)
        early = None
        for n in range(self.SENT):
            body = chat_body("Chat BBS", "b" * 32, op="message", seq=n + 1, text="line %d" % n)
            self.assertEqual(signed(hub, "/v1/chat", body)[0], 200)
            if n == 2:
                # A caller who has read the first three lines.
                status, data = signed(hub, "/v1/chat", chat_body("Chat BBS", "a" * 32, seq=1))
                self.assertEqual(status, 200, data)
                early = json.loads(data)["cursor"]
        kept = stored_lines(hub)
        self.assertLessEqual(len(kept), self.KEEP + 100)
        self.assertGreaterEqual(len(kept), self.KEEP)
        self.assertEqual(kept, ["Ann (Chat BBS): line %d" % n for n in range(self.SENT - len(kept), self.SENT)])
        # The early cursor now points before every kept line: the caller reads on from the kept ones.
        seen, cursor, seq = [], early, 2
        while True:
            status, data = signed(hub, "/v1/chat", chat_body("Chat BBS", "a" * 32, cursor=cursor, seq=seq))
            self.assertEqual(status, 200, data)
            answer = json.loads(data)
            if not answer["lines"]:
                break
            seen.extend(answer["lines"])
            cursor, seq = answer["cursor"], seq + 1
        self.assertEqual(seen, kept)

    def test_postgresql(self):
        self.check_store("keep-pg", None, lambda hub: [m["line"] for m in holloxhub.messages(hub.state_dir)])

    def test_sqlite(self):
        path = os.path.join(work("keep-sqlite-db"))
        os.makedirs(path, exist_ok=True)
        db = os.path.join(path, "hub.sqlite3")

        def lines(hub):
            connection = sqlite3.connect(db, timeout=30)
            try:
                return [row[0] for row in connection.execute("SELECT line FROM messages ORDER BY id")]
            finally:
                connection.close()

        self.check_store("keep-sqlite", "sqlite:" + db, lines)


class SettingTest(unittest.TestCase):
    """The connection setting carries a password: it never reaches the log or the screen."""

    def test_password_stays_out_of_the_log(self):
        from pgserver import PASSWORD
        server = holloxhub.pg_server()
        good = holloxhub.db_setting(work("setting"))
        wrong = good.replace(PASSWORD, "Wrong-" + PASSWORD)
        stopped = "postgresql://hollox:%s@127.0.0.1:1/nowhere?sslmode=disable" % PASSWORD
        for name, db, shown in [("wrong password", wrong, "postgresql://127.0.0.1:%d/" % server.port),
                                ("nothing listening", stopped, "postgresql://127.0.0.1:1/nowhere"),
                                ("not a postgresql setting", "postgresql:host=x password=" + PASSWORD, "postgresql://?")]:
            with self.subTest(name):
                done = admin(db, "list")
                self.assertEqual(done.returncode, 1)
                err = done.stderr.decode()
                self.assertIn("db=" + shown, err)
                self.assertNotIn(PASSWORD, err)
        hub = start_hub("logged", good)
        self.assertEqual(hub.request("GET", "/health")[0], 200)
        hub.stop()
        self.assertNotIn(PASSWORD, read_log(hub))


class ImportTest(unittest.TestCase):
    """Moving a hub from its SQLite file to PostgreSQL."""

    def test_import_carries_bbses_boards_and_chat_and_refuses_a_used_store(self):
        source_dir = work("from-sqlite")
        old = start_hub("from-sqlite", "sqlite:" + os.path.join(source_dir, holloxhub.DATABASE))
        status, data = old.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Moved BBS"}')
        self.assertEqual(status, 201)
        secret = json.loads(data)["secret"]
        for player, score in (("Ada", 300), ("Bo", 300), ("Cy", 50)):
            self.assertEqual(signed(old, "/v1/score", score_body("Moved BBS", player, score), secret)[0], 200)
        for n in range(3):
            body = chat_body("Moved BBS", "4" * 32, op="message", seq=n + 1, text="before the move %d" % n)
            self.assertEqual(signed(old, "/v1/chat", body, secret)[0], 200)
        cursor = json.loads(signed(old, "/v1/chat", chat_body("Moved BBS", "4" * 32, seq=9), secret)[1])["cursor"]
        board = old.request("GET", "/v1/leaderboard?game=hollox&mode=daily")
        sqlite_db = "sqlite:" + os.path.join(source_dir, holloxhub.DATABASE)
        listed = admin(sqlite_db, "list").stdout
        old.stop()

        target = holloxhub.db_setting(work("to-postgresql"))
        done = admin(target, "import", sqlite_db)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"imported\t1 bbs\t3 events\t3 messages\n")
        self.assertEqual(admin(target, "list").stdout, listed)

        new = start_hub("to-postgresql", target)
        self.assertEqual(new.request("GET", "/v1/leaderboard?game=hollox&mode=daily"), board)
        # The BBS keeps its name and secret; a caller's cursor from the old hub stays good.
        self.assertEqual(new.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Moved BBS"}')[0], 409)
        self.assertEqual(signed(new, "/v1/score", score_body("Moved BBS", "Ada", 300), secret),
                         (200, b'{"ok":true,"duplicate":true}'))
        body = chat_body("Moved BBS", "4" * 32, op="message", seq=10, cursor=cursor, text="after the move")
        answer = json.loads(signed(new, "/v1/chat", body, secret)[1])
        self.assertEqual((answer["lines"], answer["cursor"]), (["Ann (Moved BBS): after the move"], cursor + 1))

        before = admin(target, "messages").stdout
        again = admin(target, "import", sqlite_db)
        self.assertEqual(again.returncode, 1)
        self.assertIn(b"already holds", again.stderr)
        self.assertEqual(admin(target, "messages").stdout, before)
        self.assertEqual(admin(target, "import", "sqlite:" + work("none.sqlite3")).returncode, 1)


if __name__ == "__main__":
    hubfixture.run_tests()
