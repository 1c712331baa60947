"""HOLLOX-HUB as a network's operator runs it and as a hostile client meets it: the systemd unit, the
backup of a live database, the metrics' text format, request smuggling, many connections from one
address, leaderboard queries, and secrets kept out of everything but the one place they belong.

Run by CTest as: test_hub_operations.py --repo R --build B --ca CA
"""

import hashlib
import json
import os
import re
import resource
import shutil
import socket
import ssl
import subprocess
import threading
import time
import unittest

import hubfixture
import holloxhub
import test_hubserver
from test_hubserver import SECRET, score_body, setUpModule, sign, snapshot, start_hub, tearDownModule  # noqa: F401

UNIT = os.path.join(hubfixture.REPO, "hubserver", "hollox-hub.service")
# What systemd gives a service that sets no LimitNOFILE (its default soft limit).
SYSTEMD_DEFAULT_NOFILE = 1024
# Idle connections one hostile address holds: beyond the thousand the hub is built to serve at once.
CONNECTIONS = 1200


def work(name):
    """A path in the run's directory (made by setUpModule, removed with every hub at the end)."""
    return os.path.join(test_hubserver.WORK, name)


def posted(n, bbs):
    """Score event n of bbs, each n a fresh event_id."""
    return score_body(bbs, "Ops%d" % (n % 7), n, mode="story", event=hashlib.sha256(b"%d" % n).hexdigest())


def start_in_child(test, name, prepare, server_args=()):
    """A hub started as hubfixture starts one, with prepare() run in its process first (a limit, a
    umask); stopped when the test ends."""
    hub = hubfixture.Hub(work(name), hubfixture.args.ca)
    os.makedirs(hub.state_dir)
    argv = holloxhub.command(hub.state_dir, hubfixture.args.ca, 0, {"lifetime": 300, "server_args": list(server_args)})
    with open(os.path.join(hub.state_dir, "hub.log"), "wb") as log:
        hub.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
                                    preexec_fn=prepare)
    test.addCleanup(hub.stop)  # SIGTERM, which the time-out wrapper passes on to the hub
    hub.url = holloxhub.url_of(hub.proc.stdout.readline().decode())
    test.assertIsNotNone(hub.url)
    hub.port = int(hub.url.rsplit(":", 1)[1])
    return hub


def unit_settings():
    """The [Service] keys of the shipped unit."""
    settings, section = {}, None
    with open(UNIT) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[Service]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                settings[key] = value
    return settings


def tls_exchange(hub, raw, timeout=20, source="127.0.0.1"):
    """Sends raw bytes over one TLS connection from the source address and returns all the hub
    answers until it closes."""
    context = ssl.create_default_context(cafile=hub.ca_pem)
    with socket.create_connection(("127.0.0.1", hub.port), timeout=timeout, source_address=(source, 0)) as plain, \
            context.wrap_socket(plain, server_hostname="localhost") as tls:
        tls.sendall(raw)
        answer = b""
        try:
            while chunk := tls.recv(65536):
                answer += chunk
        except (ssl.SSLError, ConnectionError, socket.timeout):
            pass
        return answer


