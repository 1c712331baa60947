"""The test Score Hub, tested for what the clients' tests rely on: signatures, de-duplication,
enrolment rules, ranking, the chat stream, every fault switch, the TLS refusals and the CA fixture."""

import hashlib
import hmac
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
import warnings

import hubfixture
from hubfixture import Hub

SECRET = "s3cret-for-tests-0123456789abcdefghij"


def sign(body, secret=SECRET):
    return hmac.new(secret.encode(), body, hashlib.sha256).hexdigest()


def score_body(event_id="a" * 64, player="Ann", mode="daily", score=42, bbs="Test BBS", **extra):
    fields = {"game": "hollox", "bbs": bbs, "player": player, "mode": mode, "score": score,
              "timestamp": 1700000000, "event_id": event_id}
    fields.update(extra)
    return json.dumps(fields, separators=(",", ":")).encode()


def event_id(n):
    return hashlib.sha256(b"event %d" % n).hexdigest()


def ca_dir():
    return hubfixture.args.ca or os.path.join(tempfile.gettempdir(), "hollox-testhub-ca")


class ScratchCase(unittest.TestCase):
    """A scratch directory per test class, self.tmp, for the hubs' states."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="testhub-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)


class HubCase(unittest.TestCase):
    """A private hub per test class (per test with per_test), with "Test BBS" registered under SECRET."""

    per_test = False

    @classmethod
    def start_hub(cls):
        cls.tmp = tempfile.mkdtemp(prefix="testhub-")
        cls.hub = Hub(os.path.join(cls.tmp, "state"), ca_dir()).start()
        cls.hub.register("Test BBS", SECRET)

    @classmethod
    def stop_hub(cls):
        cls.hub.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def setUpClass(cls):
        if not cls.per_test:
            cls.start_hub()

    @classmethod
    def tearDownClass(cls):
        if not cls.per_test:
            cls.stop_hub()

    def setUp(self):
        if self.per_test:
            self.start_hub()
            self.addCleanup(self.stop_hub)

    def post(self, path, body, signature=None):
        headers = {"Content-Type": "application/json"}
        if signature is not None:
            headers["X-Q-Fen-Signature"] = signature
        return self.hub.request("POST", path, body, headers)

    def post_signed(self, path, body, secret=SECRET):
        return self.post(path, body, sign(body, secret))

    def get(self, path):
        return self.hub.request("GET", path)


class EnrolmentTest(HubCase):
    def test_both_member_orders_enrol_with_a_fresh_printable_secret(self):
        secrets = []
        for i, template in enumerate(['{"game":"hollox","bbs":"%s"}', '{"bbs":"%s","game":"hollox"}']):
            with self.subTest(template=template):
                status, data = self.post("/v1/enroll/auto", (template % ("Order BBS %d" % i)).encode())
                self.assertEqual(status, 201)
                secret = json.loads(data)["secret"]
                self.assertEqual(len(secret), 48)
                # Stored as-is in hub/sync.json and chat.json: printable, nothing that needs escaping.
                self.assertRegex(secret, r'\A[\x21-\x7e]+\Z')
                self.assertNotRegex(secret, r'["\\`]')
                secrets.append(secret)
        self.assertNotEqual(secrets[0], secrets[1])

    def test_enrolled_secret_signs_scores(self):
        _, data = self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Signer BBS"}')
        secret = json.loads(data)["secret"]
        body = score_body(event_id(900), bbs="Signer BBS")
        self.assertEqual(self.post_signed("/v1/score", body, secret)[0], 200)
        self.assertEqual(self.post_signed("/v1/score", score_body(event_id(901), bbs="Signer BBS"))[0], 401)

    def test_a_name_enrolled_before_is_refused_in_either_order(self):
        self.assertEqual(self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Twice BBS"}')[0], 201)
        for body in (b'{"game":"hollox","bbs":"Twice BBS"}', b'{"bbs":"Twice BBS","game":"hollox"}'):
            with self.subTest(body=body):
                status, data = self.post("/v1/enroll/auto", body)
                self.assertEqual(status, 409)
                self.assertNotIn("secret", json.loads(data))
        # A test's registered name counts as taken too.
        self.assertEqual(self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Test BBS"}')[0], 409)

    def test_malformed_requests_are_refused(self):
        for body in (b"", b"not json", b"[]", b'{"game":"hollox"}', b'{"bbs":"No Game"}',
                     b'{"game":"hollox","bbs":7}', b'{"game":"hollox","bbs":""}',
                     b'{"game":"hollox","bbs":"Tab\\tBBS"}', b'{"game":"hollox","bbs":"%s"}' % (b"x" * 65),
                     b'{"game":"hollox","bbs":"Dup A","bbs":"Dup B"}'):
            with self.subTest(body=body):
                status, data = self.post("/v1/enroll/auto", body)
                self.assertEqual(status, 400)
                self.assertIn("error", json.loads(data))

    def test_enrolment_switched_off_at_run_time_is_refused_with_403(self):
        self.hub.set_enroll("refuse")
        try:
            status, data = self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Closed BBS"}')
            self.assertEqual(status, 403)
            self.assertIn("error", json.loads(data))
        finally:
            self.hub.set_enroll("allow")
        self.assertEqual(self.post("/v1/enroll/auto", b'{"game":"hollox","bbs":"Closed BBS"}')[0], 201)
        self.assertEqual(self.post("/_test/enroll?mode=maybe", b"")[0], 400)


class EnrolmentOptionsTest(ScratchCase):
    def test_command_line_enrolment_options(self):
        cases = [({"enroll": "refuse"}, 403), ({"enroll_status": 200}, 200), ({}, 201)]
        for options, status in cases:
            with self.subTest(options=options):
                with Hub(os.path.join(self.tmp, "s%d" % status), ca_dir(), **options) as hub:
                    got, data = hub.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Opt BBS"}')
                    self.assertEqual(got, status)
                    self.assertEqual("secret" in json.loads(data), status != 403)


class ScoreTest(HubCase):
    def test_signature_is_checked(self):
        body = score_body(event_id(1))
        good = sign(body)
        cases = [
            ("missing", None),
            ("empty", ""),
            ("one digit changed", good[:-1] + ("0" if good[-1] != "0" else "1")),
            ("upper case", good.upper()),
            ("63 digits", good[:63]),
            ("of another body", sign(score_body(event_id(2)))),
            ("under another key", sign(body, SECRET + "x")),
        ]
        for name, signature in cases:
            with self.subTest(name):
                status, data = self.post("/v1/score", body, signature)
                self.assertEqual(status, 401)
                self.assertNotIn(b'"ok":true', data)
        self.assertNotIn(event_id(1), [e["event_id"] for e in self.hub.events()])
        status, data = self.post("/v1/score", body, good)
        self.assertEqual((status, json.loads(data)["ok"]), (200, True))

    def test_unknown_bbs_is_refused(self):
        body = score_body(event_id(3), bbs="Stranger BBS")
        self.assertEqual(self.post_signed("/v1/score", body)[0], 401)
        self.assertEqual(self.hub.events("Stranger BBS"), [])

    def test_events_are_stored_once_per_event_id(self):
        first = score_body(event_id(10), player="Dee", score=5)
        self.assertEqual(self.post_signed("/v1/score", first)[1], b'{"ok":true}')
        # A repeat, even with a later upload time, is acknowledged and stores nothing.
        again = score_body(event_id(10), player="Dee", score=5, timestamp=1700000999)
        status, data = self.post_signed("/v1/score", again)
        self.assertEqual(status, 200)
        self.assertTrue(json.loads(data)["ok"])
        self.assertEqual(self.post_signed("/v1/score", score_body(event_id(11), player="Dee", score=5))[0], 200)
        stored = [e for e in self.hub.events("Test BBS") if e["player"] == "Dee"]
        self.assertEqual([e["event_id"] for e in stored], [event_id(10), event_id(11)])
        self.assertEqual(stored[0]["body"], first.decode())
        self.assertEqual(stored[0]["timestamp"], 1700000000)

    def test_fields_are_checked(self):
        cases = [
            ("mode", {"mode": "weekly"}),
            ("score text", {"score": "42"}),
            ("score negative", {"score": -1}),
            ("score too high", {"score": 100000001}),
            ("score fraction", {"score": 1.5}),
            ("score boolean", {"score": True}),
            ("empty player", {"player": ""}),
            ("long player", {"player": "p" * 33}),
            ("player control", {"player": "a\tb"}),
            ("short event_id", {"event_id": "a" * 63}),
            ("upper-case event_id", {"event_id": "A" * 64}),
            ("timestamp text", {"timestamp": "now"}),
            ("no game", {"game": None}),
        ]
        for i, (name, change) in enumerate(cases):
            with self.subTest(name):
                fields = json.loads(score_body(event_id(100 + i)))
                fields.update(change)
                body = json.dumps({k: v for k, v in fields.items() if v is not None}).encode()
                self.assertEqual(self.post_signed("/v1/score", body)[0], 400)
        self.assertFalse(any(e["event_id"] == event_id(100 + i) for e in self.hub.events()
                             for i in range(len(cases))))
        self.assertEqual(self.post_signed("/v1/score", score_body(event_id(99), score=100000000))[0], 200)


class LeaderboardTest(HubCase):
    def test_best_score_per_player_highest_first_per_mode(self):
        self.hub.register("Other BBS", SECRET)
        uploads = [("Test BBS", "Ann", "daily", 30), ("Test BBS", "Bob", "daily", 50),
                   ("Other BBS", "Ann", "daily", 40), ("Test BBS", "Ann", "daily", 70),
                   ("Test BBS", "Ann", "daily", 10), ("Test BBS", "Cy", "story", 999),
                   ("Other BBS", "Dee", "daily", 50)]
        for i, (bbs, player, mode, score) in enumerate(uploads):
            body = score_body(event_id(200 + i), player=player, mode=mode, score=score, bbs=bbs)
            self.assertEqual(self.post_signed("/v1/score", body)[0], 200)
        status, data = self.get("/v1/leaderboard?game=hollox&mode=daily")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(data)["scores"], [
            {"bbs": "Test BBS", "player": "Ann", "score": 70},
            {"bbs": "Test BBS", "player": "Bob", "score": 50},   # reached 50 before Dee did
            {"bbs": "Other BBS", "player": "Dee", "score": 50},
            {"bbs": "Other BBS", "player": "Ann", "score": 40},
        ])
        # Members in the order bbs, player, score, flat objects: what HOLLOX-SYNC's matcher reads.
        self.assertIn(b'{"bbs":"Test BBS","player":"Ann","score":70}', data)
        self.assertEqual(json.loads(self.get("/v1/leaderboard?game=hollox&mode=story")[1])["scores"],
                         [{"bbs": "Test BBS", "player": "Cy", "score": 999}])
        self.assertEqual(json.loads(self.get("/v1/leaderboard?game=other&mode=daily")[1])["scores"], [])

    def test_query_needs_game_and_mode(self):
        for query in ("", "?game=hollox", "?mode=daily", "?game=&mode=daily"):
            with self.subTest(query=query):
                self.assertEqual(self.get("/v1/leaderboard" + query)[0], 400)
        self.assertEqual(self.hub.request("POST", "/v1/leaderboard?game=hollox&mode=daily", b"{}")[0], 405)


class SyntheticLeaderboardTest(ScratchCase):
    def test_leaderboard_entries_option(self):
        for count in (25, 0):
            with self.subTest(count=count), Hub(os.path.join(self.tmp, str(count)), ca_dir(),
                                                leaderboard_entries=count) as hub:
                for mode in ("daily", "story"):
                    status, data = hub.request("GET", "/v1/leaderboard?game=hollox&mode=" + mode)
                    scores = json.loads(data)["scores"]
                    self.assertEqual((status, len(scores)), (200, count))
                    self.assertEqual([s["score"] for s in scores],
                                     sorted((s["score"] for s in scores), reverse=True))
                    self.assertEqual(len({s["player"] for s in scores}), count)
                    self.assertTrue(all(s["player"].startswith(mode.capitalize()) for s in scores))


class ChatClient:
    """One visit's chat session as the game's worker speaks it."""

    def __init__(self, case, bbs, player, secret=SECRET):
        self.case, self.bbs, self.player, self.secret = case, bbs, player, secret
        self.session = os.urandom(16).hex()
        self.caller = hashlib.sha256(player.encode()).hexdigest()
        self.seq = 0
        self.cursor = 0

    def body(self, op, location="playing", event=None, text=None):
        self.seq += 1
        body = ('{"bbs":"%s","game":"hollox","session":"%s","op":"%s","seq":%d,"timestamp":%d,'
                '"player":"%s","caller":"%s","location":"%s","cursor":%d'
                % (self.bbs, self.session, op, self.seq, int(time.time()), self.player, self.caller,
                   location, self.cursor))
        if event is not None:
            body += ',"event":"%s","text":"%s"' % (event, text)
        return (body + "}").encode()

    def send(self, op, location="playing", event=None, text=None):
        status, data = self.case.post_signed("/v1/chat", self.body(op, location, event, text), self.secret)
        self.case.assertEqual(status, 200, data)
        reply = json.loads(data)
        if op != "leave":
            self.cursor = reply["cursor"]
        return reply


def counters(reply):
    return reply["players"], reply["bbses"], reply["chatting"]


class ChatTest(HubCase):
    """A hub per test: the counters are the whole lobby's."""

    per_test = True

    def setUp(self):
        super().setUp()
        self.hub.register("Chat One", SECRET)
        self.hub.register("Chat Two", SECRET)

    def test_presence_counters_and_the_line_stream(self):
        a = ChatClient(self, "Chat One", "Alice")
        b = ChatClient(self, "Chat Two", "Bob")
        c = ChatClient(self, "Chat Two", "Cid")
        self.assertEqual(counters(a.send("poll")), (1, 1, 0))
        self.assertEqual(counters(b.send("poll", "chat")), (2, 2, 1))
        first = c.send("poll", "chat")
        self.assertEqual(counters(first), (3, 2, 2))
        self.assertEqual(first["lines"], [])

        said = b.send("message", "chat", "1" * 32, "hello from two")
        self.assertEqual(said["lines"], ["Bob (Chat Two): hello from two"])  # the sender sees its own line
        self.assertGreater(said["cursor"], 0)
        # The others get the line once, then nothing new at the same cursor.
        for client in (a, c):
            self.assertEqual(client.send("poll", "chat")["lines"], ["Bob (Chat Two): hello from two"])
            again = client.send("poll", "chat")
            self.assertEqual(again["lines"], [])
            self.assertEqual(again["cursor"], said["cursor"])
        self.assertEqual(counters(a.send("poll", "chat")), (3, 2, 3))

        bye = c.send("leave")
        self.assertTrue(bye["ok"])
        self.assertEqual(counters(a.send("poll", "playing")), (2, 2, 1))

    def test_messages_are_deduplicated_by_event(self):
        a = ChatClient(self, "Chat One", "Ada")
        b = ChatClient(self, "Chat Two", "Ben")
        b.send("poll", "chat")
        event = "ab" * 16
        a.send("message", "chat", event, "only once")
        # The worker resends a message whose reply it lost, with the same event and a new seq.
        a.cursor = 0
        resent = a.send("message", "chat", event, "only once")
        self.assertEqual(resent["lines"].count("Ada (Chat One): only once"), 1)
        self.assertEqual(b.send("poll", "chat")["lines"].count("Ada (Chat One): only once"), 1)
        self.assertEqual([m["text"] for m in self.hub.chat_messages("Chat One")].count("only once"), 1)
        # The same event from another BBS is its own message.
        b.send("message", "chat", event, "only once")
        self.assertEqual(len([m for m in self.hub.chat_messages() if m["event"] == event]), 2)

    def test_a_new_caller_gets_recent_history_then_pages_and_a_stale_cursor_is_reset(self):
        a = ChatClient(self, "Chat One", "Hist")
        for i in range(60):
            a.send("message", "chat", "%032x" % (1000 + i), "line %d" % i)
        late = ChatClient(self, "Chat Two", "Late")
        lines = late.send("poll", "chat")["lines"]
        self.assertEqual(lines, ["Hist (Chat One): line %d" % i for i in range(44, 60)])
        late.cursor = 10 ** 9   # from before a hub reset
        self.assertEqual(late.send("poll", "chat")["lines"], lines)
        # From the first line on: at most 50 a reply, then the rest from the cursor the hub gave.
        late.cursor = a.cursor - 59
        self.assertEqual(late.send("poll", "chat")["lines"], ["Hist (Chat One): line %d" % i for i in range(1, 51)])
        self.assertEqual(late.send("poll", "chat")["lines"], ["Hist (Chat One): line %d" % i for i in range(51, 60)])
        self.assertEqual(late.send("poll", "chat")["lines"], [])

    def test_chat_requests_are_signed_and_checked(self):
        a = ChatClient(self, "Chat One", "Eve")
        body = a.body("poll")
        self.assertEqual(self.post("/v1/chat", body)[0], 401)
        self.assertEqual(self.post("/v1/chat", body, sign(body, "wrong" * 8))[0], 401)
        cases = [("op", b'"op":"poll"', b'"op":"shout"'),
                 ("location", b'"location":"playing"', b'"location":"lobby"'),
                 ("session", b'"session":"', b'"session":"zz'),
                 ("seq", b'"seq":', b'"seq":-'),
                 ("caller", b'"caller":"', b'"caller":"A')]
        for name, old, new in cases:
            with self.subTest(name):
                bad = a.body("poll").replace(old, new, 1)
                self.assertNotEqual(bad, body)
                self.assertEqual(self.post_signed("/v1/chat", bad)[0], 400)
        no_text = a.body("message", "chat").replace(b"}", b',"event":"%s"}' % (b"c" * 32))
        self.assertEqual(self.post_signed("/v1/chat", no_text)[0], 400)
        too_long = a.body("message", "chat", "d" * 32, "x" * 161)
        self.assertEqual(self.post_signed("/v1/chat", too_long)[0], 400)
        self.assertEqual([m for m in self.hub.chat_messages() if m["player"] == "Eve"], [])


