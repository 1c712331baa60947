"""HOLLOX-HUB when things go wrong around it: killed outright under load, and clients that stall.

- kill -9 in the middle of a stream of signed score posts: restarted on the same database file, the
  hub finds it intact and holds every event it acknowledged, each counted once (a repeat is answered
  as a duplicate and adds no row).
- Clients that send their headers a byte at a time, open TLS and go silent, or stop reading the
  replies: each is cut off by the hub's time-out for that step, and other clients are served at the
  same time, without waiting for them.

Run by CTest as: test_hub_faults.py --repo R --build B --ca CA
"""

import hashlib
import hmac
import http.client
import json
import os
import shutil
import socket
import sqlite3
import ssl
import tempfile
import threading
import time
import unittest

import hubfixture
import holloxhub

SECRET = "Fault-Test-Secret-0123456789-abcdefghijklmnop"
BBS = "Fault BBS"
HANDSHAKE_TIME = 10  # the hub's time-outs: the TLS handshake, a whole request, a whole reply
REQUEST_TIME = 30
REPLY_TIME = 30
MARGIN = 10          # scheduling slack on a busy machine: the check is that the cut comes, not when


def score_body(event_id, n):
    return json.dumps({"game": "hollox", "bbs": BBS, "player": "Crash %d" % (n % 50), "mode": "daily",
                       "score": n, "timestamp": 1790000000, "event_id": event_id}).encode()


def headers_for(body):
    return {"Content-Type": "application/json",
            "X-Q-Fen-Signature": hmac.new(SECRET.encode(), body, hashlib.sha256).hexdigest()}


def hub_process_id(hub):
    """The HOLLOX-HUB process itself: the fixture runs it under timeout(1)."""
    pid = hub.proc.pid
    with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
        children = f.read().split()
    return int(children[0]) if children else pid


class HubTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="hollox-hubfaults-")
        # Every client here, stalled or ordinary, comes from 127.0.0.1: the per-address limits would
        # turn the ordinary ones away before the time-outs under test are reached.
        self.hub = hubfixture.Hub(os.path.join(self.work, "hub"), hubfixture.args.ca,
                                  server_args=["--rate-limit", "0", "--address-connections", "0",
                                               "--address-rate-limit", "0"]).start()
        self.hub.register(BBS, SECRET)

    def tearDown(self):
        self.hub.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def tls(self):
        return ssl.create_default_context(cafile=self.hub.ca_pem)

    def connection(self, timeout=30):
        return http.client.HTTPSConnection("localhost", self.hub.port, context=self.tls(), timeout=timeout)


class KillUnderLoadTest(HubTest):
    POSTERS = 8

    def post_until_gone(self, index, acknowledged, lock):
        """Posts fresh events on one keep-alive connection until the hub is gone."""
        conn = self.connection()
        n = 0
        while True:
            event_id = hashlib.sha256(("%d/%d" % (index, n)).encode()).hexdigest()
            body = score_body(event_id, n)
            try:
                conn.request("POST", "/v1/score", body, headers_for(body))
                reply = conn.getresponse()
                data = reply.read()
            except (OSError, http.client.HTTPException):
                if self.hub.proc.poll() is not None:
                    return
                conn.close()
                conn = self.connection()  # the hub's per-connection request limit
                continue
            if reply.status == 200 and json.loads(data) == {"ok": True}:
                with lock:
                    acknowledged.append(event_id)
            n += 1

    def test_kill_9_loses_no_acknowledged_event(self):
        acknowledged, lock = [], threading.Lock()
        posters = [threading.Thread(target=self.post_until_gone, args=(i, acknowledged, lock))
                   for i in range(self.POSTERS)]
        for t in posters:
            t.start()
        give_up = time.monotonic() + 60
        while len(acknowledged) < 300 and time.monotonic() < give_up:
            time.sleep(0.05)
        os.kill(hub_process_id(self.hub), 9)
        self.hub.proc.wait(30)
        for t in posters:
            t.join(60)
        self.assertGreaterEqual(len(acknowledged), 300)

        db = sqlite3.connect(os.path.join(self.hub.state_dir, holloxhub.DATABASE), timeout=30)
        try:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
        finally:
            db.close()
        self.hub.stop()
        self.hub.start()
        stored = [e["event_id"] for e in holloxhub.events(self.hub.state_dir, BBS)]
        self.assertEqual(len(stored), len(set(stored)))
        missing = set(acknowledged) - set(stored)
        self.assertEqual(missing, set(), "%d acknowledged events lost" % len(missing))

        # A client that missed an answer sends again: acknowledged, not stored a second time.
        conn = self.connection()
        for event_id in acknowledged[:20]:
            body = score_body(event_id, 0)
            conn.request("POST", "/v1/score", body, headers_for(body))
            reply = conn.getresponse()
            self.assertEqual((reply.status, json.loads(reply.read())), (200, {"ok": True, "duplicate": True}))
        conn.close()
        self.assertEqual(len(holloxhub.events(self.hub.state_dir, BBS)), len(stored))


