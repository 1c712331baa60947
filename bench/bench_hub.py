#!/usr/bin/env python3
"""HOLLOX-HUB under load on loopback, the hub pinned to one core (taskset).

1. Signed score posts at 1,000 concurrent keep-alive connections on the SQLite store, from hubload
   (a signed-request generator on other cores); every post is a new event the hub must commit
   before it answers. First the 1,000 connections offer 5,000 posts/s together, evenly paced, and
   the rate answered and the p50/p99 latency (from when each post was due) are measured against
   the target: >= 5,000 posts/s with p99 < 10 ms. Then they post as fast as they are answered: the
   most the hub takes on one core (its latency there is only the queue of 1,000 clients). After
   each, the store must hold at least as many new events as were acknowledged.
   Both with the store's default synchronous=FULL (every commit synced before it is acknowledged)
   and with synchronous=NORMAL (synced at checkpoints only), to show what the power-cut safety costs.
2. wrk against /health and the leaderboard (on the FULL hub, after the posts above): the hub's
   request rate without signing or writing, as a baseline.

Usage: bench_hub.py --hub build/native/hubserver/HOLLOX-HUB --load build/native/bench/hubload
                    [--connections 1000] [--seconds 10] [--hub-cpu N]
"""

import argparse
import os
import re
import resource
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

BBS = "Load BBS"
SECRET = "Load-Secret-0123456789-abcdefghijklmnopqrstuvwxyz"
TARGET_RATE = 5000
TARGET_P99_MS = 10.0