class FaultTest(ScratchCase):
    """Each fault switch, seen on its endpoint; the other endpoints keep working."""

    def requests(self, hub):
        """One well-formed request per endpoint, as (endpoint, method, path, body, headers)."""
        hub.register("Fault BBS", SECRET)
        score = score_body(event_id(7), bbs="Fault BBS")
        chat = ChatClient(None, "Fault BBS", "Fay").body("poll")
        return [
            ("enroll", "POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Fault New"}', {}),
            ("score", "POST", "/v1/score", score, {"X-Q-Fen-Signature": sign(score)}),
            ("leaderboard", "GET", "/v1/leaderboard?game=hollox&mode=daily", None, {}),
            ("chat", "POST", "/v1/chat", chat, {"X-Q-Fen-Signature": sign(chat)}),
        ]

    def check_normal(self, endpoint, status, data):
        self.assertEqual(status, 201 if endpoint == "enroll" else 200, (endpoint, data))
        json.loads(data)

    def test_each_fault_hits_only_its_endpoint(self):
        every = ("enroll", "score", "leaderboard", "chat")
        table = [("status500", every), ("oversize", every), ("nonjson", every), ("noack", ("score",)),
                 ("escapes", ("chat", "leaderboard"))]
        for kind, targets in table:
            for target in targets:
                with self.subTest(fault=target + "=" + kind):
                    state = os.path.join(self.tmp, "%s-%s" % (target, kind))
                    with Hub(state, ca_dir(), fault=[target + "=" + kind]) as hub:
                        for endpoint, method, path, body, headers in self.requests(hub):
                            status, data = hub.request(method, path, body, headers)
                            if endpoint == target:
                                self.check_fault(kind, endpoint, status, data)
                            else:
                                self.check_normal(endpoint, status, data)
                        if target == "score":
                            self.assertEqual(hub.events(), [], "a faulted score must not be stored")

    def check_fault(self, kind, endpoint, status, data):
        if kind == "status500":
            self.assertEqual(status, 500)
            self.assertLess(len(data), 200)
            self.assertTrue(data.strip().decode("ascii").isprintable(), data)
        elif kind == "oversize":
            self.assertEqual((status, len(data)), (200, 100000))
            self.assertIsInstance(json.loads(data), dict)
        elif kind == "nonjson":
            self.assertEqual(status, 200)
            self.assertRaises(ValueError, json.loads, data)
        elif kind == "noack":
            self.assertEqual(status, 200)
            self.assertNotIn(b'"ok":true', data)
        elif kind == "escapes" and endpoint == "chat":
            self.assertEqual(status, 200)
            lines = json.loads(data)["lines"]
            joined = "".join(lines)
            for needle in ("\x1b[", "\t", "\r", "\n", "\u2603", "\u0000"):
                self.assertIn(needle, joined)
            self.assertIn(500, [len(line) for line in lines])
        elif kind == "escapes":
            self.assertEqual(status, 200)
            for needle in (b"\x1b[", b"\t", b"\r", b"\n", b"\\u00e9", b"P" * 500):
                self.assertIn(needle, data)
            self.assertEqual(data.count(b'"bbs":'), 4)

    def test_slow_delays_the_answer_and_then_serves_it_without_holding_up_others(self):
        with Hub(os.path.join(self.tmp, "slow"), ca_dir(), fault=["leaderboard=slow:1500"]) as hub:
            slow = {}

            def fetch():
                started = time.monotonic()
                slow["reply"] = hub.request("GET", "/v1/leaderboard?game=hollox&mode=daily")
                slow["took"] = time.monotonic() - started

            worker = threading.Thread(target=fetch)
            worker.start()
            # A client stuck before its TLS handshake must not hold anyone up either.
            with socket.create_connection(("127.0.0.1", hub.port), 10):
                time.sleep(0.2)
                started = time.monotonic()
                self.assertEqual(hub.request("GET", "/_test/status/200")[0], 200)
                self.assertLess(time.monotonic() - started, 1.0)
            worker.join()
            self.assertGreaterEqual(slow["took"], 1.5)
            self.assertEqual((slow["reply"][0], json.loads(slow["reply"][1])), (200, {"scores": []}))

    def test_bad_fault_options_are_refused(self):
        for fault in ("score=escapes", "chat=noack", "score=slow", "score=slow:x", "nowhere=status500",
                      "score=explode", "score=status500:1"):
            with self.subTest(fault=fault):
                run = subprocess.run([sys.executable, hubfixture.TESTHUB, "--state",
                                      os.path.join(self.tmp, "bad"), "--ca", ca_dir(), "--fault", fault],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, "")