class StallingClientTest(HubTest):
    EACH = 40  # stalled connections of each kind, many more than the hub has threads

    def open_connections(self):
        status, data = self.hub.request("GET", "/metrics")
        self.assertEqual(status, 200)
        for line in data.decode().splitlines():
            if line.startswith("hollox_hub_connections_open "):
                return int(line.split()[1])
        self.fail("no hollox_hub_connections_open in /metrics")

    def headers_byte_by_byte(self, stop):
        """Sends a request's headers one byte a second, far slower than the hub waits for."""
        sock = self.tls().wrap_socket(socket.create_connection(("127.0.0.1", self.hub.port), timeout=5),
                                      server_hostname="localhost")
        request = b"GET /health HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + b"x" * 200 + b"\r\n\r\n"
        try:
            for byte in request:
                if stop.is_set():
                    break
                sock.sendall(bytes([byte]))
                time.sleep(1)
        except OSError:
            pass  # the hub hung up
        sock.close()

    def silent_in_handshake(self, stop):
        """Opens TCP, sends the first bytes of a TLS record, then nothing."""
        sock = socket.create_connection(("127.0.0.1", self.hub.port), timeout=5)
        sock.sendall(b"\x16\x03\x01")
        stop.wait()
        sock.close()

    def never_reads(self, stop):
        """Pipelines leaderboard requests into a tiny receive window and never reads a reply. The hub
        is done with it once the kernel holds its replies, or at the reply time-out if it cannot
        hand them over."""
        sock = socket.socket()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        sock.settimeout(5)
        sock.connect(("127.0.0.1", self.hub.port))
        tls = self.tls().wrap_socket(sock, server_hostname="localhost")
        request = b"GET /v1/leaderboard?game=hollox&mode=daily HTTP/1.1\r\nHost: localhost\r\n\r\n"
        try:
            tls.sendall(request * 100)
        except OSError:
            pass
        stop.wait()
        sock.close()

    def fill_board(self):
        """Fifty players with long names, so that each leaderboard reply takes several kilobytes."""
        conn = self.connection()
        for n in range(50):
            body = json.dumps({"game": "hollox", "bbs": BBS, "player": "Player %025d" % n, "mode": "daily",
                               "score": n, "timestamp": 1790000000,
                               "event_id": hashlib.sha256(b"board %d" % n).hexdigest()}).encode()
            conn.request("POST", "/v1/score", body, headers_for(body))
            reply = conn.getresponse()
            self.assertEqual(reply.status, 200, reply.read())
            reply.read()
        conn.close()

    def serve_one(self, n):
        """One ordinary client's signed post and health check, each under a short client time-out."""
        conn = self.connection(timeout=5)
        body = score_body(hashlib.sha256(b"meanwhile %d" % n).hexdigest(), n)
        conn.request("POST", "/v1/score", body, headers_for(body))
        reply = conn.getresponse()
        self.assertEqual((reply.status, json.loads(reply.read())), (200, {"ok": True}))
        conn.request("GET", "/health")
        reply = conn.getresponse()
        self.assertEqual((reply.status, reply.read()), (200, b'{"ok":true}'))
        conn.close()

    def test_stalled_clients_are_cut_off_and_others_served_meanwhile(self):
        self.fill_board()
        stop = threading.Event()
        stallers = [threading.Thread(target=kind, args=(stop,))
                    for kind in (self.headers_byte_by_byte, self.silent_in_handshake, self.never_reads)
                    for _ in range(self.EACH)]
        try:
            for t in stallers:
                t.start()
            time.sleep(2)
            self.assertGreaterEqual(self.open_connections(), 3 * self.EACH)

            # The silent handshakes go first, the others at the request and reply time-outs; until
            # then ordinary clients are served beside them.
            started = time.monotonic()
            history = []
            served = 0
            while time.monotonic() - started < max(REQUEST_TIME, REPLY_TIME) + MARGIN:
                self.serve_one(served)
                served += 1
                history.append((time.monotonic() - started, self.open_connections()))
                if history[-1][1] <= 1:
                    break
                time.sleep(0.5)
            self.assertGreater(served, 10)
            # Only the /metrics request itself is left open.
            self.assertLessEqual(history[-1][1], 1, history)
            # Besides the stallers still open: the /metrics request, and the ordinary client just
            # served, whose close the hub may not have taken in yet.
            after_handshakes = [open for at, open in history if HANDSHAKE_TIME + MARGIN < at < REQUEST_TIME - 3]
            self.assertTrue(all(open <= 2 * self.EACH + 2 for open in after_handshakes), history)
        finally:
            stop.set()
            for t in stallers:
                t.join(30)


if __name__ == "__main__":
    hubfixture.run_tests()
