"""HOLLOX-SYNC end to end: the built program runs in a temporary game directory against a test Score
Hub of its own, and the test looks at what the hub stored, the cursor, the leaderboard files and the
error log. The native tree runs hub/HOLLOX-SYNC, the win32 tree HOLLOX-SYNC.exe under Wine.

Run by CTest as: test_sync.py --repo R --build B --ca CA --program P [--holder H]
"""

import argparse
import fcntl
import hashlib
import hmac
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

OPTIONS = None
hubfixture = None

SECRET = "Sync-Test-Secret-0123456789-abcdefghijklmnop"  # 44 printable characters
GAME = "hollox"

# The messages the program writes, as the SysOp reads them.
FAILED = "InterBBS sync failed; will retry next launch"
NOT_ACKED = "Outbox: Score event not acknowledged; cursor unchanged"
OUT_OF_TIME = "Sync: Run time limit reached; the rest waits for the next launch"
RUN_BUDGET_S = 60    # no request starts after this
REQUEST_BUDGET_S = 30  # one request's time-outs added up
TRICKLED_HEADER_S = 91  # the test hub's trickle fault sends its header block a byte a second
# The Linux one-uploader lock, in the game directory.
LOCK_FILE = "hub/sync-upload.lock"


def is_windows_program():
    return OPTIONS.program.lower().endswith(".exe")


def log_line_end():
    """The error log's line end: CR LF from the Windows program, LF from the Linux one."""
    return b"\r\n" if is_windows_program() else b"\n"


def config_message(kind):
    """The message that sends the SysOp to HOLLOX-CONFIG, as each platform names the files."""
    if is_windows_program():
        return "%s hub\\sync.json; run HOLLOX-CONFIG.exe" % kind
    return "%s hub/sync.json; run HOLLOX-CONFIG" % kind


def outbox_line(player, score, mode, date="20261031", stamp=1790000000, sequence=1,
                profile="profile-0123456789abcdef.tsv"):
    """One record as the game appends it; the Windows game writes in text mode, so CR LF there."""
    end = "\r\n" if is_windows_program() else "\n"
    return "hollox\t%s\t%s\t%s\t%s\t%d-%d-%s%s" % (date, player, score, mode, stamp, sequence, profile, end)


