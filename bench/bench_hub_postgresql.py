#!/usr/bin/env python3
"""HOLLOX-HUB on PostgreSQL: what a second hub process on the same database adds.

A throw-away PostgreSQL server (tools/testhub/pgserver.py) on cores of its own, then one hub process
pinned to one core (taskset), then two hub processes on the same database, each pinned to a core of
its own. Each hub gets its own hubload (signed score posts, every one a new event the hub commits
before it answers, closed loop) on two further cores, with the same number of keep-alive
connections in both runs, so each hub is offered the same load. The per-BBS rate limit is on (and
far above the load), so every post also takes a token from the bucket the hubs share in the
database. The two runs alternate (one, two, one, two, ... for --rounds rounds, at least 3), so that
a burst of other work on a shared machine does not fall on one side only; each round's ratio is its
two-hub rate over its one-hub rate, and the verdict takes the median of those ratios, which one
slow or fast run cannot move the way it moves a best-of-rounds ratio.
Printed: every run's rate, every round's ratio, their median against the target (two hub processes
>= 1.8x one), and after each run a check that the database holds at least as many new events as
were acknowledged.

A fair figure needs a core for each hub, two for each load generator and two for the database: on a
machine with fewer than 8 cores the runs share cores, the figures are printed for what they are
worth and the target is reported as not measured rather than MET.

Usage: bench_hub_postgresql.py --hub build/native/hubserver/HOLLOX-HUB --load build/native/bench/hubload
                               [--connections 200] [--seconds 10] [--rounds 5] [--rate-limit N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "testhub"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_hub import certificate, cpu_times, flush_others_writes, more_descriptors  # noqa: E402

BBS = "Load BBS"
SECRET = "Load-Secret-0123456789-abcdefghijklmnopqrstuvwxyz"
DATABASE = "benchhub"
TARGET_RATIO = 1.8
RATE_LIMIT = 4000000000  # requests a minute: the shared bucket is used, never emptied
LOAD_CPUS = 2            # per hubload
DB_CPUS = 4
FAIR_CPUS = 2 + 2 * LOAD_CPUS + 2  # two hubs, two load generators, at least two for the database
MIN_ROUNDS = 3  # the fewest whose median a single odd round cannot decide


def idlest_cpus():
    """The cores this process may use, the least used first over a second (the machine is shared)."""
    before = cpu_times()
    time.sleep(1)
    after = cpu_times()
    allowed = sorted(os.sched_getaffinity(0))
    idle = {c: (after[c][0] - before[c][0]) / max(1, after[c][1] - before[c][1]) for c in allowed if c in after}
    return sorted(allowed, key=lambda c: -idle.get(c, 0))


def assign_cpus(cpus):
    """Cores for hub a, hub b, load a, load b and the database; shared ones on a small machine."""
    if len(cpus) < FAIR_CPUS:
        every = ",".join(str(c) for c in cpus)
        return {"hub_a": str(cpus[0]), "hub_b": str(cpus[-1]), "load_a": every, "load_b": every, "db": every}
    take = iter(cpus)

    def group(n):
        return ",".join(str(next(take)) for _ in range(n))

    names = {"hub_a": group(1), "hub_b": group(1), "load_a": group(LOAD_CPUS), "load_b": group(LOAD_CPUS)}
    names["db"] = group(min(DB_CPUS, len(cpus) - 2 - 2 * LOAD_CPUS))
    return names


def process_cpu_seconds(pid):
    """User and system time a process has used so far; its ppid beside it."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0, 0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"), int(fields[1])


def database_cpu_seconds(server):
    """The server's time and its backends' (its children) so far."""
    total = process_cpu_seconds(server.proc.pid)[0]
    for name in os.listdir("/proc"):
        if name.isdigit():
            used, parent = process_cpu_seconds(int(name))
            if parent == server.proc.pid:
                total += used
    return total


class Hub:
    """One hub process on the database, pinned to cpus."""

    def __init__(self, program, work, name, db, cpus, pem, key, rate_limit):
        self.cpus = cpus
        self.log = open(os.path.join(work, name + ".log"), "wb")
        self.proc = subprocess.Popen(
            ["taskset", "-c", cpus, program, "--listen", "127.0.0.1:0", "--cert", pem, "--key", key, "--db", db,
             # The load comes from one address: the per-address limits, meant for the open
             # internet, are off as an operator would set them behind a known balancer.
             "--rate-limit", str(rate_limit), "--address-connections", "0", "--address-rate-limit", "0"],
            stdout=subprocess.PIPE, stderr=self.log, preexec_fn=more_descriptors)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("HOLLOX-HUB: listening on "):
            raise SystemExit("bench_hub_postgresql: the hub did not start: %r" % line)
        self.port = line.strip().rsplit(":", 1)[1]

    def cpu_seconds(self):
        return process_cpu_seconds(self.proc.pid)[0]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(30)
        self.log.close()