class TestEndpointsTest(HubCase):
    def test_echo_describes_the_request(self):
        status, data = self.hub.request("POST", "/_test/echo?x=1", b'{"a":1}',
                                        {"User-Agent": "Probe/1.0", "Content-Type": "application/json",
                                         "X-Q-Fen-Signature": "f" * 64})
        echo = json.loads(data)
        self.assertEqual(status, 200)
        self.assertEqual((echo["method"], echo["path"], echo["body"], echo["body_length"]),
                         ("POST", "/_test/echo?x=1", '{"a":1}', 7))
        self.assertEqual((echo["user_agent"], echo["content_type"], echo["signature"]),
                         ("Probe/1.0", "application/json", "f" * 64))
        self.assertEqual(echo["headers"]["User-Agent"], "Probe/1.0")

    def test_status_size_slow_and_redirect(self):
        for n in (200, 299, 404, 500, 503):
            with self.subTest(status=n):
                for method in ("GET", "POST"):
                    status, data = self.hub.request(method, "/_test/status/%d" % n, b"" if method == "POST" else None)
                    self.assertEqual(status, n)
                    self.assertEqual(json.loads(data), {"status": n})
        for n in (0, 1, 2047, 2048, 65536):
            with self.subTest(size=n):
                self.assertEqual(self.get("/_test/size/%d" % n), (200, b"x" * n))
        started = time.monotonic()
        self.assertEqual(self.get("/_test/slow/400")[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.4)
        raw = self.raw_get("/_test/redirect")
        self.assertTrue(raw.startswith(b"HTTP/1.1 302 "))
        self.assertIn(b"\r\nLocation: %s/_test/echo\r\n" % self.hub.url.encode(), raw)
        self.assertEqual(json.loads(self.get("/_test/redirect")[1])["path"], "/_test/echo")
        self.assertEqual(self.get("/_test/nothing")[0], 404)
        self.assertEqual(self.get("/v2/score")[0], 404)

    def raw_get(self, path):
        ctx = ssl.create_default_context(cafile=self.hub.ca_pem)
        with socket.create_connection(("127.0.0.1", self.hub.port), 10) as s:
            with ctx.wrap_socket(s, server_hostname="localhost") as t:
                t.sendall(b"GET %s HTTP/1.1\r\nHost: localhost\r\n\r\n" % path.encode())
                data = b""
                while True:
                    chunk = t.recv(4096)
                    if not chunk:
                        return data
                    data += chunk


class LifecycleTest(ScratchCase):
    def test_listening_line_url_file_restart_and_clean_exit(self):
        state = os.path.join(self.tmp, "state")
        proc = subprocess.Popen([sys.executable, hubfixture.TESTHUB, "--state", state, "--ca", ca_dir()],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = proc.stdout.readline()
            self.assertRegex(line, r"\Atesthub: listening on https://localhost:\d+\n\Z")
            url = line.split()[-1]
            with open(os.path.join(state, "url")) as f:
                self.assertEqual(f.read(), url + "\n")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(10), 0)
            self.assertEqual(proc.stdout.read(), "", "exactly one line on standard output")
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.stdout.close()

        hub = Hub(state, ca_dir())
        with hub:
            port = hub.port
            hub.register("Kept BBS", SECRET)
            body = score_body(event_id(5), bbs="Kept BBS")
            self.assertEqual(hub.request("POST", "/v1/score", body, {"X-Q-Fen-Signature": sign(body)})[0], 200)
            hub.stop()
            self.assertRaises(OSError, socket.create_connection, ("127.0.0.1", port), 2)
            hub.start()
            self.assertEqual(hub.port, port)
            self.assertEqual([e["event_id"] for e in hub.events("Kept BBS")], [event_id(5)])

    def test_lifetime_ends_the_hub_by_itself(self):
        hub = Hub(os.path.join(self.tmp, "short"), ca_dir(), lifetime=1).start()
        try:
            self.assertEqual(hub.proc.wait(20), 0)
        finally:
            hub.stop()


class TlsTest(ScratchCase):
    """The refusals the clients' TLS tests rely on, each beside the success that proves it is not vacuous."""

    def handshake(self, hub, cafile, host="localhost", old=False):
        """The negotiated TLS version, or the SSL error's text. The client checks the certificate and
        the host name and speaks TLS 1.2 only, as the programs do; old=True allows TLS 1.0 to 1.2."""
        ctx = ssl.create_default_context(cafile=cafile)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            ctx.minimum_version = ssl.TLSVersion.TLSv1 if old else ssl.TLSVersion.TLSv1_2
        ctx.maximum_version = ssl.TLSVersion.TLSv1_2
        if old:
            ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
        try:
            with socket.create_connection(("127.0.0.1", hub.port), 10) as s:
                with ctx.wrap_socket(s, server_hostname=host) as t:
                    return t.version()
        except ssl.SSLError as e:
            return "refused: %s" % e

    def test_default_hub_speaks_tls_1_2_to_a_checking_client(self):
        with Hub(os.path.join(self.tmp, "ok"), ca_dir()) as hub:
            self.assertEqual(self.handshake(hub, hub.ca_pem), "TLSv1.2")
            self.assertEqual(self.handshake(hub, hub.ca_pem, host="127.0.0.1"), "TLSv1.2")
            self.assertEqual(self.handshake(hub, hub.ca_pem, old=True), "TLSv1.2")

    def test_old_tls_only(self):
        with Hub(os.path.join(self.tmp, "old"), ca_dir(), tls_old=True) as hub:
            self.assertRegex(self.handshake(hub, hub.ca_pem), "refused: .*(VERSION|PROTOCOL|HANDSHAKE_FAILURE)")
            # It really serves TLS 1.1 to a client that allows it: the refusal above is the version's.
            self.assertEqual(self.handshake(hub, hub.ca_pem, old=True), "TLSv1.1")

    def test_wrong_host_name(self):
        with Hub(os.path.join(self.tmp, "host"), ca_dir(), cert_host="wrong.example") as hub:
            self.assertRegex(self.handshake(hub, hub.ca_pem), "refused: .*(Hostname mismatch|match)")
            self.assertRegex(self.handshake(hub, hub.ca_pem, host="127.0.0.1"), "refused: .*(IP address|match)")
            self.assertEqual(self.handshake(hub, hub.ca_pem, host="wrong.example"), "TLSv1.2")

    def test_untrusted_ca(self):
        with Hub(os.path.join(self.tmp, "untrusted"), ca_dir(), untrusted=True) as hub:
            self.assertRegex(self.handshake(hub, hub.ca_pem), "refused: .*CERTIFICATE_VERIFY_FAILED")
            own = os.path.join(hub.state_dir, "untrusted-ca", "ca.pem")
            self.assertEqual(self.handshake(hub, own), "TLSv1.2")
            with open(own) as f, open(hub.ca_pem) as g:
                self.assertNotEqual(f.read(), g.read())

    def test_certificates_cover_faked_dates(self):
        # Programs under libfaketime check the certificate against their faked date.
        with Hub(os.path.join(self.tmp, "dates"), ca_dir()) as hub:
            for pem in (hub.ca_pem, os.path.join(hub.state_dir, "server.pem")):
                run = subprocess.run(["openssl", "x509", "-in", pem, "-noout", "-startdate", "-enddate"],
                                     capture_output=True, text=True, check=True)
                self.assertIn("notBefore=Jan  1 00:00:00 2000 GMT", run.stdout)
                self.assertIn("notAfter=Dec 31 23:59:59 2049 GMT", run.stdout)


class CaStoreTest(ScratchCase):
    """install_ca / remove_ca against the host's store, with a CA of its own so no other test's is touched."""

    def test_installed_ca_is_trusted_by_the_system_store_and_removed_again(self):
        if os.geteuid() != 0 and shutil.which("sudo") is None:
            self.skipTest("changing the host's certificate store needs root or sudo")
        cadir = os.path.join(self.tmp, "store-ca")
        with Hub(os.path.join(self.tmp, "store"), cadir) as hub:
            server = os.path.join(hub.state_dir, "server.pem")

            def system_store_trusts_hub():
                # A fresh context each time: the bundle is rewritten by update-ca-certificates.
                ctx = ssl.create_default_context(cafile="/etc/ssl/certs/ca-certificates.crt")
                try:
                    with socket.create_connection(("127.0.0.1", hub.port), 10) as s:
                        with ctx.wrap_socket(s, server_hostname="localhost"):
                            return True
                except ssl.SSLCertVerificationError:
                    return False

            self.assertFalse(system_store_trusts_hub())
            try:
                hubfixture.install_ca(cadir)
                hubfixture.install_ca(cadir)   # twice is harmless
                self.assertTrue(os.path.exists(hubfixture.store_path(cadir)))
                verify = subprocess.run(["openssl", "verify", "-CApath", "/etc/ssl/certs", server],
                                        capture_output=True, text=True)
                self.assertEqual(verify.returncode, 0, verify.stderr)
                self.assertTrue(system_store_trusts_hub())
            finally:
                hubfixture.remove_ca(cadir)
            self.assertFalse(os.path.exists(hubfixture.store_path(cadir)))
            self.assertFalse(system_store_trusts_hub())

    def test_parallel_hubs_share_one_new_ca(self):
        cadir = os.path.join(self.tmp, "shared-ca")
        hubs = [Hub(os.path.join(self.tmp, "s%d" % i), cadir) for i in range(3)]
        threads = [threading.Thread(target=h.start) for h in hubs]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        try:
            for h in hubs:   # each trusted through the one ca.pem left in the directory
                self.assertEqual(h.request("GET", "/_test/status/200")[0], 200)
        finally:
            for h in hubs:
                h.stop()


class ProgramRunnerTest(unittest.TestCase):
    def test_exe_goes_through_wine_run(self):
        self.assertEqual(hubfixture.program_runner("/b/x/HOLLOX"), ["/b/x/HOLLOX"])
        self.assertEqual(hubfixture.program_runner("/b/x/HOLLOX-SYNC.exe"),
                         [os.path.join(hubfixture.REPO, "scripts", "wine-run"), "/b/x/HOLLOX-SYNC.exe"])


class SharedHubTest(unittest.TestCase):
    def test_shared_hub_from_the_fixture_answers(self):
        url_file = os.environ.get("HOLLOX_TEST_HUB_URL_FILE")
        if not url_file:
            self.skipTest("run through CTest, which starts the shared hub")
        with open(url_file) as f:
            url = f.read().strip()
        self.assertRegex(url, r"\Ahttps://localhost:\d+\Z")
        ctx = ssl.create_default_context(cafile=os.path.join(ca_dir(), "ca.pem"))
        with urllib.request.urlopen(url + "/_test/echo", data=b"ping", context=ctx, timeout=60) as r:
            self.assertEqual(json.loads(r.read())["body"], "ping")


if __name__ == "__main__":
    hubfixture.run_tests()
