"""HOLLOX-HUB, the Score Hub server, over real TLS: enrolment, signed score events, the two
leaderboards and the chat lobby as the clients speak them, and every refusal leaving the store as it
was. The hubs come from hubfixture.Hub with HOLLOX_TEST_HUB_SERVER naming the program.

Run by CTest as: test_hubserver.py --repo R --build B --ca CA
"""

import hashlib
import hmac
import http.client
import json
import os
import pty
import re
import select
import signal
import socket
import sqlite3
import ssl
import subprocess
import tempfile
import shutil
import time
import unittest

import hubfixture
import holloxhub

SECRET = "Hub-Test-Secret-0123456789-abcdefghijklmnopqr"
OTHER_SECRET = "Another-Secret-0123456789-abcdefghijklmnopqr"
ALPHABET = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~!*+=@#")
LOG_LINE = re.compile(r'ts=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ level=(info|warn|error) event=[a-z]+'
                      r'( [a-z_]+=("([\x21\x23-\x5b\x5d-\x7e ]|\\["\\]|\\x[0-9a-f]{2})*"|[\x21-\x7e]+))*\Z')


def sign(body, secret=SECRET):
    return hmac.new(secret.encode(), body, hashlib.sha256).hexdigest()


def score_body(bbs, player="Ada", score=100, mode="daily", event=None, game="hollox"):
    event = event or hashlib.sha256(("%s/%s/%s/%s" % (bbs, player, score, mode)).encode()).hexdigest()
    return ('{"game":"%s","bbs":"%s","player":"%s","mode":"%s","score":%d,"timestamp":1790000000,'
            '"event_id":"%s"}' % (game, bbs, player, mode, score, event)).encode()


def chat_body(bbs, session, op="poll", player="Ann", location="chat", cursor=0, seq=1, event=None, text=None):
    obj = {"bbs": bbs, "game": "hollox", "session": session, "op": op, "seq": seq, "timestamp": 1790000000,
           "player": player, "caller": "c" * 64, "location": location, "cursor": cursor}
    if op == "message":
        obj["event"] = event or hashlib.md5((session + str(seq)).encode()).hexdigest()
        obj["text"] = text
    return json.dumps(obj, ensure_ascii=False).encode()


def snapshot(hub):
    """Every row of every table, to show that a refusal stored nothing."""
    return {t: [tuple(row.values()) for row in holloxhub.rows(hub.state_dir, "SELECT * FROM %s ORDER BY 1" % t)]
            for t in ("bbs", "events", "presence", "messages")}


# Every hub of the run lives under one directory and is stopped once at the end.
WORK = None
HUBS = []


def setUpModule():
    global WORK
    WORK = tempfile.mkdtemp(prefix="hollox-hubserver-")


def tearDownModule():
    while HUBS:
        HUBS.pop().stop()
    shutil.rmtree(WORK, ignore_errors=True)


def start_hub(name, **options):
    hub = hubfixture.Hub(os.path.join(WORK, name), hubfixture.args.ca, **options).start()
    HUBS.append(hub)
    return hub


class HubCase(unittest.TestCase):
    """Each class has a hub of its own; a test that needs a fresh one starts it with start_hub."""

    @classmethod
    def setUpClass(cls):
        cls.hub = start_hub(cls.__name__)

    def post(self, path, body, signature=None, hub=None):
        headers = {"Content-Type": "application/json"}
        if signature is not None:
            headers["X-Q-Fen-Signature"] = signature
        return (hub or self.hub).request("POST", path, body, headers)

    def signed(self, path, body, secret=SECRET, hub=None):
        return self.post(path, body, sign(body, secret), hub)

    def board(self, mode, game="hollox", hub=None):
        status, data = (hub or self.hub).request("GET", "/v1/leaderboard?game=%s&mode=%s" % (game, mode))
        self.assertEqual(status, 200, data)
        return [(e["bbs"], e["player"], e["score"]) for e in json.loads(data)["scores"]]

    def assert_refused(self, cases, path):
        """Each (name, body, signature, status) is refused with that status and changes nothing."""
        for name, body, signature, status in cases:
            with self.subTest(name):
                before = snapshot(self.hub)
                got, data = self.post(path, body, signature)
                self.assertEqual(got, status, data[:200])
                self.assertIn("error", json.loads(data))
                self.assertEqual(snapshot(self.hub), before)