def start_load(args, hub, cpus, secret_file):
    return subprocess.Popen(
        ["taskset", "-c", cpus, args.load, "--port", hub.port, "--bbs", BBS, "--secret-file", secret_file,
         "--connections", str(args.connections), "--seconds", str(args.seconds), "--warmup", "3",
         "--threads", str(LOAD_CPUS)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=more_descriptors)


def figures_of(load, timeout):
    out, err = load.communicate(timeout=timeout)
    if load.returncode != 0:
        raise SystemExit("bench_hub_postgresql: hubload failed: %s %s" % (out, err))
    return dict(pair.split("=") for pair in out.split())


def stored_events(server):
    return int(server.query(DATABASE, "SELECT COUNT(*) AS n FROM events")[0]["n"])


def posts(args, server, pairs, secret_file):
    """Runs one hubload per (hub, load cores) at once; the summed rate and the stored-events check."""
    flush_others_writes()
    before = stored_events(server)
    cpu_before, start = [hub.cpu_seconds() for hub, _ in pairs], time.monotonic()
    database_before = database_cpu_seconds(server)
    loads = [start_load(args, hub, cpus, secret_file) for hub, cpus in pairs]
    results = [figures_of(load, args.seconds + 120) for load in loads]
    wall = time.monotonic() - start
    busy = [(hub.cpu_seconds() - used) / wall for (hub, _), used in zip(pairs, cpu_before)]
    database_busy = (database_cpu_seconds(server) - database_before) / wall
    stored = stored_events(server) - before
    rate = sum(float(r["rate"]) for r in results)
    acknowledged = sum(int(r["posts"]) for r in results)
    errors = sum(int(r["errors"]) for r in results)
    hubs = " + ".join("cpu %s" % hub.cpus for hub, _ in pairs)
    print("score posts, PostgreSQL, %d hub process(es) on %s, %d connections each, closed loop, %s s: %.0f posts/s "
          "(%s; PostgreSQL %.1f cores busy; errors %d)" %
          (len(pairs), hubs, args.connections, results[0]["seconds"], rate,
           ", ".join("%s/s p99 %s ms, hub core %.0f %% busy" % (r["rate"], r["p99_ms"], 100 * b)
                     for r, b in zip(results, busy)), database_busy, errors))
    # Posts in the warm-up and the last moments are stored too; fewer stored than measured is a loss.
    print("stored events %d, acknowledged in the measured window %d: %s" %
          (stored, acknowledged, "MET" if stored >= acknowledged else "NOT MET"))
    return rate


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name, help_text in (("--hub", "the HOLLOX-HUB program"), ("--load", "the hubload program")):
        parser.add_argument(name, required=True, help=help_text)
    parser.add_argument("--connections", type=int, default=200, help="keep-alive connections to each hub")
    parser.add_argument("--seconds", type=float, default=10, help="measured seconds of each run")
    parser.add_argument("--rounds", type=int, default=5,
                        help="runs of one hub and of two, alternating (at least %d)" % MIN_ROUNDS)
    parser.add_argument("--rate-limit", type=int, default=RATE_LIMIT, help="the hubs' rate-limit (0: none)")
    args = parser.parse_args()
    if args.rounds < MIN_ROUNDS:
        parser.error("--rounds must be at least %d" % MIN_ROUNDS)
    try:
        import pgserver
        pgserver._bindir()
    except RuntimeError as e:
        print("bench_hub_postgresql: %s; skipped" % e)
        return
    cpus = idlest_cpus()
    where = assign_cpus(cpus)
    fair = len(cpus) >= FAIR_CPUS
    print("cores: hubs %s and %s, load %s and %s, PostgreSQL %s%s" %
          (where["hub_a"], where["hub_b"], where["load_a"], where["load_b"], where["db"],
           "" if fair else " (only %d cores: shared, so the figures are no fair measure)" % len(cpus)))
    work = tempfile.mkdtemp(prefix="hollox-benchhubpg-")
    server = pgserver.PgServer(cpus=where["db"]).start()
    hubs = []
    try:
        db = server.url(DATABASE)
        secret_file = os.path.join(work, "secret")
        with open(secret_file, "w") as f:
            f.write(SECRET + "\n")
        pem, key = certificate(work)
        hubs.append(Hub(args.hub, work, "hub-a", db, where["hub_a"], pem, key, args.rate_limit))
        hubs.append(Hub(args.hub, work, "hub-b", db, where["hub_b"], pem, key, args.rate_limit))
        subprocess.run([args.hub, "admin", "--db", db, "add", BBS], input=(SECRET + "\n").encode(), check=True,
                       capture_output=True)
        rounds = []
        for number in range(1, args.rounds + 1):
            # Hub b is idle while hub a serves alone.
            one = posts(args, server, [(hubs[0], where["load_a"])], secret_file)
            two = posts(args, server, [(hubs[0], where["load_a"]), (hubs[1], where["load_b"])], secret_file)
            rounds.append((one, two, two / one if one else 0))
            print("round %d: one hub process %.0f posts/s, two %.0f posts/s: %.2fx" % ((number,) + rounds[-1]))
        ratio = statistics.median(r[2] for r in rounds)
        verdict = ("MET" if ratio >= TARGET_RATIO else "NOT MET") if fair else \
            "NOT MEASURED (%d cores, a fair figure needs %d)" % (len(cpus), FAIR_CPUS)
        print("ratios of %d rounds: %s; median %.2fx (one hub process: median %.0f posts/s, two: median %.0f posts/s)" %
              (args.rounds, " ".join("%.2fx" % r[2] for r in rounds), ratio,
               statistics.median(r[0] for r in rounds), statistics.median(r[1] for r in rounds)))
        print("target: two hub processes >= %.1fx one: %s" % (TARGET_RATIO, verdict))
    finally:
        for hub in hubs:
            hub.stop()
        server.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