class ServiceUnitTest(unittest.TestCase):
    """The unit an operator installs, checked against what the program does."""

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
    def test_unit_passes_systemd_analyze_verify(self):
        # The program's path as installed does not exist here: point the copy at the build.
        unit = work("hollox-hub.service")
        with open(UNIT) as f, open(unit, "w") as out:
            out.write(f.read().replace("/usr/local/bin/HOLLOX-HUB", holloxhub.SERVER))
        done = subprocess.run(["systemd-analyze", "verify", unit], capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    def test_unit_agrees_with_the_program_and_the_example_settings(self):
        unit = unit_settings()
        self.assertEqual(unit.get("KillSignal", "SIGTERM"), "SIGTERM")
        # Requests under way get three seconds after SIGTERM; systemd must not kill before that.
        self.assertGreater(int(unit["TimeoutStopSec"]), 3)
        self.assertIn(unit["Restart"], ("on-failure", "always"))
        self.assertIn("--config /etc/hollox-hub/hub.conf", unit["ExecStart"])
        # The example's database lies where the unit lets the hub write.
        with open(os.path.join(hubfixture.REPO, "hubserver", "hub.conf.example")) as f:
            db = re.search(r"^db = sqlite:(\S+)$", f.read(), re.M).group(1)
        state = "/var/lib/" + unit["StateDirectory"] + "/"
        self.assertTrue(db.startswith(state), db)
        self.assertIn(state.rstrip("/"), unit["ReadWritePaths"].split())

    def test_under_the_units_descriptor_limit_one_address_with_many_connections_locks_nobody_out(self):
        limit = int(unit_settings().get("LimitNOFILE", str(SYSTEMD_DEFAULT_NOFILE)).split(":")[0])
        _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < CONNECTIONS + 100:
            self.skipTest("descriptor hard limit %d is too low for the test" % hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        limit = min(limit, hard) if hard != resource.RLIM_INFINITY else limit
        # As behind a NAT, where one address is many clients: the per-address limit is off.
        hub = start_in_child(self, "nofile", lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard)),
                             ["--address-connections", "0"])
        port = hub.port
        idle = []
        self.addCleanup(lambda: [s.close() for s in idle])
        for _ in range(CONNECTIONS):
            idle.append(socket.create_connection(("127.0.0.1", port), timeout=10))
        time.sleep(0.5)  # the hub accepts them all
        context = ssl.create_default_context(cafile=os.path.join(hubfixture.args.ca, "ca.pem"))
        with socket.create_connection(("127.0.0.1", port), timeout=5) as plain, \
                context.wrap_socket(plain, server_hostname="localhost") as tls:
            tls.sendall(b"GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
            self.assertTrue(tls.recv(200).startswith(b"HTTP/1.1 200 "))


class HostileRequestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hub = start_hub("hostile")

    def test_smuggling_attempts_and_malformed_framing_get_one_400_and_the_close(self):
        enrol = b'{"game":"hollox","bbs":"Smuggled"}'
        hidden = b"POST /v1/enroll/auto HTTP/1.1\r\nHost: localhost\r\nContent-Length: %d\r\n\r\n" % len(enrol) + enrol
        post = b"POST /v1/enroll/auto HTTP/1.1\r\nHost: localhost\r\n"
        cases = [
            ("Content-Length and Transfer-Encoding",
             post + b"Content-Length: %d\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" % len(enrol) + enrol),
            ("Transfer-Encoding and then Content-Length",
             post + b"Transfer-Encoding: gzip\r\nContent-Length: %d\r\n\r\n" % len(hidden) + hidden),
            ("a Transfer-Encoding that is not chunked", post + b"Transfer-Encoding: gzip\r\n\r\n" + hidden),
            ("chunked that is not the last coding", post + b"Transfer-Encoding: chunked, gzip\r\n\r\n" + hidden),
            ("chunked twice", post + b"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden),
            ("two different Content-Lengths",
             post + b"Content-Length: %d\r\nContent-Length: 0\r\n\r\n" % len(enrol) + enrol),
            ("a negative Content-Length", post + b"Content-Length: -1\r\n\r\n" + enrol),
            ("a Content-Length that is no number", post + b"Content-Length: 3x\r\n\r\n" + enrol),
            ("a bad request line", b"POST /v1/enroll/auto HTTP/1.1 extra\r\nHost: localhost\r\n\r\n" + hidden),
            ("bare LF line ends", post.replace(b"\r\n", b"\n") + b"Content-Length: %d\n\n" % len(enrol) + enrol),
            ("a request hidden in a chunk extension",
             post + b"Transfer-Encoding: chunked\r\n\r\n0;\n" + hidden),
        ]
        for name, raw in cases:
            with self.subTest(name):
                before = snapshot(self.hub)
                answer = tls_exchange(self.hub, raw)
                self.assertEqual(re.findall(rb"HTTP/1\.1 (\d{3}) ", answer), [b"400"], answer[:300])
                head, _, body = answer.partition(b"\r\n\r\n")
                self.assertIn(b"connection: close", head.lower())
                self.assertIn("error", json.loads(body))
                self.assertEqual(snapshot(self.hub), before)

    def test_leaderboard_queries_name_one_of_the_two_boards_of_a_possible_game(self):
        cases = [("mode=weekly", "game=hollox&mode=weekly", 400, "mode must be daily or story"),
                 ("game of 49 characters", "game=%s&mode=daily" % ("g" * 49), 400, "game must be"),
                 ("escape in the game", "game=%1b%5b2J&mode=daily", 400, "game must be"),
                 ("bad UTF-8 in the game", "game=hol%fflox&mode=daily", 400, "game must be"),
                 ("C1 control in the game", "game=%c2%9b&mode=story", 400, "game must be"),
                 ("game of 48 characters", "game=%s&mode=story" % ("g" * 48), 200, None),
                 ("the daily board", "game=hollox&mode=daily", 200, None)]
        for name, query, status, reason in cases:
            with self.subTest(name):
                got, data = self.hub.request("GET", "/v1/leaderboard?" + query)
                self.assertEqual(got, status, data)
                if reason:
                    self.assertIn(reason, json.loads(data)["error"])
                else:
                    self.assertEqual(json.loads(data), {"scores": []})


HEALTH = b"GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"


def status_of(answer):
    """The status of the one reply in answer, or None when there is none."""
    found = re.match(rb"HTTP/1\.1 (\d{3}) ", answer)
    return int(found.group(1)) if found else None


class PerAddressLimitTest(unittest.TestCase):
    def metric(self, hub, name):
        _, text = hub.request("GET", "/metrics")
        return float(re.search(rb"^%s (\S+)$" % name.encode(), text, re.M).group(1))

    def test_an_address_at_its_connection_limit_is_closed_on_arrival_and_others_are_served(self):
        hub = start_hub("address-connections", server_args=["--address-connections", "3", "--address-rate-limit", "0"])
        held = [socket.create_connection(("127.0.0.1", hub.port), timeout=10) for _ in range(3)]
        self.addCleanup(lambda: [s.close() for s in held])
        time.sleep(0.5)  # the hub accepts them
        for _ in range(5):
            try:
                answer = tls_exchange(hub, HEALTH, timeout=10)
            except (ssl.SSLError, ConnectionError):  # closed during the handshake
                answer = b""
            self.assertEqual(answer, b"")
        self.assertEqual(status_of(tls_exchange(hub, HEALTH, source="127.0.0.2")), 200)
        with open(os.path.join(hub.state_dir, "hub.log"), "rb") as f:
            self.assertEqual(f.read().count(b"too many connections from this address"), 1)
        # Room for two again: the metrics request below takes one, and the hub may not have seen its
        # close yet when the last exchange arrives.
        held.pop().close()
        held.pop().close()
        time.sleep(0.5)  # the hub sees them gone
        self.assertEqual(self.metric(hub, "hollox_hub_connections_refused_total"), 5)
        self.assertEqual(status_of(tls_exchange(hub, HEALTH)), 200)

    def test_requests_without_a_good_signature_are_limited_per_address_and_signed_ones_are_not(self):
        hub = start_hub("address-rate", server_args=["--address-rate-limit", "4"])
        hub.register("Nat BBS", SECRET, "hollox")
        body = posted(1, "Nat BBS")
        cases = [("unsigned read", "GET", "/health", None, None, 200),
                 ("enrolment", "POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Nat Two"}', None, 201),
                 ("bad signature", "POST", "/v1/score", body, "0" * 64, 401),
                 ("no such endpoint", "GET", "/nowhere", None, None, 404),
                 ("over the allowance", "GET", "/health", None, None, 429),
                 ("bad signature over the allowance", "POST", "/v1/score", body, "1" * 64, 429),
                 ("enrolment over the allowance", "POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Nat 3"}', None, 429),
                 ("good signature", "POST", "/v1/score", body, sign(body, SECRET), 200)]
        for name, method, path, data, signature, status in cases:
            with self.subTest(name):
                got, answer = hub.request(method, path, data, {"X-Q-Fen-Signature": signature} if signature else None)
                self.assertEqual(got, status, answer)
                if status == 429:
                    self.assertIn("this address", json.loads(answer)["error"])
        self.assertEqual([e["bbs"] for e in hub.events()], ["Nat BBS"])
        self.assertEqual(status_of(tls_exchange(hub, HEALTH, source="127.0.0.2")), 200)


class AllowListTest(unittest.TestCase):
    def test_an_allow_file_the_hub_cannot_read_is_the_operators_fault(self):
        missing = work("no-such-allow.txt")
        state = work("allow-missing")
        os.makedirs(state)
        argv = holloxhub.command(state, hubfixture.args.ca, 0, {"server_args": ["--enroll", "list", "--allow", missing]})
        done = subprocess.run(argv, capture_output=True, timeout=30)
        self.assertEqual((done.returncode, done.stdout), (1, b""), done.stderr)
        self.assertIn(b"event=allow file=" + missing.encode(), done.stderr)
        # Taken away while the hub runs: the BBS is not told it may not join, and nothing is stored.
        allow = work("allow-gone.txt")
        with open(allow, "w") as f:
            f.write("Gone BBS\n")
        hub = start_hub("allow-gone", server_args=["--enroll", "list", "--allow", allow])
        os.remove(allow)
        before = snapshot(hub)
        status, data = hub.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Gone BBS"}')
        self.assertEqual(status, 500, data)
        self.assertIn("cannot read its list", json.loads(data)["error"])
        self.assertEqual(snapshot(hub), before)


class SecretsTest(unittest.TestCase):
    def test_secrets_only_in_the_enrolment_answer_and_the_rekey_output(self):
        hub = start_hub("secrets")
        status, data = hub.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Secret BBS"}')
        self.assertEqual(status, 201)
        first = json.loads(data)["secret"]
        replies = []
        for body, signature in [(posted(1, "Secret BBS"), sign(posted(1, "Secret BBS"), first)),
                                (posted(2, "Secret BBS"), sign(posted(3, "Secret BBS"), first)),
                                (posted(2, "Secret BBS"), "0" * 64), (b'{"bbs":"Secret BBS"', sign(b"x", first))]:
            replies.append(hub.request("POST", "/v1/score", body, {"X-Q-Fen-Signature": signature})[1])
        replies.append(hub.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Secret BBS"}')[1])

        def admin(*words):
            done = subprocess.run([holloxhub.SERVER, "admin", "--db", holloxhub.db_setting(hub.state_dir)] + list(words),
                                  capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            return done.stdout + done.stderr

        second = admin("rekey", "Secret BBS").strip()
        self.assertNotEqual(second, first)
        self.assertEqual(hub.request("POST", "/v1/score", posted(4, "Secret BBS"),
                                     {"X-Q-Fen-Signature": sign(posted(4, "Secret BBS"), first)})[0], 401)
        outputs = [admin("list"), admin("export"), admin("messages"), hub.request("GET", "/metrics")[1].decode()]
        with open(os.path.join(hub.state_dir, "hub.log"), encoding="utf-8") as f:
            outputs.append(f.read())
        for text in outputs + [r.decode() for r in replies]:
            for secret in (first, second):
                self.assertNotIn(secret, text)


    def test_a_database_setting_libpq_cannot_read_is_refused_without_quoting_it(self):
        for setting in ("postgresql://hub:Sekr%zzPass@127.0.0.1:1/x", "postgresql://hub:SekrPass@[::1/x"):
            for words in (["admin", "--db", setting, "list"], ["--listen", "127.0.0.1:0", "--cert", "x", "--key", "x",
                                                                "--db", setting]):
                done = subprocess.run([holloxhub.SERVER] + words, capture_output=True, text=True, timeout=30)
                self.assertNotEqual(done.returncode, 0, words)
                self.assertIn("not a valid postgresql:// URI", done.stdout + done.stderr, words)
                self.assertNotIn("Sekr", done.stdout + done.stderr, words)


class MetricsFormatTest(unittest.TestCase):
    """The Prometheus text format (version 0.0.4) as a scraper reads it."""

    # A sample: the name, its labels (each value quoted, with only backslash, quote and line feed
    # escaped) and the value.
    LABEL = r'[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*"'
    SAMPLE = re.compile(r"([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{%s(?:,%s)*\})? (\S+)\Z" % (LABEL, LABEL))

    def test_every_family_is_described_typed_and_well_formed(self):
        hub = start_hub("metrics-format")
        hub.request("GET", "/health")
        hub.request("GET", "/nowhere")
        status, text = hub.request("GET", "/metrics")
        self.assertEqual(status, 200)
        described, typed, seen = set(), {}, set()
        lines = text.decode().split("\n")
        self.assertEqual(lines[-1], "")  # the last line ends with a line feed
        for line in lines[:-1]:
            with self.subTest(line=line):
                if line.startswith("# HELP "):
                    name = line.split(" ")[2]
                    self.assertNotIn(name, described)
                    described.add(name)
                    continue
                if line.startswith("# TYPE "):
                    _, _, name, kind = line.split(" ")
                    self.assertIn(kind, ("counter", "gauge", "histogram", "summary", "untyped"))
                    self.assertNotIn(name, typed)
                    self.assertNotIn(name, seen)  # TYPE comes before the family's samples
                    typed[name] = kind
                    continue
                match = self.SAMPLE.match(line)
                self.assertIsNotNone(match, line)
                name, value = match.groups()
                float(value)
                self.assertIn(name, typed)
                self.assertIn(name, described)
                if typed[name] == "counter":
                    self.assertTrue(name.endswith("_total"), name)
                self.assertNotIn(line.rsplit(" ", 1)[0], seen)
                seen.add(line.rsplit(" ", 1)[0])
                seen.add(name)
        self.assertEqual(set(typed), described)


@unittest.skipUnless(holloxhub.STORE == "sqlite", "the SQLite files")
class StoreFilesTest(unittest.TestCase):
    def test_database_and_its_log_files_are_the_owners_only_whatever_the_umask(self):
        hub = start_in_child(self, "umask", lambda: os.umask(0o022))
        state = hub.state_dir
        status, data = hub.request("POST", "/v1/enroll/auto", b'{"game":"hollox","bbs":"Umask BBS"}')
        self.assertEqual(status, 201)
        database = os.path.join(state, holloxhub.DATABASE)
        with open(database + "-wal", "rb") as f:
            self.assertIn(json.loads(data)["secret"].encode(), f.read())  # what makes the mode matter
        for name in (database, database + "-wal", database + "-shm"):
            with self.subTest(name=os.path.basename(name)):
                self.assertEqual(os.stat(name).st_mode & 0o077, 0)


@unittest.skipUnless(holloxhub.STORE == "sqlite", "the SQLite file's backup")
@unittest.skipUnless(shutil.which("sqlite3"), "the sqlite3 command is not installed")
class BackupTest(unittest.TestCase):
    def test_backup_of_the_live_database_is_private_and_restores(self):
        hub = start_hub("backup")
        hub.register("Backup BBS", SECRET)
        database = os.path.join(hub.state_dir, holloxhub.DATABASE)
        acknowledged, stop = [], threading.Event()

        def post():
            n = 0
            while not stop.is_set():
                n += 1
                body = posted(n, "Backup BBS")
                if hub.request("POST", "/v1/score", body, {"X-Q-Fen-Signature": sign(body)})[0] == 200:
                    acknowledged.append(n)

        writer = threading.Thread(target=post)
        writer.start()
        try:
            while len(acknowledged) < 50:
                time.sleep(0.05)
            before = len(acknowledged)
            copy = work("backup-copy.sqlite3")
            # The command HUB.TXT gives, with its umask: the copy holds every BBS's secret.
            done = subprocess.run(["sh", "-c", 'umask 077 && sqlite3 "$0" ".backup $1"', database, copy],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            time.sleep(0.2)
        finally:
            stop.set()
            writer.join()
        self.assertEqual(os.stat(copy).st_mode & 0o777, 0o600)
        check = subprocess.run(["sqlite3", copy, "PRAGMA integrity_check;"], capture_output=True, text=True, timeout=60)
        self.assertEqual(check.stdout.strip(), "ok")
        # Restored as HUB.TXT says into a fresh state directory: the hub serves it and takes new scores.
        restored = hubfixture.Hub(work("restored"), hubfixture.args.ca)
        os.makedirs(restored.state_dir)
        shutil.copyfile(copy, os.path.join(restored.state_dir, holloxhub.DATABASE))
        restored.start()
        test_hubserver.HUBS.append(restored)
        kept = {e["score"] for e in holloxhub.events(restored.state_dir)}
        self.assertLessEqual(set(acknowledged[:before]), kept)
        body = posted(10 ** 6, "Backup BBS")
        self.assertEqual(restored.request("POST", "/v1/score", body, {"X-Q-Fen-Signature": sign(body)})[0], 200)


if __name__ == "__main__":
    hubfixture.run_tests()