class EnrolmentTest(HubCase):
    def test_enrolment_gives_a_working_secret_once_per_name(self):
        status, data = self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Enrol One"}')
        self.assertEqual(status, 201, data)
        secret = json.loads(data)["secret"]
        self.assertEqual(len(secret), 48)
        self.assertTrue(set(secret) <= ALPHABET, secret)
        status, data = self.signed("/v1/score", score_body("Enrol One"), secret)
        self.assertEqual((status, json.loads(data)), (200, {"ok": True}))
        # The chat configuration sends the members the other way round.
        before = snapshot(self.hub)
        status, _ = self.post("/v1/enroll/auto", b'{"bbs":"Enrol One","game":"hollox"}')
        self.assertEqual(status, 409)
        self.assertEqual(snapshot(self.hub), before)
        status, data = self.post("/v1/enroll/auto", b'{"bbs":"Enrol Two","game":"hollox"}')
        self.assertEqual(status, 201)
        self.assertNotEqual(json.loads(data)["secret"], secret)

    def test_malformed_enrolments_store_nothing(self):
        self.assert_refused([
            ("empty body", b"", None, 400),
            ("array", b'["hollox"]', None, 400),
            ("no bbs", b'{"game":"hollox"}', None, 400),
            ("empty bbs", b'{"game":"hollox","bbs":""}', None, 400),
            ("bbs of 65 characters", b'{"game":"hollox","bbs":"%s"}' % (b"B" * 65), None, 400),
            ("repeated member", b'{"game":"hollox","bbs":"One","bbs":"Two"}', None, 400),
            ("ESC in the name", b'{"game":"hollox","bbs":"A\\u001b[2JB"}', None, 400),
            ("raw tab in the name", b'{"game":"hollox","bbs":"A\tB"}', None, 400),
            ("C1 control in the name", b'{"game":"hollox","bbs":"A\\u0085B"}', None, 400),
            ("not UTF-8", b'{"game":"hollox","bbs":"A\xffB"}', None, 400),
            ("NUL after the object", b'{"game":"hollox","bbs":"AB"}\x00junk', None, 400),
            ("trailing text", b'{"game":"hollox","bbs":"AB"} {}', None, 400),
        ], "/v1/enroll/auto")

    def test_listed_names_only_and_the_list_read_at_each_enrolment(self):
        allow = os.path.join(WORK, "allow.txt")
        with open(allow, "w") as f:
            f.write("# BBSes that may join\n  Listed BBS  # the first\n\n")
        hub = start_hub("listed", server_args=["--enroll", "list", "--allow", allow])
        self.assertEqual(self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Listed BBS"}', hub=hub)[0], 201)
        before = snapshot(hub)
        for name in (b"Other BBS", b"Listed", b"# the first"):
            with self.subTest(name=name):
                status, _ = self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"%s"}' % name, hub=hub)
                self.assertEqual(status, 403)
        self.assertEqual(snapshot(hub), before)
        with open(allow, "a") as f:
            f.write("Other BBS\n")
        self.assertEqual(self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Other BBS"}', hub=hub)[0], 201)

    def test_closed_hub_refuses_every_enrolment(self):
        closed = start_hub("closed", enroll="refuse")
        before = snapshot(closed)
        status, data = self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Closed BBS"}', hub=closed)
        self.assertEqual(status, 403, data)
        self.assertEqual(snapshot(closed), before)


class ScoreTest(HubCase):
    BBS = "Score BBS"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.hub.register(cls.BBS, SECRET)
        cls.hub.register("Switched Off BBS", SECRET)
        holloxhub.execute(cls.hub.state_dir, "UPDATE bbs SET disabled=1 WHERE name='Switched Off BBS'")

    def test_refusals_change_nothing(self):
        good = score_body(self.BBS)
        altered = good.replace(b"100", b"900")

        def signed(body, secret=SECRET):
            return body, sign(body, secret)

        huge = b'{"bbs":"%s","pad":"%s"}' % (self.BBS.encode(), b"x" * (1 << 20))
        self.assert_refused([
            ("missing signature", good, None, 401),
            ("signature of 63 digits", good, sign(good)[:63], 401),
            ("upper-case signature", good, sign(good).upper(), 401),
            ("wrong secret", *signed(good, OTHER_SECRET), 401),
            ("body changed after signing", altered, sign(good), 401),
            ("unknown BBS", *signed(score_body("Nobody BBS")), 401),
            ("switched-off BBS", *signed(score_body("Switched Off BBS")), 401),
            ("malformed JSON", *signed(b'{"bbs":"Score BBS","score":'), 400),
            ("repeated member", *signed(good[:-1] + b',"score":5}'), 400),
            ("score above 100000000", *signed(score_body(self.BBS, score=100000001)), 400),
            ("negative score", *signed(score_body(self.BBS, score=-1)), 400),
            ("fractional score", *signed(good.replace(b'"score":100', b'"score":100.5')), 400),
            ("score as text", *signed(good.replace(b'"score":100', b'"score":"100"')), 400),
            ("unknown mode", *signed(score_body(self.BBS, mode="weekly")), 400),
            ("upper-case event id", *signed(score_body(self.BBS, event="A" * 64)), 400),
            ("player of 34 bytes", *signed(score_body(self.BBS, player="\u00e9" * 17).replace(b"\\", b"")), 400),
            ("player with a bell", *signed(score_body(self.BBS, player="Ada\\u0007")), 400),
            ("oversized body", *signed(huge), 413),
        ], "/v1/score")

    def test_replayed_event_is_acknowledged_and_counted_once(self):
        first = score_body(self.BBS, player="Replay", score=700, event="e" * 64)
        status, data = self.signed("/v1/score", first)
        self.assertEqual((status, json.loads(data)), (200, {"ok": True}))
        # The same record again, even with another score in it, is the same event.
        for body in (first, score_body(self.BBS, player="Replay", score=999, event="e" * 64)):
            status, data = self.signed("/v1/score", body)
            self.assertEqual((status, json.loads(data)), (200, {"ok": True, "duplicate": True}))
        stored = [e for e in holloxhub.events(self.hub.state_dir) if e["event_id"] == "e" * 64]
        self.assertEqual([(e["player"], e["score"], e["body"]) for e in stored], [("Replay", 700, first.decode())])
        self.assertEqual([r for r in self.board("daily") if r[1] == "Replay"], [(self.BBS, "Replay", 700)])


class RateLimitTest(HubCase):
    def test_a_bbs_over_its_limit_is_refused_and_only_signed_requests_count(self):
        hub = start_hub("rate", server_args=["--rate-limit", "3"])
        hub.register("Busy BBS", SECRET)
        hub.register("Quiet BBS", SECRET)
        for i in range(5):
            body = score_body("Busy BBS", "Forger", i)
            self.assertEqual(self.post("/v1/score", body, sign(body, OTHER_SECRET), hub=hub)[0], 401)
        for i in range(3):
            self.assertEqual(self.signed("/v1/score", score_body("Busy BBS", "Ada", i), hub=hub)[0], 200)
        before = snapshot(hub)
        status, data = self.signed("/v1/score", score_body("Busy BBS", "Ada", 99), hub=hub)
        self.assertEqual(status, 429, data)
        self.assertEqual(snapshot(hub), before)
        self.assertEqual(self.signed("/v1/score", score_body("Quiet BBS", "Bo", 1), hub=hub)[0], 200)


class LeaderboardTest(HubCase):
    def test_best_score_per_player_highest_first_earliest_on_a_tie(self):
        hub = start_hub("boards")
        hub.register("Board One", SECRET)
        hub.register("Board Two", SECRET)
        uploads = [("Board One", "Ada", 100, "daily"), ("Board One", "Bo", 300, "daily"),
                   ("Board One", "Ada", 500, "daily"), ("Board Two", "Cy", 300, "daily"),
                   ("Board Two", "Ada", 50, "daily"), ("Board One", "Ada", 900, "story"),
                   ("Board One", "Jos\u00e9", 200, "story")]
        for bbs, player, score, mode in uploads:
            status, data = self.signed("/v1/score", score_body(bbs, player, score, mode), hub=hub)
            self.assertEqual(status, 200, data)
        self.assertEqual(self.board("daily", hub=hub), [("Board One", "Ada", 500), ("Board One", "Bo", 300),
                                                       ("Board Two", "Cy", 300), ("Board Two", "Ada", 50)])
        self.assertEqual(self.board("story", hub=hub), [("Board One", "Ada", 900), ("Board One", "Jos\u00e9", 200)])
        self.assertEqual(self.board("daily", game="other", hub=hub), [])
        # HOLLOX-SYNC reads names as they are: UTF-8, not \u escapes.
        status, data = hub.request("GET", "/v1/leaderboard?game=hollox&mode=story")
        self.assertIn("Jos\u00e9".encode(), data)
        for query in ("", "?game=hollox", "?mode=daily", "?game=&mode=daily"):
            with self.subTest(query=query):
                self.assertEqual(hub.request("GET", "/v1/leaderboard" + query)[0], 400)

    def test_at_most_fifty_entries(self):
        hub = start_hub("long-board")
        hub.register("Long BBS", SECRET)
        for i in range(55):
            status, _ = self.signed("/v1/score", score_body("Long BBS", "P%02d" % i, 1000 + i), hub=hub)
            self.assertEqual(status, 200)
        board = self.board("daily", hub=hub)
        self.assertEqual(board, [("Long BBS", "P%02d" % i, 1000 + i) for i in range(54, 4, -1)])

    def test_a_store_from_before_the_best_score_table_gives_the_same_boards(self):
        if holloxhub.STORE != "sqlite":
            self.skipTest("the best-score table of the SQLite store")
        hub = start_hub("older-store")
        hub.register("Old BBS", SECRET)

        def upload(player, score, tag):
            body = score_body("Old BBS", player, score, event=hashlib.sha256(tag.encode()).hexdigest())
            self.assertEqual(self.signed("/v1/score", body, hub=hub)[0], 200)

        # Ties between players and a player reaching the same best twice: the first to reach a score
        # ranks higher, and a later equal score does not move anyone.
        for player, score, tag in (("Ann", 300, "a"), ("Bob", 300, "b"), ("Ann", 300, "c"), ("Cy", 100, "d"),
                                   ("Dee", 400, "e"), ("Cy", 400, "f"), ("Bob", 200, "g")):
            upload(player, score, tag)
        expected = [("Old BBS", "Dee", 400), ("Old BBS", "Cy", 400), ("Old BBS", "Ann", 300), ("Old BBS", "Bob", 300)]
        self.assertEqual(self.board("daily", hub=hub), expected)
        # A file written before the table existed is the same file without it, with the boards'
        # index on the events it had then; that index goes, as nothing reads it any more.
        hub.stop()
        holloxhub.execute(hub.state_dir, "DROP TABLE best")
        holloxhub.execute(hub.state_dir, "CREATE INDEX events_board ON events (game, mode, bbs, player, score)")
        hub.start()
        self.assertEqual(self.board("daily", hub=hub), expected)
        self.assertEqual(holloxhub.rows(hub.state_dir, "SELECT name FROM sqlite_master WHERE name='events_board'"), [])
        upload("Bob", 300, "h")
        upload("Ann", 450, "i")
        self.assertEqual(self.board("daily", hub=hub), [("Old BBS", "Ann", 450)] + expected[:2] + expected[3:])


class ChatTest(HubCase):
    S1, S2 = "1" * 32, "2" * 32

    def chat(self, body, secret=SECRET, status=200):
        got, data = self.signed("/v1/chat", body, secret)
        self.assertEqual(got, status, data)
        return json.loads(data), data

    def test_presence_messages_and_cursors(self):
        hub = start_hub("chat")
        self.hub = hub
        hub.register("Chat One", SECRET)
        hub.register("Chat Two", SECRET)
        answer, _ = self.chat(chat_body("Chat One", self.S1))
        self.assertEqual(answer, {"players": 1, "bbses": 1, "chatting": 1, "cursor": 0, "lines": []})
        answer, _ = self.chat(chat_body("Chat Two", self.S2, player="Bob", location="playing"))
        self.assertEqual((answer["players"], answer["bbses"], answer["chatting"]), (2, 2, 1))

        message = chat_body("Chat One", self.S1, op="message", seq=2, text="caf\u00e9 \"ok\"")
        answer, raw = self.chat(message)
        self.assertEqual(answer["lines"], ['Ann (Chat One): caf\u00e9 "ok"'])
        self.assertEqual(answer["cursor"], 1)
        # Lines travel as ASCII JSON: the game's reader takes \u escapes, never raw UTF-8.
        self.assertTrue(raw.isascii(), raw)
        self.assertIn(b"caf\\u00e9", raw)
        # The same message event again is stored once.
        self.chat(message)
        self.assertEqual(len(hub.chat_messages()), 1)

        answer, _ = self.chat(chat_body("Chat Two", self.S2, player="Bob", cursor=1, seq=2))
        self.assertEqual((answer["cursor"], answer["lines"]), (1, []))
        after = []  # the cursor each of 20 more messages left its sender at
        for i in range(20):
            answer, _ = self.chat(chat_body("Chat Two", self.S2, op="message", player="Bob", seq=10 + i,
                                            text="line %d" % i, cursor=after[-1] if after else 1))
            self.assertEqual(answer["lines"], ["Bob (Chat Two): line %d" % i])
            after.append(answer["cursor"])
        self.assertEqual(after, sorted(set(after)))
        lines = ["Bob (Chat Two): line %d" % i for i in range(20)]
        end = after[-1]
        cases = [("new caller", 0, lines[4:], end), ("cursor never given out", end + 50, lines[4:], end),
                 ("after the first message", 1, lines, end), ("after line 17", after[17], lines[18:], end),
                 ("up to date", end, [], end)]
        for name, cursor, want, end in cases:
            with self.subTest(name):
                answer, _ = self.chat(chat_body("Chat One", self.S1, cursor=cursor, seq=40))
                self.assertEqual((answer["lines"], answer["cursor"]), (want, end))

        answer, _ = self.chat(chat_body("Chat Two", self.S2, op="leave", player="Bob", seq=50))
        self.assertEqual(answer, {"ok": True, "players": 1, "bbses": 1, "chatting": 1})
        # A presence not renewed for 35 seconds no longer counts.
        holloxhub.execute(hub.state_dir, "UPDATE presence SET seen = seen - 36")
        answer, _ = self.chat(chat_body("Chat Two", self.S2, player="Bob", location="playing", seq=51))
        self.assertEqual((answer["players"], answer["bbses"], answer["chatting"]), (1, 1, 0))
        # and is dropped from the store.
        self.assertEqual([row[0] for row in snapshot(hub)["presence"]], [self.S2])

    def test_refused_chat_requests_store_nothing(self):
        self.hub.register("Chat Refused", SECRET)

        def message(text, **kw):
            body = chat_body("Chat Refused", self.S1, op="message", text=text, **kw)
            return body, sign(body)

        poll = chat_body("Chat Refused", self.S1)
        self.assert_refused([
            ("ESC sequence", *message("\x1b[2J"), 400),
            ("C1 control (CSI)", *message("a\u009bb"), 400),
            ("DEL", *message("a\x7fb"), 400),
            ("line feed", *message("one\ntwo"), 400),
            ("text of 161 characters", *message("t" * 161), 400),
            ("empty text", *message(""), 400),
            ("control in the player", *message("hi", player="A\x07"), 400),
            ("short session", chat_body("Chat Refused", "1" * 31), sign(chat_body("Chat Refused", "1" * 31)), 400),
            ("unknown op", poll.replace(b'"poll"', b'"shout"'), sign(poll.replace(b'"poll"', b'"shout"')), 400),
            ("seq 0", chat_body("Chat Refused", self.S1, seq=0), sign(chat_body("Chat Refused", self.S1, seq=0)), 400),
            ("wrong secret", poll, sign(poll, OTHER_SECRET), 401),
            ("unsigned", poll, None, 401),
        ], "/v1/chat")


class ServiceTest(HubCase):
    def test_health_routes_and_methods(self):
        cases = [("GET", "/health", 200), ("GET", "/nowhere", 404), ("GET", "/v1/score", 405),
                 ("POST", "/v1/leaderboard?game=hollox&mode=daily", 405), ("GET", "/v1/enroll/auto", 405),
                 ("POST", "/health", 405)]
        for method, path, status in cases:
            with self.subTest(method=method, path=path):
                got, data = self.hub.request(method, path, b"" if method == "POST" else None)
                self.assertEqual(got, status, data)

    def test_metrics_count_what_was_answered(self):
        hub = start_hub("metrics")
        hub.register("Metrics BBS", SECRET)
        body = score_body("Metrics BBS")
        for method, path, data, headers in [("GET", "/health", None, {}), ("GET", "/health", None, {}),
                                            ("GET", "/nowhere", None, {}),
                                            ("POST", "/v1/score", body, {"X-Q-Fen-Signature": sign(body)}),
                                            ("POST", "/v1/score", body, {"X-Q-Fen-Signature": sign(body)}),
                                            ("POST", "/v1/score", body, {})]:
            hub.request(method, path, data, headers)
        status, text = hub.request("GET", "/metrics")
        self.assertEqual(status, 200)
        samples = dict(line.rsplit(" ", 1) for line in text.decode().splitlines() if not line.startswith("#"))
        want = {'hollox_hub_requests_total{endpoint="health",status="200"}': "2",
                'hollox_hub_requests_total{endpoint="other",status="404"}': "1",
                'hollox_hub_requests_total{endpoint="score",status="200"}': "2",
                'hollox_hub_requests_total{endpoint="score",status="401"}': "1",
                'hollox_hub_score_events_total{result="stored"}': "1",
                'hollox_hub_score_events_total{result="repeated"}': "1",
                "hollox_hub_connections_open": "1"}
        self.assertEqual({k: samples.get(k) for k in want}, want)
        self.assertNotIn('hollox_hub_requests_total{endpoint="chat",status="200"}', samples)
        self.assertGreater(float(samples['hollox_hub_request_seconds_total{endpoint="score"}']), 0)

    def test_expect_continue_is_answered_before_the_body_is_sent(self):
        import socket
        self.hub.register("Continue BBS", SECRET)
        body = score_body("Continue BBS", "Patient", 5)
        context = ssl.create_default_context(cafile=self.hub.ca_pem)
        with socket.create_connection(("127.0.0.1", self.hub.port), timeout=30) as raw, \
                context.wrap_socket(raw, server_hostname="localhost") as tls:
            tls.sendall(b"POST /v1/score HTTP/1.1\r\nHost: localhost\r\nContent-Length: %d\r\n"
                        b"X-Q-Fen-Signature: %s\r\nExpect: 100-continue\r\n\r\n" % (len(body), sign(body).encode()))
            head = b""
            while not head.endswith(b"\r\n\r\n"):
                head += tls.recv(1)
            self.assertTrue(head.startswith(b"HTTP/1.1 100 Continue\r\n"), head)
            tls.sendall(body)
            reply = http.client.HTTPResponse(tls)
            reply.begin()
            self.assertEqual((reply.status, reply.read()), (200, b'{"ok":true}'))

    def test_keep_alive_serves_several_requests_on_one_connection(self):
        context = ssl.create_default_context(cafile=self.hub.ca_pem)
        conn = http.client.HTTPSConnection("localhost", self.hub.port, context=context, timeout=30)
        try:
            conn.request("GET", "/health")
            first = conn.getresponse()
            self.assertEqual((first.status, json.loads(first.read())), (200, {"ok": True}))
            sock = conn.sock
            conn.request("GET", "/v1/leaderboard?game=hollox&mode=story")
            second = conn.getresponse()
            self.assertEqual(second.status, 200)
            self.assertEqual(json.loads(second.read()), {"scores": []})
            self.assertIs(conn.sock, sock)
        finally:
            conn.close()

    def test_sigterm_closes_idle_connections_at_once_and_answers_a_request_under_way(self):
        hub = start_hub("prompt-stop")
        hub.register("Stop BBS", SECRET)
        context = ssl.create_default_context(cafile=hub.ca_pem)

        def connect():
            raw = socket.create_connection(("127.0.0.1", hub.port), timeout=10)
            conn = context.wrap_socket(raw, server_hostname="localhost")
            self.addCleanup(conn.close)
            return conn

        def answer(conn):
            reply = http.client.HTTPResponse(conn)
            reply.begin()
            return reply.status, reply.getheader("Connection"), reply.read()

        idle = connect()
        idle.sendall(b"GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n")
        self.assertEqual(answer(idle), (200, None, b'{"ok":true}'))
        body = score_body("Stop BBS", "Late", 77)
        busy = connect()
        busy.sendall(b"POST /v1/score HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                     b"X-Q-Fen-Signature: %s\r\nContent-Length: %d\r\n\r\n%s"
                     % (sign(body).encode(), len(body), body[:20]))
        time.sleep(0.5)  # the hub has the request's first bytes
        proc = hub.proc
        signalled = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        # The idle connection is closed without waiting for its time-out ...
        self.assertEqual(idle.recv(100), b"")
        # ... while the request under way is finished and answered, its connection closed after it.
        busy.sendall(body[20:])
        self.assertEqual(answer(busy), (200, "close", b'{"ok":true}'))
        self.assertEqual(proc.wait(10), 0)
        # Well inside the three seconds after which a stop no longer waits for open connections.
        self.assertLess(time.monotonic() - signalled, 2.5)
        proc.stdout.close()
        hub.proc = None
        self.assertEqual([e["player"] for e in hub.events("Stop BBS")], ["Late"])

    def test_sigterm_stops_cleanly_keeps_the_store_and_never_logs_a_secret(self):
        hub = start_hub("restart")
        status, data = self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Restart BBS"}', hub=hub)
        self.assertEqual(status, 201)
        secret = json.loads(data)["secret"]
        body = score_body("Restart BBS", "Kept", 4242)
        self.assertEqual(self.signed("/v1/score", body, secret, hub=hub)[0], 200)
        # A client keeping its connection open does not hold the stop up for good.
        idle = http.client.HTTPSConnection("localhost", hub.port, timeout=30,
                                           context=ssl.create_default_context(cafile=hub.ca_pem))
        self.addCleanup(idle.close)
        idle.request("GET", "/health")
        self.assertEqual(idle.getresponse().read(), b'{"ok":true}')
        proc = hub.proc
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(20), 0)
        hub.proc.stdout.close()
        hub.proc = None
        hub.start()
        self.assertEqual(self.board("daily", hub=hub), [("Restart BBS", "Kept", 4242)])
        self.assertEqual(self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Restart BBS"}', hub=hub)[0], 409)
        with open(os.path.join(hub.state_dir, "hub.log"), encoding="utf-8") as f:
            log = f.read()
        self.assertNotIn(secret, log)
        self.assertNotIn(sign(body, secret), log)
        lines = log.splitlines()
        self.assertTrue(any("event=stopped" in line for line in lines), log)
        # A hub pinned to one core runs one network thread.
        threads = [re.search(r" threads=(\d+)", line).group(1) for line in lines if "event=listening" in line]
        self.assertTrue(threads, log)
        if holloxhub.ONE_CORE:
            self.assertEqual(set(threads), {"1"})
        for line in lines:
            self.assertRegex(line, LOG_LINE)


class AdminTest(HubCase):
    def admin(self, *words, status=0, given=b""):
        done = subprocess.run([holloxhub.SERVER, "admin", "--db", holloxhub.db_setting(self.hub.state_dir)] + list(words), capture_output=True,
                              input=given, timeout=30)
        self.assertEqual(done.returncode, status, done.stderr)
        return done.stdout.decode()

    def test_list_disable_enable_rekey_and_export_on_a_serving_hub(self):
        status, data = self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Admin One"}')
        self.assertEqual(status, 201)
        secret = json.loads(data)["secret"]
        self.hub.register("Admin Two", SECRET)
        daily, story = score_body("Admin One", "Ada", 300), score_body("Admin One", "Ada", 800, "story")
        for body in (daily, story):
            self.assertEqual(self.signed("/v1/score", body, secret)[0], 200)
        # The class's hub is shared: other tests' BBSes may be listed too.
        mine = [line for line in self.admin("list").splitlines(True) if line.split("\t")[0] in ("Admin One", "Admin Two")]
        self.assertEqual(mine, ["Admin One\thollox\tenrolled\tactive\t2\n", "Admin Two\thollox\tentered\tactive\t0\n"])

        self.assertEqual(self.admin("disable", "Admin One"), "Admin One\tdisabled\n")
        later = score_body("Admin One", "Bo", 100)
        self.assertEqual(self.signed("/v1/score", later, secret)[0], 401)
        self.assertIn("Admin One\thollox\tenrolled\tdisabled\t2\n", self.admin("list"))
        self.assertEqual(self.admin("enable", "Admin One"), "Admin One\tactive\n")
        self.assertEqual(self.signed("/v1/score", later, secret)[0], 200)

        fresh = self.admin("rekey", "Admin One").strip()
        self.assertEqual(len(fresh), 48)
        self.assertTrue(set(fresh) <= ALPHABET and fresh != secret)
        self.assertEqual(self.signed("/v1/score", score_body("Admin One", "Cy", 1), secret)[0], 401)
        self.assertEqual(self.signed("/v1/score", score_body("Admin One", "Cy", 1), fresh)[0], 200)

        self.assertEqual(self.admin("export"), "daily\t1\tAdmin One\tAda\t300\n"
                                               "daily\t2\tAdmin One\tBo\t100\n"
                                               "daily\t3\tAdmin One\tCy\t1\n"
                                               "story\t1\tAdmin One\tAda\t800\n")
        self.assertEqual(self.admin("export", "other"), "")

    def test_add_at_a_terminal_does_not_show_the_secret_typed(self):
        command = [holloxhub.SERVER, "admin", "--db", holloxhub.db_setting(self.hub.state_dir), "add", "Typed Key"]
        pid, terminal = pty.fork()
        if pid == 0:
            os.execv(command[0], command)
        seen = b""

        def read_more():
            """False once the program has ended and closed its side, or has said nothing for 10 s."""
            nonlocal seen
            if not select.select([terminal], [], [], 10)[0]:
                return False
            try:
                got = os.read(terminal, 1024)
            except OSError:
                return False
            seen += got
            return bool(got)

        try:
            while b"Secret for Typed Key: " not in seen:
                self.assertTrue(read_more(), "no prompt at the terminal: %r" % seen)
            os.write(terminal, SECRET.encode() + b"\r")
            while read_more():
                pass
        finally:
            deadline = time.time() + 10
            ended = os.waitpid(pid, os.WNOHANG)
            while ended == (0, 0) and time.time() < deadline:
                time.sleep(0.05)
                ended = os.waitpid(pid, os.WNOHANG)
            if ended == (0, 0):  # still waiting for its secret
                os.kill(pid, signal.SIGKILL)
                ended = os.waitpid(pid, 0)
            os.close(terminal)
        self.assertEqual(os.waitstatus_to_exitcode(ended[1]), 0, seen)
        self.assertNotIn(SECRET.encode(), seen)
        self.assertIn(b"Typed Key\tadded", seen)
        self.assertIn("Typed Key\thollox\tentered\tactive\t0\n", self.admin("list"))
        stored = holloxhub.rows(self.hub.state_dir, "SELECT secret FROM bbs WHERE name=?", ("Typed Key",))
        self.assertEqual(stored, [{"secret": SECRET}])

    def test_add_takes_the_secret_from_standard_input_and_messages_lists_the_chat(self):
        self.assertEqual(self.admin("add", "Hand Entered", given=SECRET.encode() + b"\n"), "Hand Entered\tadded\n")
        self.assertIn("Hand Entered\thollox\tentered\tactive\t0\n", self.admin("list"))
        body = chat_body("Hand Entered", "3" * 32, op="message", text="by hand")
        self.assertEqual(self.signed("/v1/chat", body)[0], 200)
        self.assertEqual(self.admin("messages"), "Ann (Hand Entered): by hand\n")
        self.assertEqual(self.admin("messages", "other"), "")
        before = snapshot(self.hub)
        for name, words, given in [("taken name", ["add", "Hand Entered"], SECRET),
                                   ("short secret", ["add", "Short Key"], "x" * 31),
                                   ("secret with a quote", ["add", "Quote Key"], SECRET + '"'),
                                   ("no secret", ["add", "No Key"], ""),
                                   ("name with ESC", ["add", "Esc\x1b[2J"], SECRET)]:
            with self.subTest(name):
                self.assertEqual(self.admin(*words, status=1, given=given.encode() + b"\n"), "")
        self.assertEqual(snapshot(self.hub), before)

    def test_refused_commands_change_nothing(self):
        self.hub.register("Admin Kept", SECRET)
        before = snapshot(self.hub)
        for words in (["disable", "Nobody"], ["rekey", "Nobody"], ["remove", "Admin Kept"], ["disable"],
                      ["list", "extra"]):
            with self.subTest(words=words):
                self.assertEqual(self.admin(*words, status=1), "")
        self.assertEqual(snapshot(self.hub), before)
        missing = os.path.join(WORK, "no-such.sqlite3")
        done = subprocess.run([holloxhub.SERVER, "admin", "--db", "sqlite:" + missing, "list"], capture_output=True,
                              timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertFalse(os.path.exists(missing))


class ConfigTest(unittest.TestCase):
    """The program started by hand: the configuration file, the command line over it, and refusals."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="hollox-hubconf-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.pem, self.key = hubfixture.certs.issue_server(hubfixture.args.ca, self.work, ["localhost", "127.0.0.1"])

    def conf(self, text):
        path = os.path.join(self.work, "hub.conf")
        with open(path, "w") as f:
            f.write(text)
        return path

    def start(self, *args):
        proc = subprocess.Popen([holloxhub.SERVER] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        url = holloxhub.url_of(proc.stdout.readline().decode())
        self.assertIsNotNone(url, proc.stderr.read(2000) if proc.poll() is not None else "no listening line")
        return proc, url

    def enrol_status(self, url, name):
        context = ssl.create_default_context(cafile=os.path.join(hubfixture.args.ca, "ca.pem"))
        conn = http.client.HTTPSConnection("localhost", int(url.rsplit(":", 1)[1]), context=context, timeout=30)
        try:
            conn.request("POST", "/v1/enroll/auto", body=b'{"game":"hollox","bbs":"%s"}' % name.encode())
            return conn.getresponse().status
        finally:
            conn.close()

    def test_file_keys_and_command_line_over_them(self):
        db = os.path.join(self.work, "hub.sqlite3")
        conf = self.conf("# a hub for the test\nlisten = 127.0.0.1:0\ncert = %s\nkey=%s\n db = sqlite:%s \n"
                         "enroll = closed  # nobody joins\n" % (self.pem, self.key, db))
        for extra, status in (([], 403), (["--enroll", "auto"], 201), (["--enroll=auto"], 201)):
            with self.subTest(extra=extra):
                proc, url = self.start("--config", conf, *extra)
                self.assertEqual(self.enrol_status(url, "Conf %d" % len(extra) + "".join(extra)), status)
                proc.send_signal(signal.SIGINT)
                self.assertEqual(proc.wait(20), 0)
        self.assertTrue(os.path.exists(db))
        self.assertEqual(os.stat(db).st_mode & 0o777, 0o600)

    def test_sqlite_synchronous_option_keeps_the_same_file(self):
        db = os.path.join(self.work, "hub.sqlite3")
        for mode in ("normal", "full"):
            with self.subTest(mode):
                proc, url = self.start("--listen", "127.0.0.1:0", "--cert", self.pem, "--key", self.key,
                                       "--db", "sqlite:%s?synchronous=%s" % (db, mode))
                self.assertEqual(self.enrol_status(url, "Sync " + mode), 201)
                proc.send_signal(signal.SIGINT)
                self.assertEqual(proc.wait(20), 0)
        with sqlite3.connect(db) as stored:
            self.assertEqual(stored.execute("SELECT name FROM bbs ORDER BY name").fetchall(),
                             [("Sync full",), ("Sync normal",)])

    def test_bad_settings_refuse_to_start(self):
        db = "sqlite:" + os.path.join(self.work, "hub.sqlite3")
        base = ["--listen", "127.0.0.1:0", "--cert", self.pem, "--key", self.key, "--db", db]
        cases = [
            ("unknown key in the file", ["--config", self.conf("listen = 127.0.0.1:0\nport = 1\n")] + base, "hub.conf:2"),
            ("missing file", ["--config", os.path.join(self.work, "none.conf")] + base, "cannot read"),
            ("no database", base[:6], "must all be given"),
            ("unknown backend", base[:6] + ["--db", "mysql:x"], "no database backend"),
            ("SQLite sync neither full nor normal", base[:6] + ["--db", db + "?synchronous=off"], "synchronous=full"),
            ("listen without a port", ["--listen", "127.0.0.1"] + base[2:], "listen must be"),
            ("enroll neither auto, closed nor list", base + ["--enroll", "open"], "enroll must be"),
            ("enroll list without its file", base + ["--enroll", "list"], "allow names the file"),
            ("an allow file without enroll list", base + ["--allow", "x.txt"], "allow names the file"),
            ("rate limit not a number", base + ["--rate-limit", "many"], "rate-limit must be"),
            ("missing certificate", ["--listen", "127.0.0.1:0", "--cert", "/nonexistent.pem"] + base[4:], "event=tls"),
            ("unknown option", base + ["--port", "1"], "--port"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                done = subprocess.run([holloxhub.SERVER] + args, capture_output=True, timeout=30)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stdout, b"")
                self.assertIn(message.encode(), done.stderr)


if __name__ == "__main__":
    hubfixture.run_tests()