def json_text(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def event_id(bbs, offset, line_bytes):
    return hashlib.sha256(bbs.encode() + b"\0" + str(offset).encode() + b"\0" + line_bytes).hexdigest()


class GameDir:
    """A temporary game directory with hub/sync.json, the program in hub/, data/ and a cursor of 0."""

    def __init__(self, root, url, bbs, secret=SECRET, config=None, cursor=b"0\n"):
        self.root = root
        self.url = url
        self.bbs = bbs
        os.makedirs(os.path.join(root, "hub"))
        os.makedirs(os.path.join(root, "data"))
        self.program = os.path.join(root, "hub", os.path.basename(OPTIONS.program))
        shutil.copy2(OPTIONS.program, self.program)
        values = {"url": url, "game": GAME, "bbs": bbs, "secret": secret}
        if config is not None:
            values.update(config)
        self.write_config(values)
        if cursor is not None:
            self.write("data/interbbs-windows.cursor", cursor)
        # A private XDG_RUNTIME_DIR: nothing of a run may depend on one shared by the user.
        self.runtime = os.path.join(root, "runtime")
        os.makedirs(self.runtime, mode=0o700)

    def path(self, name):
        return os.path.join(self.root, name)

    def write_config(self, values):
        self.write("hub/sync.json", json.dumps(values, indent=2).encode())

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None
        except IsADirectoryError:
            return "directory"

    def append_outbox(self, text):
        with open(self.path("data/interbbs-outbox.tsv"), "ab") as f:
            f.write(text.encode() if isinstance(text, str) else text)

    def outbox(self):
        return self.read("data/interbbs-outbox.tsv") or b""

    def cursor(self):
        return self.read("data/interbbs-windows.cursor")

    def log_lines(self):
        """The error log's messages without their time stamps; every line must end as the platform
        ends text lines."""
        text = self.read("hub/sync-windows-error.log")
        if text is None:
            return []
        end = log_line_end()
        assert text.endswith(end), text
        if not is_windows_program():
            assert b"\r" not in text, text
        lines = []
        for raw in text[:-len(end)].split(end):
            m = re.fullmatch(rb"(\d+): (.*)", raw, re.S)
            assert m is not None, raw
            assert abs(int(m.group(1)) - time.time()) < 600, raw
            lines.append(m.group(2).decode("utf-8", "replace"))
        return lines

    def run(self, *args, env=None):
        """Runs the program in the game directory; checks it printed nothing and never the secret."""
        environment = dict(os.environ)
        environment["SSL_CERT_FILE"] = os.path.join(OPTIONS.ca, "ca.pem")
        environment["XDG_RUNTIME_DIR"] = self.runtime
        environment["WINEDEBUG"] = "-all"
        if env:
            environment.update(env)
        argv = hubfixture.program_runner(self.program) + list(args)
        done = subprocess.run(argv, cwd=self.root, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=240)
        for stream in (done.stdout, done.stderr):
            assert SECRET.encode() not in stream, "secret printed"
        log = self.read("hub/sync-windows-error.log") or b""
        assert SECRET.encode() not in log, "secret logged"
        assert done.stdout == b"", done.stdout
        if not is_windows_program():
            assert done.stderr == b"", done.stderr
        return done.returncode


def error_message(line):
    """A log_error line's message without its "(Win32 n)" tail ("(errno n)" on Linux), or None for a
    detail line."""
    m = re.fullmatch(r"(.*) \(%s \d+\)" % ("Win32" if is_windows_program() else "errno"), line, re.S)
    return m.group(1) if m else None


class SyncTest(unittest.TestCase):
    """One shared hub for the tests that need no fault; each test registers its own BBS."""

    hub = None
    count = 0

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="hollox-sync-")
        cls.hub = cls.start_hub("shared")

    @classmethod
    def tearDownClass(cls):
        for hub in getattr(cls, "hubs", []):
            hub.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def start_hub(cls, name, **options):
        state = os.path.join(cls.work, "hub-" + name)
        os.makedirs(state, exist_ok=True)
        hub = hubfixture.Hub(state, OPTIONS.ca, **options)
        hub.__enter__()
        cls.hubs = getattr(cls, "hubs", []) + [hub]
        return hub

    def game(self, hub=None, bbs=None, **kwargs):
        hub = hub or self.hub
        SyncTest.count += 1
        bbs = bbs or "Sync BBS %d" % SyncTest.count
        root = tempfile.mkdtemp(prefix="game-", dir=self.work)
        hub.register(bbs, kwargs.pop("secret", SECRET))
        return GameDir(root, hub.url, bbs, **kwargs)

    def events(self, game, hub=None):
        return [e for e in (hub or self.hub).events() if e["bbs"] == game.bbs]

    def assert_events(self, game, records, hub=None):
        """The hub holds exactly these (offset, line, player, score, mode) events, each once."""
        got = self.events(game, hub)
        want = [(event_id(game.bbs, off, line), player, score, mode) for off, line, player, score, mode in records]
        self.assertEqual([(e["event_id"], e["player"], e["score"], e["mode"]) for e in got], want)
        for e in got:
            self.assertEqual(e["game"], GAME)
            self.assertLess(abs(e["timestamp"] - time.time()), 600)
            # The body as sent, member order and spelling included: only quotes and backslashes
            # are escaped, other bytes pass through.
            body = '{"game":"%s","bbs":"%s","player":"%s","mode":"%s","score":%d,"timestamp":%d,"event_id":"%s"}' % (
                GAME, json_text(game.bbs), json_text(e["player"]), e["mode"], e["score"], e["timestamp"],
                e["event_id"])
            self.assertEqual(e["body"], body)

    def fill(self, game, *records):
        """Appends (player, score, mode) records; returns (offset, line bytes, player, score, mode)."""
        out = []
        for player, score, mode in records:
            offset = len(game.outbox())
            line = outbox_line(player, score, mode, sequence=len(out) + 1)
            game.append_outbox(line)
            out.append((offset, line.encode(), player, int(score or 0), mode))
        return out

    def assert_boards_written(self, game):
        for mode in ("daily", "story"):
            self.assertIsNotNone(game.read("data/interbbs-%s.tsv" % mode), mode)

    def assert_boards_absent(self, game):
        for mode in ("daily", "story"):
            self.assertIsNone(game.read("data/interbbs-%s.tsv" % mode), mode)

    # ---- the upload walk ----

    def test_fresh_cursor_uploads_everything_once_and_a_rerun_sends_nothing(self):
        game = self.game()
        records = self.fill(game, ("Ada", "1200", "story"), ("Bo \"Q\" \\", "", "daily"),
                            ("Jos\u00e9", "100000000", "story"))
        self.assertEqual(game.run(), 0)
        self.assert_events(game, records)
        self.assertEqual(game.cursor(), b"%d\n" % len(game.outbox()))
        self.assertEqual(game.log_lines(), [])
        self.assert_boards_written(game)
        story = game.read("data/interbbs-story.tsv").decode()
        self.assertIn("%s\tJos\u00e9\t100000000\n" % game.bbs, story)

        # A second run has nothing to send: pointed at a hub that refuses every score, it still succeeds.
        refusing = self.start_hub("refusing", fault=["score=status500"])
        refusing.register(game.bbs, SECRET)
        game.write_config({"url": refusing.url, "game": GAME, "bbs": game.bbs, "secret": SECRET})
        self.assertEqual(game.run(), 0)
        self.assertEqual(game.cursor(), b"%d\n" % len(game.outbox()))
        self.assertEqual(refusing.events(), [])
        self.assertEqual(game.log_lines(), [])

    def test_cursor_beyond_four_gigabytes(self):
        # A sparse outbox: the records sit after 5 GiB of holes that are never read.
        game = self.game()
        start = 5 << 30
        with open(game.path("data/interbbs-outbox.tsv"), "wb") as f:
            f.truncate(start)
        lines = [outbox_line("Ada", "10", "story").encode(), outbox_line("Bo", "20", "daily", sequence=2).encode()]
        game.append_outbox(b"".join(lines))
        game.write("data/interbbs-windows.cursor", b"%d\n" % start)
        self.assertEqual(game.run(), 0)
        self.assert_events(game, [(start, lines[0], "Ada", 10, "story"),
                                  (start + len(lines[0]), lines[1], "Bo", 20, "daily")])
        self.assertEqual(game.cursor(), b"%d\n" % (start + len(lines[0]) + len(lines[1])))

    def test_no_outbox_with_cursor_zero_only_refreshes_the_leaderboards(self):
        game = self.game()
        self.assertEqual(game.run(), 0)
        self.assertEqual(game.cursor(), b"0\n")
        self.assert_boards_written(game)
        self.assertEqual(game.log_lines(), [])

    def test_unsaved_acknowledgement_is_sent_again_with_the_same_event_id(self):
        game = self.game()
        records = self.fill(game, ("Ada", "10", "story"), ("Bo", "20", "daily"))
        # A directory where the cursor's temporary file must go makes every cursor save fail.
        os.mkdir(game.path("data/interbbs-windows.cursor.tmp"))
        self.assertEqual(game.run(), 1)
        self.assertEqual(game.cursor(), b"0\n")
        lines = game.log_lines()
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(lines[0], "Cursor: Could not persist acknowledged offset")
        self.assertEqual(error_message(lines[1]), FAILED)
        self.assert_events(game, records[:1])
        self.assert_boards_absent(game)

        os.rmdir(game.path("data/interbbs-windows.cursor.tmp"))
        self.assertEqual(game.run(), 0)
        self.assert_events(game, records)
        self.assertEqual(game.cursor(), b"%d\n" % len(game.outbox()))

    def test_incomplete_last_line_waits_for_the_next_run(self):
        game = self.game()
        records = self.fill(game, ("Ada", "10", "story"), ("Bo", "20", "daily"))
        whole = outbox_line("Cy", "30", "story", sequence=3)
        half = len(whole) // 2
        start = len(game.outbox())
        game.append_outbox(whole[:half])
        self.assertEqual(game.run(), 0)
        self.assert_events(game, records)
        self.assertEqual(game.cursor(), b"%d\n" % start)
        self.assert_boards_written(game)

        game.append_outbox(whole[half:])
        self.assertEqual(game.run(), 0)
        self.assert_events(game, records + [(start, whole.encode(), "Cy", 30, "story")])
        self.assertEqual(game.cursor(), b"%d\n" % len(game.outbox()))
        self.assertEqual(game.log_lines(), [])

    def test_bad_record_stops_the_walk_at_the_same_place_every_run(self):
        tail = "\t1790000000-1-profile-0123456789abcdef.tsv"
        end = "\r\n" if is_windows_program() else "\n"
        bad_lines = {
            "seven fields": "hollox\t20261031\tAda\t5\tstory%s\textra%s" % (tail, end),
            "four fields": "hollox\t20261031\tAda\t5%s" % end,
            "bad mode": "hollox\t20261031\tAda\t5\tweekly%s%s" % (tail, end),
            "letter in score": "hollox\t20261031\tAda\t5x\tstory%s%s" % (tail, end),
            "score over the limit": "hollox\t20261031\tAda\t100000001\tstory%s%s" % (tail, end),
            "empty player": "hollox\t20261031\t\t5\tstory%s%s" % (tail, end),
            "player of 33 bytes": "hollox\t20261031\t%s\t5\tstory%s%s" % ("P" * 33, tail, end),
            "escape in player": "hollox\t20261031\tA\x1b[2J\t5\tstory%s%s" % (tail, end),
            "other game": "hollow\t20261031\tAda\t5\tstory%s%s" % (tail, end),
            "empty line": end,
        }
        for name, bad in bad_lines.items():
            with self.subTest(name):
                game = self.game()
                good = self.fill(game, ("Ada", "10", "story"))
                stop = len(game.outbox())
                game.append_outbox(bad)
                self.fill(game, ("Bo", "20", "daily"))
                for run in (1, 2):
                    self.assertEqual(game.run(), 1)
                    self.assertEqual(game.cursor(), b"%d\n" % stop)
                    self.assert_events(game, good)
                    lines = game.log_lines()
                    self.assertEqual(len(lines), 2 * run)
                    self.assertEqual(lines[-2], NOT_ACKED)
                    self.assertEqual(error_message(lines[-1]), FAILED)
                self.assert_boards_absent(game)

    def test_score_rejections_leave_the_cursor(self):
        cases = [
            ("noack", re.compile(r"Score upload rejected: HTTP 200: .+")),
            ("status500", re.compile(r"Score upload rejected: HTTP 500: .+")),
        ]
        for fault, pattern in cases:
            with self.subTest(fault):
                hub = self.start_hub(fault, fault=["score=" + fault])
                game = self.game(hub)
                self.fill(game, ("Ada", "10", "story"))
                self.assertEqual(game.run(), 1)
                self.assertEqual(game.cursor(), b"0\n")
                lines = game.log_lines()
                self.assertEqual(len(lines), 3, lines)
                self.assertRegex(lines[0], pattern)
                self.assertLessEqual(len(lines[0]), len("Score upload rejected: HTTP 500: ") + 220)
                self.assertEqual(lines[1], NOT_ACKED)
                self.assertEqual(error_message(lines[2]), FAILED)
                self.assert_boards_absent(game)

    def test_wrong_secret_is_refused_by_the_hub(self):
        game = self.game()
        self.fill(game, ("Ada", "10", "story"))
        game.write_config({"url": self.hub.url, "game": GAME, "bbs": game.bbs, "secret": SECRET[::-1]})
        self.assertEqual(game.run(), 1)
        self.assertRegex(game.log_lines()[0], r"Score upload rejected: HTTP 401: ")
        self.assertEqual(self.events(game), [])
        self.assertEqual(game.cursor(), b"0\n")

    def test_secret_longer_than_128_bytes_cannot_sign(self):
        for length, signs in ((128, True), (129, False)):
            with self.subTest(length):
                secret = (SECRET * 3)[:length]
                game = self.game(secret=secret)
                game.write_config({"url": self.hub.url, "game": GAME, "bbs": game.bbs, "secret": secret})
                records = self.fill(game, ("Ada", "10", "story"))
                self.assertEqual(game.run(), 0 if signs else 1)
                self.assert_events(game, records if signs else [])
                lines = game.log_lines()
                self.assertEqual(lines, [] if signs else [NOT_ACKED, lines[-1]])
                if not signs:
                    self.assertEqual(error_message(lines[-1]), FAILED)

    # ---- a hub too slow to wait for ----

    def timed_run(self, game):
        start = time.monotonic()
        code = game.run()
        return code, time.monotonic() - start

    def test_trickling_hub_ends_the_upload_by_the_request_deadline(self):
        """One byte a second keeps every single time-out alive; the request's whole budget ends it."""
        hub = self.start_hub("trickle", fault=["score=trickle"])
        game = self.game(hub)
        self.fill(game, ("Ada", "10", "story"), ("Bo", "20", "story"))
        code, seconds = self.timed_run(game)
        self.assertEqual(code, 1)
        # Wine's WinHTTP restarts its header wait at every byte, so there the first request fails
        # only once the trickled header block is in (91 bytes, a second each); the run must end
        # then, without reading the body at that pace.
        if is_windows_program():
            self.assertLess(seconds, TRICKLED_HEADER_S + REQUEST_BUDGET_S)
        else:
            self.assertLess(seconds, RUN_BUDGET_S + REQUEST_BUDGET_S)
        self.assertEqual(game.cursor(), b"0\n")
        lines = game.log_lines()
        self.assertTrue(lines[0].startswith("Score upload: HTTPS failed at "), lines)
        self.assertEqual(error_message(lines[-1]), FAILED)
        self.assert_boards_absent(game)

    def test_slow_hub_stops_the_run_at_its_budget_with_the_cursor_on_the_last_acknowledgement(self):
        hub = self.start_hub("slow-budget", fault=["score=slow:8000"])
        game = self.game(hub)
        records = self.fill(game, *[("P%02d" % i, str(i), "story") for i in range(9)])
        code, seconds = self.timed_run(game)
        self.assertEqual(code, 1)
        self.assertLess(seconds, RUN_BUDGET_S + REQUEST_BUDGET_S)
        self.assertEqual(game.log_lines(), [OUT_OF_TIME])
        # Some went up, not all; the cursor stands right after the last one the hub acknowledged.
        uploaded = len(self.events(game, hub))
        self.assertGreater(uploaded, 0)
        self.assertLess(uploaded, len(records))
        self.assert_events(game, records[:uploaded], hub)
        self.assertEqual(game.cursor(), b"%d\n" % records[uploaded][0])
        self.assert_boards_absent(game)
        # The next launch goes on from there and, with the little left, finishes.
        self.assertEqual(game.run(), 0)
        self.assert_events(game, records, hub)
        self.assertEqual(game.cursor(), b"%d\n" % len(game.outbox()))

    def test_hub_down_then_up(self):
        hub = self.start_hub("restart")
        game = self.game(hub)
        records = self.fill(game, ("Ada", "10", "story"), ("Bo", "20", "daily"))
        hub.stop()
        self.assertEqual(game.run(), 1)
        self.assertEqual(game.cursor(), b"0\n")
        lines = game.log_lines()
        self.assertEqual(len(lines), 3, lines)
        self.assertRegex(lines[0], r"Score upload: HTTPS failed at \S.* \(WinHTTP error \d+\)")
        self.assertEqual(lines[1], NOT_ACKED)
        self.assertEqual(error_message(lines[2]), FAILED)
        self.assert_boards_absent(game)

        hub.start()
        self.assertEqual(game.run(), 0)
        self.assert_events(game, records, hub)
        self.assertEqual(game.cursor(), b"%d\n" % len(game.outbox()))
        self.assertEqual(len(game.log_lines()), 3)

    # ---- one uploader at a time ----

    def hold_lock(self, game):
        """Holds the one-uploader lock as a running synchroniser would; returns a release function."""
        if not is_windows_program():
            fd = os.open(game.path(LOCK_FILE), os.O_RDWR | os.O_CREAT, 0o600)
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lambda: os.close(fd)
        holder = subprocess.Popen(hubfixture.program_runner(OPTIONS.holder), cwd=game.root, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, env=dict(os.environ, WINEDEBUG="-all"))
        self.assertEqual(holder.stdout.readline().strip(), b"held")

        def release():
            holder.stdin.close()
            self.assertEqual(holder.wait(timeout=60), 0)
        return release

    def test_second_run_only_refreshes_the_leaderboards_while_another_uploads(self):
        game = self.game()
        records = self.fill(game, ("Ada", "10", "story"))
        release = self.hold_lock(game)
        try:
            self.assertEqual(game.run(), 0)
            self.assertEqual(game.cursor(), b"0\n")
            self.assertEqual(self.events(game), [])
            self.assert_boards_written(game)
        finally:
            release()
        self.assertEqual(game.run(), 0, game.log_lines())
        self.assert_events(game, records)
        self.assertEqual(game.log_lines(), [])

    def test_the_lock_is_per_installation(self):
        """A run of one BBS uploads while another BBS's run holds its own lock."""
        busy, other = self.game(), self.game()
        self.fill(busy, ("Ada", "10", "story"))
        records = self.fill(other, ("Bo", "20", "daily"))
        release = self.hold_lock(busy)
        try:
            self.assertEqual(other.run(), 0)
            self.assert_events(other, records)
            self.assertEqual(other.cursor(), b"%d\n" % len(other.outbox()))
            # The installation whose lock is held still only refreshes its boards.
            self.assertEqual(busy.run(), 0)
            self.assertEqual(busy.cursor(), b"0\n")
            self.assertEqual(self.events(busy), [])
        finally:
            release()

    def test_two_installations_upload_at_the_same_time(self):
        hub = self.start_hub("slow-two", fault=["score=slow:1500"])
        games = [self.game(hub) for _ in range(2)]
        records = [self.fill(g, *[("P%d" % i, str(i), "story") for i in range(3)]) for g in games]
        runs = [subprocess.Popen(hubfixture.program_runner(g.program), cwd=g.root, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL,
                                 env=dict(os.environ, SSL_CERT_FILE=os.path.join(OPTIONS.ca, "ca.pem"),
                                          XDG_RUNTIME_DIR=g.runtime, WINEDEBUG="-all")) for g in games]
        self.assertEqual([run.wait(timeout=240) for run in runs], [0, 0])
        for g, rec in zip(games, records):
            self.assert_events(g, rec, hub)
            self.assertEqual(g.cursor(), b"%d\n" % len(g.outbox()))

    def test_planted_lock_file_is_refused(self):
        if is_windows_program():
            self.skipTest("the Windows lock is a named mutex")
        cases = {
            "symbolic link": lambda game, lock: os.symlink(game.path("data/target"), lock),
            "directory": lambda game, lock: os.mkdir(lock),
            "fifo": lambda game, lock: os.mkfifo(lock),
        }
        for name, plant in cases.items():
            with self.subTest(name):
                game = self.game()
                self.fill(game, ("Ada", "10", "story"))
                plant(game, game.path(LOCK_FILE))
                self.assertEqual(game.run(), 1)
                self.assertEqual([error_message(l) for l in game.log_lines()], [FAILED])
                self.assertEqual(self.events(game), [])
                self.assertIsNone(game.read("data/target"))
                self.assert_boards_absent(game)

    def test_runs_started_together_upload_each_event_once(self):
        game = self.game()
        records = self.fill(game, *[("P%02d" % i, str(i), "story") for i in range(12)])
        environment = dict(os.environ, SSL_CERT_FILE=os.path.join(OPTIONS.ca, "ca.pem"),
                           XDG_RUNTIME_DIR=game.runtime, WINEDEBUG="-all")
        runs = [subprocess.Popen(hubfixture.program_runner(game.program), cwd=game.root, env=environment,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(3)]
        for run in runs:
            run.wait(timeout=240)
        # Whoever uploaded, each event is there once and the cursor is at the end; the runs that
        # found the lock taken only refreshed the leaderboards (their collisions cost a log line).
        self.assert_events(game, records)
        self.assertEqual(game.cursor(), b"%d\n" % len(game.outbox()))
        for line in game.log_lines():
            self.assertEqual(error_message(line), FAILED, line)

    # ---- refusals ----

    def test_refusals_change_nothing(self):
        sqlite_header = b"SQLite format 3\0" + b"\0" * 84
        long_state = "data/" + "c" * 250  # its ".lock" name does not fit 260 bytes
        cursor_dir_message = ("Cannot inspect configured cursor file" if is_windows_program()
                              else "Cannot read configured cursor header")

        def no_config(g):
            os.remove(g.path("hub/sync.json"))

        def config(**values):
            def change(g):
                base = {"url": g.url, "game": GAME, "bbs": g.bbs, "secret": SECRET}
                base.update(values)
                g.write_config({k: v for k, v in base.items() if v is not None})
            return change

        def make(name, data=b""):
            return lambda g: g.write(name, data)

        def no_cursor(g):
            os.remove(g.path("data/interbbs-windows.cursor"))

        def both(*steps):
            def run(g):
                for step in steps:
                    step(g)
            return run

        def cursor_dir(g):
            no_cursor(g)
            os.mkdir(g.path("data/interbbs-windows.cursor"))

        cases = [
            ("no configuration", no_config, [config_message("Missing or unreadable")]),
            ("unreadable configuration", lambda g: (os.remove(g.path("hub/sync.json")),
                                                    os.mkdir(g.path("hub/sync.json"))),
             [config_message("Missing or unreadable")]),
            ("no secret", config(secret=None), [config_message("Incomplete")]),
            ("no url", config(url=None), [config_message("Incomplete")]),
            ("no bbs", config(bbs=None), [config_message("Incomplete")]),
            ("no game", config(game=None), [config_message("Incomplete")]),
            ("plain http", config(url="http://127.0.0.1:1"), []),
            ("secret of 31", config(secret=SECRET[:31]), []),
            ("game of 49", config(game="g" * 49), []),
            ("cursor lock", make("data/interbbs-windows.cursor.lock"),
             ["Synchronization lock exists; refusing concurrent synchronization", FAILED]),
            ("legacy sqlite lock", make("data/interbbs-sync.sqlite.lock"),
             ["Legacy Python SQLite synchronization lock exists; refusing concurrent synchronization", FAILED]),
            ("legacy sqlite cursor", both(no_cursor, make("data/interbbs-sync.sqlite", sqlite_header)),
             ["Legacy SQLite cursor exists; migrate offset before enabling native sync", FAILED]),
            ("no cursor", no_cursor,
             ["Native cursor missing; initialize or migrate checkpoint before sync", FAILED]),
            ("cursor is sqlite", make("data/interbbs-windows.cursor", sqlite_header),
             ["Configured state is a legacy SQLite database; run HOLLOX-MIGRATE before enabling native sync",
              FAILED]),
            ("cursor is a directory", cursor_dir, [cursor_dir_message, FAILED]),
            ("cursor out of range", make("data/interbbs-windows.cursor", b"18446744073709551616\n"),
             ["Native cursor offset out of range", FAILED]),
            ("cursor not a number", make("data/interbbs-windows.cursor", b"12 apples\n"), [FAILED]),
            ("cursor over 78 bytes", make("data/interbbs-windows.cursor", b"0" * 78 + b"\n"), [FAILED]),
            ("cursor past the outbox", make("data/interbbs-windows.cursor", b"100000\n"), [FAILED]),
            ("custom state too long", both(config(state=long_state), make(long_state, b"0\n")),
             ["Legacy lock path too long", FAILED]),
        ]
        for name, prepare, expected in cases:
            with self.subTest(name):
                game = self.game()
                self.fill(game, ("Ada", "10", "story"))
                prepare(game)
                outbox, cursor = game.outbox(), game.cursor()
                self.assertEqual(game.run(), 1)
                lines = game.log_lines()
                self.assertEqual(len(lines), len(expected), lines)
                for line, want in zip(lines, expected):
                    self.assertEqual(error_message(line), want, line)
                self.assertEqual(self.events(game), [])
                self.assertEqual((game.outbox(), game.cursor()), (outbox, cursor))
                self.assert_boards_absent(game)

    def test_nonzero_cursor_without_outbox(self):
        game = self.game(cursor=b"5\n")
        self.assertEqual(game.run(), 1)
        lines = game.log_lines()
        self.assertEqual([error_message(l) for l in lines],
                         ["Outbox missing while saved cursor is nonzero; refusing synchronization", FAILED])
        self.assertEqual(game.cursor(), b"5\n")

    def test_custom_outbox_and_state_paths(self):
        game = self.game()
        game.write_config({"url": self.hub.url, "game": GAME, "bbs": game.bbs, "secret": SECRET,
                           "outbox": "data/other-outbox.tsv", "state": "data/other.cursor"})
        game.write("data/other.cursor", b"0\n")
        line = outbox_line("Ada", "10", "story").encode()
        game.write("data/other-outbox.tsv", line)
        self.fill(game, ("Bo", "20", "daily"))  # the default outbox is not read
        self.assertEqual(game.run(), 0)
        self.assert_events(game, [(0, line, "Ada", 10, "story")])
        self.assertEqual(game.read("data/other.cursor"), b"%d\n" % len(line))
        self.assertEqual(game.cursor(), b"0\n")

    # ---- test mode ----

    def test_test_connection_touches_neither_outbox_nor_cursor(self):
        game = self.game()
        self.fill(game, ("Ada", "10", "story"))
        # A legacy lock would stop a normal run before the cursor; the test never gets that far.
        game.write("data/interbbs-windows.cursor.lock", b"")
        outbox = game.outbox()
        self.assertEqual(game.run("--test-connection", "ignored"), 0)
        self.assert_boards_written(game)
        self.assertEqual((game.outbox(), game.cursor()), (outbox, b"0\n"))
        self.assertEqual(self.events(game), [])
        self.assertEqual(game.log_lines(), [])
        # Not the first argument: a normal run, refused by the legacy lock.
        self.assertEqual(game.run("ignored", "--test-connection"), 1)

        hub = self.start_hub("test-down")
        down = self.game(hub)
        hub.stop()
        self.assertEqual(down.run("--test-connection"), 1)
        self.assertEqual([error_message(l) for l in down.log_lines()], [FAILED])
        self.assert_boards_absent(down)

    # ---- leaderboards ----

    def test_leaderboard_keeps_the_first_twenty_entries(self):
        hub = self.start_hub("twenty-five", leaderboard_entries=25)
        game = self.game(hub)
        self.assertEqual(game.run(), 0)
        for mode in ("daily", "story"):
            text = game.read("data/interbbs-%s.tsv" % mode).decode()
            want = "".join("Synthetic BBS %d\t%s %03d\t%d\n" % (i % 5 + 1, mode.capitalize(), i + 1, (25 - i) * 100)
                           for i in range(20))
            self.assertEqual(text, want, mode)

    def test_empty_leaderboard_is_one_line_feed(self):
        hub = self.start_hub("empty", leaderboard_entries=0)
        game = self.game(hub)
        self.assertEqual(game.run(), 0)
        for mode in ("daily", "story"):
            self.assertEqual(game.read("data/interbbs-%s.tsv" % mode), b"\n", mode)

    def test_leaderboard_names_are_cut_and_keep_the_format(self):
        hub = self.start_hub("names")
        game = self.game(hub)
        # Other BBSes' events, signed the way any client signs them. The hub refuses control bytes
        # in names (the unit tests feed those raw); quotes and backslashes arrive escaped.
        others = [("B" * 40, "P" * 32), ("Quote \"BBS\" \\", "Ada"), ("x" + "\u00e9" * 20, "Jos\u00e9 " + "y" * 26)]
        for n, (bbs, player) in enumerate(others):
            hub.register(bbs, SECRET)
            body = json.dumps({"game": GAME, "bbs": bbs, "player": player, "mode": "story", "score": 900 - n,
                               "timestamp": int(time.time()), "event_id": hashlib.sha256(bbs.encode()).hexdigest()},
                              separators=(",", ":"), ensure_ascii=False).encode()
            self.post_signed(hub, "/v1/score", body)
        self.assertEqual(game.run(), 0)
        # Names are cut at 32 bytes, even inside a UTF-8 sequence.
        want = b"".join(b"%s\t%s\t%d\n" % (bbs.encode()[:32], player.encode()[:32], 900 - n)
                        for n, (bbs, player) in enumerate(others))
        self.assertEqual(game.read("data/interbbs-story.tsv"), want)
        self.assertEqual(game.read("data/interbbs-daily.tsv"), b"\n")

    def test_leaderboard_c1_controls_become_spaces(self):
        # U+009B is a CSI to terminals that take C1 controls; the hub stores it as any other letter
        # and sends it UTF-8 encoded. Other letters keep their bytes, continuation bytes 0x80-0x9F too.
        if os.environ.get("HOLLOX_TEST_HUB_SERVER"):
            self.skipTest("HOLLOX-HUB refuses a name holding a C1 control, so only the test hub can send one")
        hub = self.start_hub("c1")
        game = self.game(hub)
        bbs, player = "CSI\u009b2J BBS", "\u00c4rger\u0085\u00dcber"
        hub.register(bbs, SECRET)
        body = json.dumps({"game": GAME, "bbs": bbs, "player": player, "mode": "daily", "score": 77,
                           "timestamp": int(time.time()), "event_id": hashlib.sha256(bbs.encode()).hexdigest()},
                          separators=(",", ":"), ensure_ascii=False).encode()
        self.post_signed(hub, "/v1/score", body)
        self.assertEqual(game.run(), 0)
        self.assertEqual(game.read("data/interbbs-daily.tsv"), b"CSI 2J BBS\t\xc3\x84rger \xc3\x9cber\t77\n")

    def test_hostile_leaderboard_bytes(self):
        # Raw ESC, tab, CR and LF bytes inside strings are no JSON, and the hub's 500-character name
        # does not fit a field: either fails the download and keeps the files the game already has.
        hub = self.start_hub("hostile", fault=["leaderboard=escapes"])
        game = self.game(hub)
        game.write("data/interbbs-story.tsv", b"Old\tList\t1\n")
        self.assertEqual(game.run(), 1)
        self.assertEqual(game.read("data/interbbs-story.tsv"), b"Old\tList\t1\n")
        self.assertEqual([error_message(l) for l in game.log_lines()], [FAILED])

    def post_signed(self, hub, path, body):
        import ssl
        import urllib.request
        context = ssl.create_default_context(cafile=os.path.join(OPTIONS.ca, "ca.pem"))
        request = urllib.request.Request(hub.url + path, data=body, method="POST", headers={
            "Content-Type": "application/json",
            "X-Q-Fen-Signature": hmac.new(SECRET.encode(), body, hashlib.sha256).hexdigest()})
        with urllib.request.urlopen(request, context=context, timeout=10) as reply:
            self.assertEqual(reply.status, 200)
            self.assertIn(b'"ok":true', reply.read())


def main():
    global OPTIONS, hubfixture
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--holder")
    OPTIONS, rest = parser.parse_known_args()
    sys.path.insert(0, os.path.join(OPTIONS.repo, "tools", "testhub"))
    import hubfixture as fixture
    hubfixture = fixture
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
