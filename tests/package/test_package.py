"""The release archive end to end: scripts/package packs this build tree, the archive is unpacked into
an empty directory, and the unpacked programs set up score sharing against a test hub, upload a score,
refresh the leaderboards and switch the shared chat on. The native tree checks the Linux archive and
also plays door visits from the unpacked directory through the local BBS host; the win32 tree checks
the Windows archive, its .exe files run under Wine.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "testhub"))
import hubfixture  # noqa: E402
from hubfixture import Hub  # noqa: E402

A = hubfixture.args
OUTBOX_LINE = "hollox\t2026-10-31\tAda\t4321\tstory\n"


def is_win32():
    return os.path.exists(os.path.join(A.build, "HOLLOX-CONFIG.exe"))


def version():
    with open(os.path.join(A.repo, "CMakeLists.txt")) as f:
        return re.search(r"project\s*\(\s*hollox\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def expected_members():
    """The archive's files and directories (directories end in "/"), as stored."""
    if is_win32():
        return {"HOLLOX.exe", "HOLLOX-CONFIG.exe", "hub/", "hub/HOLLOX-SYNC.exe", "data/", "SYSOP.TXT",
                "FILE_ID.DIZ"}
    top = "hollox-%s/" % version()
    names = {"", "HOLLOX", "HOLLOX-CONFIG", "hub/", "hub/HOLLOX-SYNC", "data/", "SYSOP.TXT", "FILE_ID.DIZ",
             "testhub/", "testhub/testhub.py", "testhub/certs.py", "testhub/store.py", "testhub/README.md"}
    return {top + n for n in names}


class PackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="hollox-package-")
        platform = "win32" if is_win32() else "linux"
        run = subprocess.run([os.path.join(A.repo, "scripts", "package"), "--build-dir", A.build, "--platform",
                              platform, "--out", os.path.join(cls.work, "dist")],
                             capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            raise RuntimeError("scripts/package failed: " + run.stderr)
        cls.archive = run.stdout.strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def members(self):
        """{name: bytes or None for a directory} of the archive."""
        out = {}
        if self.archive.endswith(".zip"):
            with zipfile.ZipFile(self.archive) as z:
                for info in z.infolist():
                    out[info.filename] = None if info.is_dir() else z.read(info)
        else:
            with tarfile.open(self.archive) as t:
                for info in t.getmembers():
                    name = info.name + "/" if info.isdir() else info.name
                    out[name] = t.extractfile(info).read() if info.isfile() else None
        return out

    def doc(self, name):
        top = "" if is_win32() else "hollox-%s/" % version()
        return self.members()[top + name]

    def unpack(self):
        """The archive unpacked into a fresh empty directory; returns the game directory."""
        dest = tempfile.mkdtemp(prefix="game-", dir=self.work)
        if self.archive.endswith(".zip"):
            with zipfile.ZipFile(self.archive) as z:
                z.extractall(dest)
            return dest
        with tarfile.open(self.archive) as t:
            t.extractall(dest, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
        return os.path.join(dest, "hollox-%s" % version())

    def program(self, game, rel):
        return hubfixture.program_runner(os.path.join(game, rel + (".exe" if is_win32() else "")))

    def env(self, hub):
        env = dict(os.environ)
        env["HOLLOX_HUB_URL"] = hub.url
        env["SSL_CERT_FILE"] = hub.ca_pem
        return env

    def hub(self):
        hub = Hub(tempfile.mkdtemp(prefix="hub-", dir=self.work), A.ca)
        hub.start()
        self.addCleanup(hub.stop)
        return hub

    def set_up_sharing(self, game, hub, bbs):
        """HOLLOX-CONFIG from the unpacked directory, answering its three questions with sharing on."""
        run = subprocess.run(self.program(game, "HOLLOX-CONFIG"), cwd=game, input=("%s\nY\npkg.example\n" % bbs).encode(),
                             capture_output=True, env=self.env(hub), timeout=300)
        out = run.stdout.decode(errors="replace").replace("\r\n", "\n")
        self.assertEqual(run.returncode, 0, out + run.stderr.decode(errors="replace"))
        self.assertIn("Automatic InterBBS enrollment succeeded.", out)
        self.assertTrue(os.path.isfile(os.path.join(game, "hub", "sync.json")))

    def installed_game(self, hub, bbs):
        """An unpacked game directory set up for sharing, with one score waiting in its outbox."""
        game = self.unpack()
        self.set_up_sharing(game, hub, bbs)
        with open(os.path.join(game, "data", "interbbs-outbox.tsv"), "w", newline="") as f:
            f.write(OUTBOX_LINE)
        return game

    def run_sync(self, game, hub, *args):
        run = subprocess.run(self.program(game, "hub/HOLLOX-SYNC") + list(args), cwd=game, capture_output=True,
                             env=self.env(hub), timeout=300)
        log_path = os.path.join(game, "hub", "sync-windows-error.log")
        log = open(log_path).read() if os.path.exists(log_path) else ""
        self.assertEqual(run.returncode, 0, log)

    def test_archive_layout_and_documents(self):
        members = self.members()
        self.assertEqual(set(members), expected_members())
        self.assertEqual(os.path.basename(self.archive),
                         "hollox-%s-%s" % (version(), "win32.zip" if is_win32() else "linux-x86_64.tar.gz"))
        sysop = self.doc("SYSOP.TXT")
        diz = self.doc("FILE_ID.DIZ")
        for name, text in (("SYSOP.TXT", sysop), ("FILE_ID.DIZ", diz)):
            self.assertTrue(text.endswith(b"\r\n" if is_win32() else b"\n"), name)
            if is_win32():
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), "%s has a bare LF" % name)
            else:
                self.assertNotIn(b"\r", text, name)
            self.assertNotIn(b"@VERSION@", text, name)
        lines = diz.decode("ascii").replace("\r\n", "\n").rstrip("\n").split("\n")
        self.assertLessEqual(len(lines), 10)
        self.assertEqual([l for l in lines if len(l) > 45], [])
        self.assertIn(version(), lines[0])

    def test_setup_and_sync_from_the_unpacked_archive(self):
        hub = self.hub()
        game = self.installed_game(hub, "Package BBS")
        self.run_sync(game, hub)
        events = hub.events("Package BBS")
        self.assertEqual([(e["player"], e["score"], e["mode"]) for e in events], [("Ada", 4321, "story")])
        with open(os.path.join(game, "data", "interbbs-windows.cursor")) as f:
            self.assertEqual(f.read(), "%d\n" % len(OUTBOX_LINE.encode()))
        # A test of the connection brings back the leaderboard that now holds the upload.
        os.remove(os.path.join(game, "data", "interbbs-story.tsv"))
        self.run_sync(game, hub, "--test-connection")
        with open(os.path.join(game, "data", "interbbs-story.tsv")) as f:
            self.assertIn("Ada", f.read())
        # The unpacked game's chat switch takes over the credential HOLLOX-CONFIG saved. Under Wine its
        # console is one of its own, out of reach of the pipes, so there only the result is checked.
        run = subprocess.run(self.program(game, "HOLLOX") + ["--chat-enable"], cwd=game, capture_output=True,
                             env=self.env(hub), timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        if not is_win32():
            self.assertEqual(run.stdout.decode().strip(), "Shared live chat enabled. Existing scores and profiles preserved.")
        with open(os.path.join(game, "chat.json")) as f:
            chat = json.load(f)
        with open(os.path.join(game, "hub", "sync.json")) as f:
            credential = json.load(f)
        self.assertEqual((chat["enabled"], chat["bbs"], chat["secret"], chat["url"]),
                         (True, "Package BBS", credential["secret"], hub.url))

    def wait_for_events(self, hub, bbs, n, seconds=90):
        deadline = time.time() + seconds
        while len(hub.events(bbs)) < n and time.time() < deadline:
            time.sleep(0.25)
        return hub.events(bbs)

    def test_local_session_from_the_unpacked_archive_starts_the_synchroniser(self):
        # A local session (-L) has no caller line, so it ends right after start-up; by then the door
        # has started the HOLLOX-SYNC that lies beside it in the unpacked hub directory.
        hub = self.hub()
        game = self.installed_game(hub, "Local BBS")
        run = subprocess.run(self.program(game, "HOLLOX") + ["-L", "-SILENT"], cwd=self.work,
                             capture_output=True, env=self.env(hub), timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual([e["player"] for e in self.wait_for_events(hub, "Local BBS", 1)], ["Ada"])

    def test_door_visit_from_the_unpacked_archive(self):
        bbshost = os.path.join(A.build, "tools", "bbshost", "bbshost")
        if is_win32() or not os.path.exists(bbshost):
            self.skipTest("door visits are played through the Linux BBS host in the native tree")
        hub = self.hub()
        game = self.unpack()
        self.set_up_sharing(game, hub, "Visit BBS")
        # The caller sees the first screen, then hangs up (the door's error level then depends on which
        # of its carrier checks notices first).
        code, screen = self.visit(bbshost, game, hub, "ANSI MUSIC")
        self.assertIn("SYNCTERM ANSI MUSIC", screen, self.host_log)
        # The maintenance marker turns the next caller away with error level 0.
        open(os.path.join(game, ".hollox-maintenance"), "w").close()
        code, screen = self.visit(bbshost, game, hub, None)
        self.assertIn("HOLLOX is being updated. Please return shortly.", screen, self.host_log)
        self.assertEqual(code, 0, self.host_log)

    def test_caller_visit_to_the_unpacked_windows_door(self):
        # Wine does not let a door use a socket it inherited, so the caller's line goes through the test
        # DOOR32.DLL harness, pointed at the unpacked HOLLOX.exe instead of the build's.
        harness = os.path.join(A.build, "tests", "win32e2e", "test_door32_sessions.exe")
        if not is_win32() or not os.path.exists(harness):
            self.skipTest("the DOOR32.DLL caller harness is part of the win32 tree")
        game = self.unpack()
        visit = ["--gtest_filter=GameSession.NewSurvivorIsKeptAndOfferedOnTheNextVisit", "--gtest_color=no"]

        def play(exe):
            env = dict(os.environ, HOLLOX_TEST_GAME_EXE=exe)
            return subprocess.run(hubfixture.program_runner(harness) + visit, capture_output=True, text=True,
                                  env=env, timeout=600)

        # A path with no program behind it fails the visit, so the passing run below played the copy.
        missing = play(os.path.join(game, "NO-SUCH-HOLLOX.exe"))
        self.assertNotEqual(missing.returncode, 0, missing.stdout)
        run = play(os.path.join(game, "HOLLOX.exe"))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("[  PASSED  ] 1 test", run.stdout)

    def visit(self, bbshost, game, hub, until):
        """One caller through the host (--once) running the unpacked door: (host exit code, text seen).
        With until the caller hangs up once that text arrives, else it reads until the door closes."""
        # The door takes a drop-file path of at most 59 characters, so the nodes live in a short path.
        nodes = tempfile.mkdtemp(prefix="hxpkg-", dir="/tmp")
        self.addCleanup(shutil.rmtree, nodes, True)
        host = subprocess.Popen([bbshost, "--port", "0", "--once", "--work-dir", nodes, "--cwd", nodes,
                                 "--", os.path.join(game, "HOLLOX"), "-D", "{dropfile}"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=self.env(hub))
        self.addCleanup(lambda: host.poll() is None and host.kill())
        line = host.stdout.readline().decode()
        port = int(re.match(r"bbshost: listening on 127\.0\.0\.1:(\d+)", line).group(1))
        seen = b""
        with socket.create_connection(("127.0.0.1", port), timeout=20) as caller:
            deadline = time.time() + 20
            while time.time() < deadline and (until is None or until.encode() not in seen):
                try:
                    data = caller.recv(4096)
                except socket.timeout:
                    break
                if not data:
                    break
                seen += data
        code = host.wait(30)
        self.host_log = line + host.stdout.read().decode(errors="replace")
        host.stdout.close()
        return code, seen.decode("latin-1")


if __name__ == "__main__":
    hubfixture.run_tests()
