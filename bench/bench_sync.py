#!/usr/bin/env python3
"""HOLLOX-SYNC's speed against the test Score Hub on loopback.

1. Events uploaded per second by one run, beside a plain curl loop posting the same kind of signed
   bodies one request (and one TLS connection) each: the floor a per-request client can reach.
2. A run that uploads the last 10 events of a 100 MB outbox beside one that uploads the 10 events of
   a 1 KB outbox: the run reads from the cursor on, so the outbox's size must not matter.

Usage: bench_sync.py --program build/native/hub/HOLLOX-SYNC [--events N]
"""

import argparse
import hashlib
import hmac
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tools", "testhub"))
import hubfixture  # noqa: E402

SECRET = "Bench-Secret-0123456789-abcdefghijklmnopqrstuvw"
BIG_OUTBOX = 100 * 1000 * 1000
TAIL_EVENTS = 10
REPEATS = 3


def record(n, player="Bench"):
    return "hollox\t20261031\t%s %07d\t%d\tstory\t1790000000-%d-profile-0123456789abcdef.tsv\n" % (
        player, n % 10000000, n % 100000000, n)


class Game:
    """A game directory whose hub/sync.json names a fresh BBS at the hub for every run."""

    def __init__(self, root, program, hub, ca):
        self.root, self.hub, self.runs = root, hub, 0
        os.makedirs(os.path.join(root, "hub"))
        os.makedirs(os.path.join(root, "data"))
        self.program = os.path.join(root, "hub", os.path.basename(program))
        shutil.copy2(program, self.program)
        self.env = dict(os.environ, SSL_CERT_FILE=os.path.join(ca, "ca.pem"), XDG_RUNTIME_DIR=root,
                        WINEDEBUG="-all")

    def path(self, name):
        return os.path.join(self.root, name)

    def run(self, cursor):
        """One timed run from cursor as a new BBS (so every event is new to the hub); its seconds."""
        self.runs += 1
        bbs = "Bench BBS %d" % self.runs
        self.hub.register(bbs, SECRET)
        with open(self.path("hub/sync.json"), "w") as f:
            json.dump({"url": self.hub.url, "game": "hollox", "bbs": bbs, "secret": SECRET}, f)
        with open(self.path("data/interbbs-windows.cursor"), "w") as f:
            f.write("%d\n" % cursor)
        start = time.perf_counter()
        code = subprocess.run(hubfixture.program_runner(self.program), cwd=self.root, env=self.env,
                              stdin=subprocess.DEVNULL).returncode
        seconds = time.perf_counter() - start
        if code != 0:
            sys.exit("bench_sync: HOLLOX-SYNC failed (exit %d); see %s" % (code, self.path("hub")))
        return seconds

    def write_outbox(self, prefix_bytes, tail):
        """An outbox of about prefix_bytes of records followed by tail records; the tail's offset."""
        with open(self.path("data/interbbs-outbox.tsv"), "wb") as f:
            block = "".join(record(n, "Old") for n in range(10000)).encode()
            written = 0
            while written + len(block) <= prefix_bytes:
                f.write(block)
                written += len(block)
            n = 0
            while written < prefix_bytes:
                line = record(n, "Old").encode()
                f.write(line)
                written += len(line)
                n += 1
            f.write("".join(record(n) for n in range(tail)).encode())
        return written


def curl_loop(hub, ca, work, events):
    """Seconds for a shell loop of curl, one signed score request per process."""
    bbs = "Curl BBS"
    hub.register(bbs, SECRET)
    script = ["set -e"]
    for n in range(events):
        body = json.dumps({"game": "hollox", "bbs": bbs, "player": "Curl %d" % n, "mode": "story",
                           "score": n, "timestamp": int(time.time()),
                           "event_id": hashlib.sha256(b"curl %d" % n).hexdigest()}, separators=(",", ":"))
        name = os.path.join(work, "body-%d.json" % n)
        with open(name, "w") as f:
            f.write(body)
        signature = hmac.new(SECRET.encode(), body.encode(), hashlib.sha256).hexdigest()
        script.append("curl -sS --fail --tlsv1.2 --cacert '%s' -H 'Content-Type: application/json' "
                      "-H 'X-Q-Fen-Signature: %s' --data-binary @'%s' -o /dev/null '%s/v1/score'"
                      % (os.path.join(ca, "ca.pem"), signature, name, hub.url))
    path = os.path.join(work, "loop.sh")
    with open(path, "w") as f:
        f.write("\n".join(script) + "\n")
    start = time.perf_counter()
    subprocess.run(["sh", path], check=True)
    seconds = time.perf_counter() - start
    if len(hub.events(bbs)) != events:
        sys.exit("bench_sync: the curl loop's events did not all arrive")
    return seconds


def met(ok):
    return "MET" if ok else "NOT MET"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--events", type=int, default=100)
    a = p.parse_args()
    work = tempfile.mkdtemp(prefix="bench-sync-")
    try:
        ca = os.path.join(work, "ca")
        hubfixture.make_ca(ca)
        with hubfixture.Hub(os.path.join(work, "state"), ca) as hub:
            game = Game(os.path.join(work, "game"), os.path.abspath(a.program), hub, ca)

            # Per event: a run with N events less a run with none (both fetch the two leaderboards).
            game.write_outbox(0, 0)
            empty = min(game.run(0) for _ in range(REPEATS))
            game.write_outbox(0, a.events)
            full = game.run(0)
            if len(hub.events("Bench BBS %d" % game.runs)) != a.events:
                sys.exit("bench_sync: HOLLOX-SYNC's events did not all arrive")
            sync_rate = a.events / max(full - empty, 1e-9)
            curl_rate = a.events / curl_loop(hub, ca, work, a.events)
            print("upload:       HOLLOX-SYNC %.0f events/s (%d events, %.3f s run, %.3f s without events)"
                  % (sync_rate, a.events, full, empty))
            print("floor:        curl loop   %.0f events/s (%d requests, one process each)" % (curl_rate, a.events))
            print("target:       per event no slower than the curl loop %s" % met(sync_rate >= curl_rate))

            small_offset = game.write_outbox(0, TAIL_EVENTS)
            small_size = os.path.getsize(game.path("data/interbbs-outbox.tsv"))
            small = min(game.run(small_offset) for _ in range(REPEATS))
            big_offset = game.write_outbox(BIG_OUTBOX, TAIL_EVENTS)
            big_size = os.path.getsize(game.path("data/interbbs-outbox.tsv"))
            big = min(game.run(big_offset) for _ in range(REPEATS))
            print("tail of %3d MB: %.3f s for the last %d events (best of %d)"
                  % (big_size // 1000000, big, TAIL_EVENTS, REPEATS))
            print("whole %4d B:   %.3f s for %d events (best of %d)" % (small_size, small, TAIL_EVENTS, REPEATS))
            print("target:       100 MB run within 1.2 x the 1 KB run (%.2f x) %s" % (big / small, met(big <= 1.2 * small)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
