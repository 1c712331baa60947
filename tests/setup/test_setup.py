"""HOLLOX-CONFIG end to end: the real program in a scratch game directory, answering its prompts on
standard input, against its own test hub instance (HOLLOX_HUB_URL). The native tree runs the Linux
program, the win32 tree HOLLOX-CONFIG.exe under Wine; paths inside the files follow the platform.
"""

import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "testhub"))
import hubfixture  # noqa: E402
from hubfixture import Hub  # noqa: E402

A = hubfixture.args
SECRET = "s3cr3t-0123456789-abcdefghijklmnopqrstuvwxyz"  # 44 characters, for files a test writes itself

SETUP_OK = "Setup complete. Configure Synchronet to launch HOLLOX"  # ".exe." on Windows, "." on Linux
REUSING = "Reusing existing InterBBS credentials (no new enrollment)."
ENROLLED = "Automatic InterBBS enrollment succeeded. Credentials saved during setup."
RETAINED = "Existing configuration, identity and credentials retained."


def is_win32():
    return os.path.exists(os.path.join(A.build, "HOLLOX-CONFIG.exe"))


def exe(path):
    return path + ".exe" if is_win32() else path


def native_path(p):
    """A relative path as the program under test spells it inside its files."""
    return p.replace("/", "\\") if is_win32() else p


CURSOR = "data/interbbs-windows.cursor"
OUTBOX = "data/interbbs-outbox.tsv"
LEGACY = "data/interbbs-sync.sqlite"


def snapshot(root):
    """Every file and directory under root: path -> bytes (None for a directory)."""
    seen = {}
    for d, dirs, files in os.walk(root):
        for name in dirs:
            seen[os.path.relpath(os.path.join(d, name), root)] = None
        for name in files:
            p = os.path.join(d, name)
            with open(p, "rb") as f:
                seen[os.path.relpath(p, root)] = f.read()
    return seen


def sync_text(bbs="My BBS", secret=SECRET, url="https://localhost:1", state=CURSOR, outbox=OUTBOX, **extra):
    """A credentials file written the way the program writes it (minified, in its member order)."""
    doc = {"url": url, "game": "hollox", "bbs": bbs, "secret": secret}
    if outbox is not None:
        doc["outbox"] = native_path(outbox) if outbox in (OUTBOX,) else outbox
    if state is not None:
        doc["state"] = native_path(state) if state in (CURSOR, LEGACY) else state
    doc.update(extra)
    return json.dumps(doc, separators=(",", ":"))


def game_text(bbs="My BBS", enabled=True, domain="bbs.example.net"):
    return json.dumps({"bbs_name": bbs, "score_sharing": {"enabled": enabled, "domain": domain, "bbs_name": bbs}},
                      separators=(",", ":"))


def make_legacy(path, offset=1200, table=True):
    con = sqlite3.connect(path)
    if table:
        con.execute("CREATE TABLE cursor (id INTEGER PRIMARY KEY, offset INTEGER)")
        if offset is not None:
            con.execute("INSERT INTO cursor VALUES (1, ?)", (offset,))
    else:
        con.execute("CREATE TABLE other (x)")
    con.commit()
    con.close()