def more_descriptors():
    """A thousand connections need more than the usual 1,024 descriptors on each side."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def certificate(work):
    pem, key = os.path.join(work, "hub.pem"), os.path.join(work, "hub.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", pem],
                   check=True, capture_output=True)
    return pem, key


def unwritten_megabytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("Dirty:"):
                return int(line.split()[1]) / 1024
    return 0


def flush_others_writes():
    """Writes the machine still holds from earlier work (a build's gigabytes wait up to the kernel's
    expiry, ten minutes here) would otherwise go to the disk in the middle of a run, and every
    commit's sync waits behind them: the figures are about the hub's own writes."""
    unwritten = unwritten_megabytes()
    os.sync()
    print("flushed %.0f MB that earlier work had left unwritten" % unwritten)


def cpu_times():
    times = {}
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields[0].startswith("cpu") and fields[0] != "cpu":
                values = [int(v) for v in fields[1:]]
                times[int(fields[0][3:])] = (values[3] + values[4], sum(values))
    return times


def idlest_cpu():
    """On a shared machine, the core others use least over a second: the hub's share of its core
    is what the figures are about."""
    before = cpu_times()
    time.sleep(1)
    after = cpu_times()
    allowed = os.sched_getaffinity(0)
    idle = {c: (after[c][0] - before[c][0]) / max(1, after[c][1] - before[c][1]) for c in after if c in allowed}
    return max(idle, key=idle.get), idle


def cpus_other_than(cpu, count):
    others = [c for c in sorted(os.sched_getaffinity(0)) if c != cpu]
    return ",".join(str(c) for c in others[:count])


class RunningHub:
    def __init__(self, program, work, cpu, synchronous):
        self.synchronous = synchronous
        self.db = os.path.join(work, "hub-%s.sqlite3" % synchronous)
        pem, key = certificate(work)
        self.log = open(os.path.join(work, "hub.log"), "wb")
        self.proc = subprocess.Popen(
            ["taskset", "-c", str(cpu), program, "--listen", "127.0.0.1:0", "--cert", pem, "--key", key,
             "--db", "sqlite:%s?synchronous=%s" % (self.db, synchronous), "--rate-limit", "0",
             "--address-connections", "0", "--address-rate-limit", "0"],
            stdout=subprocess.PIPE, stderr=self.log, preexec_fn=more_descriptors)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("HOLLOX-HUB: listening on "):
            raise SystemExit("bench_hub: the hub did not start: %r" % line)
        self.port = line.strip().rsplit(":", 1)[1]
        subprocess.run([program, "admin", "--db", "sqlite:" + self.db, "add", BBS], input=(SECRET + "\n").encode(),
                       check=True, capture_output=True)

    def events(self):
        db = sqlite3.connect(self.db, timeout=30)
        try:
            return db.execute("SELECT COUNT(*) FROM events").fetchone()[0]
        finally:
            db.close()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(30)
        self.log.close()


def score_posts(args, hub, work, rate):
    secret_file = os.path.join(work, "secret")
    with open(secret_file, "w") as f:
        f.write(SECRET + "\n")
    before = hub.events()
    flush_others_writes()
    run = subprocess.run(["taskset", "-c", cpus_other_than(args.hub_cpu, 4), args.load, "--port", hub.port,
                          "--bbs", BBS, "--secret-file", secret_file, "--connections", str(args.connections),
                          "--seconds", str(args.seconds), "--warmup", "5", "--threads", "4", "--rate", str(rate)],
                         capture_output=True, text=True, preexec_fn=more_descriptors)
    if run.returncode != 0:
        raise SystemExit("bench_hub: hubload failed: %s %s" % (run.stdout, run.stderr))
    figures = dict(pair.split("=") for pair in run.stdout.split())
    stored = hub.events() - before
    answered, p50, p99 = float(figures["rate"]), float(figures["p50_ms"]), float(figures["p99_ms"])
    print("score posts, SQLite synchronous=%s, hub on cpu %d, %d keep-alive connections, %s, %s s: %.0f posts/s, "
          "p50 %.2f ms, p99 %.2f ms, longest %s ms (errors %s, reconnects %s)" %
          (hub.synchronous.upper(), args.hub_cpu, args.connections, "offered %d/s" % rate if rate else "closed loop",
           figures["seconds"], answered, p50, p99, figures["max_ms"], figures["errors"], figures["reconnects"]))
    # Posts in the warm-up and the last moments are stored too; fewer stored than measured is a loss.
    print("stored events %d, acknowledged in the measured window %s: %s" %
          (stored, figures["posts"], "MET" if stored >= int(figures["posts"]) else "NOT MET"))
    # The write-ahead log should stay near its 4 MiB keep while commits never stop.
    wal = hub.db + "-wal"
    print("write-ahead log after the run: %.1f MB" % (os.path.getsize(wal) / 1e6 if os.path.exists(wal) else 0))
    if rate:
        # Paced posts fall a little short of the offer at the window's edges; 1 % is allowed for that.
        met = answered >= 0.99 * TARGET_RATE and p99 < TARGET_P99_MS
        print("target (synchronous=%s): >= %d posts/s with p99 < %.0f ms: %s" %
              (hub.synchronous.upper(), TARGET_RATE, TARGET_P99_MS, "MET" if met else "NOT MET"))


def wrk(args, hub, path):
    if not shutil.which("wrk"):
        print("wrk %s: wrk not installed (scripts/setup installs it), skipped" % path)
        return
    run = subprocess.run(["taskset", "-c", cpus_other_than(args.hub_cpu, 2), "wrk", "-t", "2", "-c", "100", "-d",
                          "5s", "--latency", "https://127.0.0.1:%s%s" % (hub.port, path)],
                         capture_output=True, text=True, preexec_fn=more_descriptors)
    rate = re.search(r"Requests/sec:\s+([\d.]+)", run.stdout)
    p50 = re.search(r"^\s+50%\s+(\S+)", run.stdout, re.M)
    p99 = re.search(r"^\s+99%\s+(\S+)", run.stdout, re.M)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", run.stdout)
    if not rate:
        raise SystemExit("bench_hub: wrk failed: %s %s" % (run.stdout, run.stderr))
    print("wrk GET %s, 100 connections, 5 s: %s requests/s, p50 %s, p99 %s, non-2xx %s" %
          (path, rate.group(1), p50.group(1) if p50 else "?", p99.group(1) if p99 else "?",
           errors.group(1) if errors else "0"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hub", required=True)
    parser.add_argument("--load", required=True)
    parser.add_argument("--connections", type=int, default=1000)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--hub-cpu", type=int, help="the core for the hub (default: the idlest one)")
    args = parser.parse_args()
    if args.hub_cpu is None:
        args.hub_cpu, idle = idlest_cpu()
        print("hub on cpu %d, idle %.0f %% in the second before" % (args.hub_cpu, 100 * idle[args.hub_cpu]))
    work = tempfile.mkdtemp(prefix="hollox-benchhub-")
    try:
        for synchronous in ("normal", "full"):
            hub = RunningHub(args.hub, work, args.hub_cpu, synchronous)
            try:
                score_posts(args, hub, work, TARGET_RATE)
                score_posts(args, hub, work, 0)
                if synchronous == "full":
                    wrk(args, hub, "/health")
                    wrk(args, hub, "/v1/leaderboard?game=hollox&mode=daily")
            finally:
                hub.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