class GameDir:
    """A scratch game directory with its "hub" directory, removed afterwards."""

    def __init__(self, case):
        self.root = tempfile.mkdtemp(prefix="hollox-setup-")
        os.mkdir(self.path("hub"))
        case.addCleanup(shutil.rmtree, self.root, True)

    def path(self, rel):
        return os.path.join(self.root, rel)

    def write(self, rel, data):
        os.makedirs(os.path.dirname(self.path(rel)) or self.root, exist_ok=True)
        with open(self.path(rel), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def read(self, rel):
        with open(self.path(rel), "rb") as f:
            return f.read().decode()

    def exists(self, rel):
        return os.path.lexists(self.path(rel))


class SetupCase(unittest.TestCase):
    hub_url = "https://127.0.0.1:9"  # nothing listens there; tests that enrol start their own hub

    def hub(self, **options):
        hub = Hub(tempfile.mkdtemp(prefix="hollox-setup-hub-"), A.ca, **options)
        hub.start()
        self.addCleanup(shutil.rmtree, hub.state_dir, True)
        self.addCleanup(hub.stop)
        return hub

    def env(self, url=None, **extra):
        env = dict(os.environ)
        env["HOLLOX_HUB_URL"] = url or self.hub_url
        env["SSL_CERT_FILE"] = os.path.join(A.ca, "ca.pem")
        env.update(extra)
        return env

    def config_argv(self, *args):
        return hubfixture.program_runner(exe(os.path.join(A.build, "HOLLOX-CONFIG"))) + list(args)

    def run_config(self, game, stdin="", args=(), url=None, env_extra=None, secrets=()):
        """Runs HOLLOX-CONFIG in the game directory; returns (exit code, standard output lines)."""
        proc = subprocess.run(self.config_argv(*args), cwd=game.root, input=stdin.encode(), capture_output=True,
                              env=self.env(url, **(env_extra or {})), timeout=300)
        # Windows console output ends its lines with CR LF.
        out = proc.stdout.decode(errors="replace").replace("\r\n", "\n")
        err = proc.stderr.decode(errors="replace")
        for secret in list(secrets) + [SECRET]:
            self.assertNotIn(secret, out + err, "the secret was printed")
        if game.exists("hub/sync.json"):
            try:
                stored = json.loads(game.read("hub/sync.json")).get("secret", "")
            except (ValueError, AttributeError, IsADirectoryError):
                stored = ""
            if stored:
                self.assertNotIn(stored, out + err, "the secret was printed")
        return proc.returncode, out

    def assert_refused(self, game, message, stdin="", args=(), url=None, env_extra=None):
        """A refusal: the message, exit code 1 and every file byte for byte as before."""
        before = snapshot(game.root)
        code, out = self.run_config(game, stdin, args, url, env_extra)
        self.assertEqual(code, 1, out)
        self.assertIn(message, out)
        self.assertNotIn(SETUP_OK, out)
        self.assertEqual(snapshot(game.root), before, "a refusal changed files")
        return out


class SetupPathTest(SetupCase):

    def test_first_setup_rerun_and_changed_domain(self):
        hub = self.hub()
        game = GameDir(self)
        answers = "My BBS\nY\nbbs.example.net\n"
        code, out = self.run_config(game, answers, url=hub.url)
        self.assertEqual(code, 0, out)
        self.assertIn(ENROLLED, out)
        self.assertIn(SETUP_OK, out)
        self.assertEqual(game.read("hollox.json"), game_text())
        sync = json.loads(game.read("hub/sync.json"))
        secret = sync["secret"]
        self.assertGreaterEqual(len(secret), 32)
        self.assertEqual(game.read("hub/sync.json"), sync_text(url=hub.url, secret=secret))
        self.assertEqual(game.read(CURSOR), "0\n")
        self.assertEqual(sorted(snapshot(game.root)),
                         sorted(["hub", "data", "hollox.json", "hub/sync.json", CURSOR]))

        # The same answers again: credentials reused, nothing rewritten, no backup.
        before = snapshot(game.root)
        stats = {p: os.stat(game.path(p)).st_mtime_ns for p in ("hollox.json", "hub/sync.json", CURSOR)}
        code, out = self.run_config(game, answers, url=hub.url)
        self.assertEqual(code, 0, out)
        self.assertIn(REUSING, out)
        self.assertNotIn(ENROLLED, out)
        self.assertEqual(snapshot(game.root), before)
        self.assertEqual({p: os.stat(game.path(p)).st_mtime_ns for p in stats}, stats)

        # A new domain: the first backup of hollox.json, the credentials untouched.
        old_game = game.read("hollox.json")
        code, out = self.run_config(game, "\n\nother.example\n", url=hub.url)
        self.assertEqual(code, 0, out)
        self.assertEqual(game.read("hollox.json.previous.1"), old_game)
        self.assertEqual(game.read("hollox.json"), game_text(domain="other.example"))
        self.assertEqual(game.read("hub/sync.json"), before["hub/sync.json"].decode())
        self.assertFalse(game.exists("hub/sync.json.previous.1"))
        code, out = self.run_config(game, "\n\nthird.example\n", url=hub.url)
        self.assertEqual(code, 0, out)
        self.assertEqual(game.read("hollox.json.previous.1"), old_game)
        self.assertEqual(game.read("hollox.json.previous.2"), game_text(domain="other.example"))

    def test_hostile_enrolment_secret_is_refused_before_saving(self):
        hub = self.hub(fault=["enroll=escapes"])
        game = GameDir(self)
        out = self.assert_refused(game, "The Score Hub sent a secret with control bytes, escapes or a wrong "
                                        "length; refused, no settings changed.", "My BBS\nY\n\n", url=hub.url)
        self.assertNotIn(ENROLLED, out)
        self.assertEqual(sorted(snapshot(game.root)), ["hub"])

    def test_credentials_and_their_backups_are_owner_only(self):
        if is_win32():
            self.skipTest("owner-only file modes are a Linux matter")
        hub = self.hub()
        game = GameDir(self)
        code, out = self.run_config(game, "My BBS\nY\nbbs.example.net\n", url=hub.url)
        self.assertEqual(code, 0, out)
        mode = lambda rel: os.stat(game.path(rel)).st_mode & 0o777
        self.assertEqual(mode("hub/sync.json"), 0o600)
        self.assertEqual(mode("hollox.json") & 0o044, 0o044, "the game configuration stays readable")
        # Credentials left readable by an older setup: rewritten owner-only, backup included.
        game = GameDir(self)
        game.write("hub/sync.json", sync_text(state=native_path(CURSOR).upper()))
        os.chmod(game.path("hub/sync.json"), 0o644)
        game.write(CURSOR, "0\n")
        code, out = self.run_config(game, "\nY\n\n")
        self.assertEqual(code, 0, out)
        self.assertEqual(mode("hub/sync.json"), 0o600)
        self.assertEqual(mode("hub/sync.json.previous.1"), 0o600)
        self.assertFalse(game.exists("hub/sync.json.tmp"))

    def test_banner_and_closing_line_name_this_platform(self):
        game = GameDir(self)
        code, out = self.run_config(game, "My BBS\nn\n\n")
        self.assertEqual(code, 0, out)
        if is_win32():
            texts = ["HOLLOX 1.5.0 - Native Win32 SysOp Setup\nWindows 7 x86 | No PowerShell or Python required\n",
                     "Setup complete. Configure Synchronet to launch HOLLOX.exe.\n"]
        else:
            texts = ["HOLLOX 1.5.0 - Native Linux SysOp Setup\nLinux | No PowerShell or Python required\n",
                     "Setup complete. Configure Synchronet to launch HOLLOX.\n"]
            for foreign in ("Win32", "Windows", ".exe"):
                self.assertNotIn(foreign, out)
        self.assertTrue(out.startswith(texts[0]), out)
        self.assertTrue(out.endswith(texts[1]), out)

    def test_defaults_offered_by_the_prompts(self):
        cases = [
            # (files, options, prompt defaults expected)
            ("no files", {}, ("--bbs", "Opt"), ("[Opt]", "Y/N [N]", "[bbs.example.org]")),
            ("game configuration", {"hollox.json": game_text("Game", False, "game.example")}, ("--bbs", "Opt"),
             ("[Game]", "Y/N [N]", "[game.example]")),
            ("credentials", {"hollox.json": game_text("Game"), "hub/sync.json": sync_text("Sync")},
             ("--interbbs", "N"), ("[Sync]", "Y/N [Y]", "[bbs.example.net]")),
            ("interbbs option", {}, ("--interbbs", "yes"), ("[My BBS]", "Y/N [yes]", "[bbs.example.org]")),
        ]
        for label, files, args, shown in cases:
            with self.subTest(label):
                game = GameDir(self)
                for rel, text in files.items():
                    game.write(rel, text)
                game.write(CURSOR, "0\n")
                code, out = self.run_config(game, "\nn\n\n", args)
                self.assertEqual(code, 0, out)
                self.assertIn("BBS name (must not change after enrollment) %s: " % shown[0], out)
                self.assertIn("Enable InterBBS scoring? %s: " % shown[1], out)
                self.assertIn("BBS domain (for score sharing) %s: " % shown[2], out)

    def test_gui_setup_takes_options_without_prompts(self):
        hub = self.hub()
        game = GameDir(self)
        code, out = self.run_config(game, "", ["--gui-setup", "--bbs", "Night Owl", "--domain", "owl.example",
                                               "--interbbs", "yes"], url=hub.url)
        self.assertEqual(code, 0, out)
        self.assertNotIn("[", out, "a prompt was shown")
        self.assertEqual(game.read("hollox.json"), game_text("Night Owl", True, "owl.example"))
        self.assertEqual(json.loads(game.read("hub/sync.json"))["bbs"], "Night Owl")

    def test_invalid_bbs_names(self):
        cases = [
            ("21 characters", "A" * 21 + "\n", ()),
            ("a tab", "A\tB\n", ()),
            ("empty", "", ("--gui-setup", "--bbs", "")),
        ]
        for label, stdin, args in cases:
            with self.subTest(label):
                game = GameDir(self)
                game.write("hollox.json", game_text("Before", False))
                self.assert_refused(game, "Invalid BBS name", stdin, args)

    def test_twenty_character_name_with_quote_is_accepted(self):
        game = GameDir(self)
        name = 'Bob "The" BBS 123456'
        self.assertEqual(len(name), 20)
        code, out = self.run_config(game, name + "\nn\n\n")
        self.assertEqual(code, 0, out)
        self.assertEqual(json.loads(game.read("hollox.json"))["bbs_name"], name)

    def test_over_long_answer_keeps_the_value_and_answers_nothing_else(self):
        game = GameDir(self)
        code, out = self.run_config(game, "A" * 1500 + "\nn\nlong.example\n")
        self.assertEqual(code, 0, out)
        self.assertEqual(game.read("hollox.json"), game_text("My BBS", False, "long.example"))

    def test_name_differing_from_enrolled_credentials(self):
        game = GameDir(self)
        game.write("hub/sync.json", sync_text(bbs="Alpha"))
        game.write(CURSOR, "0\n")
        self.assert_refused(game, "BBS name differs from enrolled credentials. Restore original name or contact "
                                  "hub operator.", "Beta\nY\n\n")

    def test_enrolment_failures_show_the_status(self):
        cases = [("status 200", {"enroll_status": 200}, 200), ("refused", {"enroll": "refuse"}, 403),
                 ("no hub", None, 0)]
        for label, options, status in cases:
            with self.subTest(label):
                url = self.hub(**options).url if options is not None else self.hub_url
                game = GameDir(self)
                out = self.assert_refused(game, "Automatic enrollment failed (HTTP %d). The Score Hub must enable "
                                                "auto_enroll." % status, "My BBS\nY\n\n", url=url)
                self.assertNotIn(ENROLLED, out)
                self.assertEqual(sorted(snapshot(game.root)), ["hub"])

    def test_answer_no_writes_only_the_game_configuration(self):
        game = GameDir(self)
        custom = sync_text(state="C:\\elsewhere\\cursor", outbox="C:\\elsewhere\\outbox.tsv")
        game.write("hub/sync.json", custom)
        code, out = self.run_config(game, "\nn\nbbs.example.net\n")
        self.assertEqual(code, 0, out)
        self.assertEqual(game.read("hollox.json"), game_text(enabled=False))
        self.assertEqual(game.read("hub/sync.json"), custom)
        self.assertEqual(sorted(snapshot(game.root)), sorted(["hub", "hub/sync.json", "hollox.json"]))

    def test_existing_paths_of_the_credentials(self):
        upper = native_path(CURSOR).upper()
        cases = [
            ("capitalised default", sync_text(state=upper), 0, REUSING),
            ("custom state", sync_text(state=native_path("data/custom.cursor")), 1,
             "Existing sync configuration uses legacy or custom paths.\n"
             "Preserve hub\\sync.json and migrate its checkpoint before changing settings."),
            ("missing state", sync_text(state=None), 1,
             "Existing sync configuration has missing or unreadable paths; refusing rewrite."),
        ]
        for label, text, code_expected, message in cases:
            with self.subTest(label):
                game = GameDir(self)
                game.write("hub/sync.json", text)
                game.write(CURSOR, "0\n")
                if code_expected:
                    self.assert_refused(game, message, "\nY\n\n")
                    continue
                code, out = self.run_config(game, "\nY\n\n")
                self.assertEqual(code, 0, out)
                self.assertIn(message, out)
                self.assertEqual(game.read("hub/sync.json.previous.1"), text)
                self.assertEqual(json.loads(game.read("hub/sync.json"))["state"], native_path(CURSOR))

    def test_history_without_a_checkpoint_blocks_enrolment(self):
        cases = [
            ("outbox records", OUTBOX, b"hollox\tx\tAda\t10\tstory\n",
             "Existing score outbox has records but no native checkpoint; initialize or migrate before enrollment."),
            ("legacy checkpoint", LEGACY, None, "Legacy SQLite checkpoint detected; run HOLLOX-MIGRATE before enrollment."),
        ]
        for label, rel, data, message in cases:
            with self.subTest(label):
                game = GameDir(self)
                os.mkdir(game.path("data"))
                if data is None:
                    make_legacy(game.path(rel))
                else:
                    game.write(rel, data)
                self.assert_refused(game, message, "My BBS\nY\n\n")

    def test_bad_input_changes_nothing(self):
        def corrupt_game(game):
            game.write("hollox.json", '{"bbs_name":"X",')

        def corrupt_sync(game):
            game.write("hub/sync.json", "[1,2,3]")

        def game_is_directory(game):
            os.mkdir(game.path("hollox.json"))

        def backups_full(game):
            game.write("hollox.json", game_text("Old", False))
            for n in range(1, 10000):
                game.write("hollox.json.previous.%d" % n, "")

        def sharing_not_object(game):
            game.write("hollox.json", '{"score_sharing":"on"}')

        def game_nearly_full(game):
            game.write("hollox.json", '{"pad":"%s"}' % ("x" * 16300))

        def hub_dir_missing(game):
            os.rmdir(game.path("hub"))

        def sync_is_directory(game):
            os.mkdir(game.path("hub/sync.json"))

        cases = [
            ("corrupt hollox.json", corrupt_game, "My BBS\nn\n\n", "Invalid existing JSON; no changes made"),
            ("corrupt sync.json", corrupt_sync, "My BBS\nn\n\n", "Invalid existing sync JSON; no changes made"),
            ("hollox.json a directory", game_is_directory, "My BBS\nn\n\n", "Cannot safely save game configuration"),
            ("backup names all taken", backups_full, "New\nn\n\n", "Cannot safely save game configuration"),
            # SQLite's json_set passes over a path through a member that is not an object.
            ("score_sharing not an object", sharing_not_object, "My BBS\nn\n\n", "Cannot update configuration safely"),
            ("new text too long", game_nearly_full, "My BBS\nn\n\n", "Cannot update configuration safely"),
            # A secret that could not be stored would burn the name at the hub: refused before enrolling.
            ("no hub directory", hub_dir_missing, "My BBS\nY\n\n", "Cannot safely save sync credentials"),
            ("sync.json a directory", sync_is_directory, "My BBS\nY\n\n", "Cannot safely save sync credentials"),
        ]
        hub = self.hub()
        for label, prepare, stdin, message in cases:
            with self.subTest(label):
                game = GameDir(self)
                prepare(game)
                self.assert_refused(game, message, stdin, url=hub.url)
        # The refusals before enrolment did not use up the name.
        game = GameDir(self)
        code, out = self.run_config(game, "My BBS\nY\n\n", url=hub.url)
        self.assertEqual(code, 0, out)

    def test_data_directory_that_cannot_be_created(self):
        hub = self.hub()
        game = GameDir(self)
        code, out = self.run_config(game, "My BBS\nY\n\n", url=hub.url)
        self.assertEqual(code, 0, out)
        shutil.rmtree(game.path("data"))
        game.write("data", "a file where the data directory belongs\n")
        self.assert_refused(game, "Cannot create data directory", "My BBS\nY\n\n", url=hub.url)

    def test_non_https_hub_urls_are_refused(self):
        for url in ("http://localhost:8080", "https://localhost:8080/hub", "https://localhost:8080/"):
            with self.subTest(url):
                game = GameDir(self)
                self.assert_refused(game, "Only HTTPS hub URLs without paths are supported", "My BBS\nY\n\n",
                                    url=url)

    def test_killed_runs_leave_each_file_old_or_new(self):
        hub = self.hub(fault=["enroll=slow:800"])
        rounds = 4 if is_win32() else 10
        rng = random.Random(int(os.environ.get("HOLLOX_TEST_SEED", str(int(time.time())))))
        for n in range(rounds):
            with self.subTest(round=n):
                game = GameDir(self)
                old_game = game_text("Old %d" % n, False, "old.example")
                game.write("hollox.json", old_game)
                name = "Kill %d %d" % (n, rng.randrange(1 << 20))
                argv = self.config_argv()
                proc = subprocess.Popen(argv, cwd=game.root, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=self.env(hub.url))
                proc.stdin.write(("%s\nY\nnew.example\n" % name).encode())
                proc.stdin.close()
                # Half the kills aim at the moment the slow enrolment answers, when the writes begin.
                if is_win32():
                    time.sleep(rng.uniform(0.0, 2.5))
                else:
                    time.sleep(rng.uniform(0.0, 1.2) if n % 2 else rng.uniform(0.8, 0.9))
                # Only the program itself: under Wine its process group may hold a starting wineboot.
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                new_game = game_text(name, True, "new.example")
                self.assertIn(game.read("hollox.json"), (old_game, new_game))
                if game.exists("hollox.json.previous.1"):
                    self.assertEqual(game.read("hollox.json.previous.1"), old_game)
                if game.exists("hub/sync.json"):
                    sync = json.loads(game.read("hub/sync.json"))
                    self.assertEqual(game.read("hub/sync.json"), sync_text(name, sync["secret"], hub.url))
                if game.exists(CURSOR):
                    # Created exclusively, then written: at worst the creation was all that happened.
                    self.assertIn(game.read(CURSOR), ("0\n", ""))


class UpgradePathTest(SetupCase):

    def install_standin(self, game):
        src = exe(os.path.join(A.build, "tests", "setup", "migrate", "HOLLOX-MIGRATE"))
        shutil.copy(src, game.path(exe("hub/HOLLOX-MIGRATE")))

    def upgrade(self, game, env_extra=None):
        return self.run_config(game, "", ["--upgrade"], env_extra=env_extra)

    def legacy_game(self, state=LEGACY, offset=1200, cursor=None, **sync_extra):
        game = GameDir(self)
        game.write("hollox.json", game_text())
        game.write("hub/sync.json", sync_text(state=state, **sync_extra))
        os.makedirs(game.path("data"), exist_ok=True)
        make_legacy(game.path(LEGACY), offset)
        if cursor is not None:
            game.write(CURSOR, cursor)
        self.install_standin(game)
        return game

    def test_configurations_that_are_kept_or_refused(self):
        def off(game):
            game.write("hollox.json", game_text(enabled=False))

        def bad_game(game):
            game.write("hollox.json", "not json")

        def no_sync(game):
            game.write("hollox.json", game_text())

        def short_secret(game):
            game.write("hollox.json", game_text())
            game.write("hub/sync.json", sync_text(secret="x" * 31))

        def native_cursor(game):
            game.write("hollox.json", game_text())
            game.write("hub/sync.json", sync_text())
            game.write(CURSOR, "77\n")

        def history_no_cursor(game):
            game.write("hollox.json", game_text())
            game.write("hub/sync.json", sync_text())
            game.write(OUTBOX, "hollox\tx\tAda\t10\tstory\n")

        cases = [
            ("sharing off", off, 0, "Existing local-only configuration retained."),
            ("invalid game configuration", bad_game, 1, "Invalid existing game configuration; preserved unchanged."),
            ("no credentials", no_sync, 1, "Invalid existing sync configuration; preserved unchanged."),
            ("short secret", short_secret, 1, "Existing credentials incomplete; no changes made."),
            ("native cursor", native_cursor, 0, RETAINED),
            ("history without cursor", history_no_cursor, 1,
             "Missing checkpoint with previous score history; restore or migrate it before upgrading."),
        ]
        for label, prepare, code_expected, message in cases:
            with self.subTest(label):
                game = GameDir(self)
                prepare(game)
                before = snapshot(game.root)
                code, out = self.upgrade(game)
                self.assertEqual(code, code_expected, out)
                self.assertEqual(out.strip(), message)
                self.assertEqual(snapshot(game.root), before)

    def test_fresh_cursor_for_a_new_installation(self):
        game = GameDir(self)
        game.write("hollox.json", game_text())
        game.write("hub/sync.json", sync_text())
        code, out = self.upgrade(game)
        self.assertEqual((code, out.strip()), (0, RETAINED))
        self.assertEqual(game.read(CURSOR), "0\n")

    def test_agreeing_checkpoints_switch_without_migration(self):
        # Without a `state` member the legacy database is the state when it exists.
        for state in (LEGACY, None):
            with self.subTest(state=state):
                game = self.legacy_game(state=state, cursor="1200\n")
                log = game.path("migrate.log")
                old_sync = game.read("hub/sync.json")
                code, out = self.upgrade(game, {"HOLLOX_TEST_MIGRATE_LOG": log})
                self.assertEqual((code, out.strip()), (0, RETAINED))
                self.assertFalse(os.path.exists(log), "the migration was started")
                self.assertEqual(json.loads(game.read("hub/sync.json")), json.loads(sync_text(state=CURSOR)))
                self.assertEqual(game.read("hub/sync.json.previous.1"), old_sync)
                self.assertEqual(game.read(CURSOR), "1200\n")

    def test_migration_runs_and_its_outcome_decides(self):
        for fails in (False, True):
            with self.subTest(fails=fails):
                game = self.legacy_game()
                log = game.path("migrate.log")
                extra = {"HOLLOX_TEST_MIGRATE_LOG": log}
                if fails:
                    extra["HOLLOX_TEST_MIGRATE_FAIL"] = "1"
                before = snapshot(game.root)
                code, out = self.upgrade(game, extra)
                with open(log) as f:
                    self.assertEqual(f.read().splitlines(),
                                     [native_path(LEGACY), native_path(OUTBOX), native_path(CURSOR)])
                os.remove(log)
                if fails:
                    self.assertEqual((code, out.strip()), (1, "Checkpoint migration failed; original files retained."))
                    self.assertEqual(snapshot(game.root), before)
                else:
                    self.assertEqual((code, out.strip()), (0, RETAINED))
                    self.assertEqual(game.read(CURSOR), "1200\n")
                    self.assertEqual(game.read("hub/sync.json"), sync_text(state=CURSOR))
                    with open(game.path(LEGACY), "rb") as f:
                        self.assertEqual(f.read(), before[LEGACY])

    def test_legacy_states_that_are_refused(self):
        def lock(game):
            game.write(LEGACY + ".lock", "")

        def differ(game):
            game.write(CURSOR, "1100\n")

        def bad_cursor(game):
            game.write(CURSOR, "12x\n")

        def no_row(game):
            os.remove(game.path(LEGACY))
            make_legacy(game.path(LEGACY), offset=None)
            game.write(CURSOR, "0\n")

        def no_program(game):
            os.remove(game.path(exe("hub/HOLLOX-MIGRATE")))

        def quoted(game):
            game.write("hub/sync.json", sync_text(state=native_path(LEGACY), outbox='data"out.tsv'))

        cases = [
            ("legacy lock", lock, "Old synchronization lock exists. Stop workers and resolve the lock before migration."),
            ("checkpoints differ", differ, "Existing native and SQLite checkpoints differ; no settings changed."),
            ("unreadable cursor", bad_cursor, "Existing native and SQLite checkpoints differ; no settings changed."),
            ("no checkpoint row", no_row, "Cannot compare existing checkpoints; no settings changed."),
            ("no migration program", no_program, "Cannot launch checkpoint migration."),
            ("quoted path", quoted, "Unsupported quoted path; preserved."),
        ]
        for label, prepare, message in cases:
            with self.subTest(label):
                game = self.legacy_game()
                prepare(game)
                before = snapshot(game.root)
                code, out = self.upgrade(game)
                self.assertEqual((code, out.strip()), (1, message))
                self.assertEqual(snapshot(game.root), before)


class FullPathTest(SetupCase):

    def test_setup_then_sync_uploads_an_outbox_line(self):
        sync = exe(os.path.join(A.build, "hub", "HOLLOX-SYNC"))
        if not os.path.exists(sync):
            self.skipTest("HOLLOX-SYNC is not built in this tree (%s missing)" % sync)
        hub = self.hub()
        game = GameDir(self)
        code, out = self.run_config(game, "Full Path BBS\nY\nfull.example\n", url=hub.url)
        self.assertEqual(code, 0, out)
        line = "hollox\t2026-10-31\tAda\t4321\tstory\n"
        game.write(OUTBOX, line)
        proc = subprocess.run(hubfixture.program_runner(sync), cwd=game.root, capture_output=True,
                              env=self.env(hub.url), timeout=300)
        log = game.read("hub/sync-windows-error.log") if game.exists("hub/sync-windows-error.log") else ""
        self.assertEqual(proc.returncode, 0, log)
        events = hub.events("Full Path BBS")
        self.assertEqual([(e["player"], e["score"], e["mode"]) for e in events], [("Ada", 4321, "story")])
        self.assertEqual(game.read(CURSOR), "%d\n" % len(line.encode()))


if __name__ == "__main__":
    hubfixture.run_tests()
