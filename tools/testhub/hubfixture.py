"""Helpers for tests that talk to the test Score Hub (standard library only).

    make_ca(cadir)                      the throw-away CA (ca.pem, ca.key), made once
    install_ca(cadir) / remove_ca(cadir)  put it into / take it out of the host's certificate store,
                                        which is the only store WinHTTP trusts under Wine
    Hub(state_dir, ca_dir, **options)   one hub process as a context manager (HOLLOX-HUB instead
                                        when HOLLOX_TEST_HUB_SERVER names it; see holloxhub.py)
    program_runner(path)                the argv prefix that runs a built program (Wine for a .exe)
    run_tests()                         unittest.main for scripts registered with hollox_add_pytest;
                                        their --repo, --build and --ca end up in `args`

Run as a script it is the CTest fixture of a build tree:
    hubfixture.py setup   --ca DIR --shared DIR [--install]
    hubfixture.py cleanup --ca DIR --shared DIR [--install]
"""

import argparse
import fcntl
import hashlib
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TESTHUB = os.path.join(HERE, "testhub.py")
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, HERE)
import certs  # noqa: E402
import holloxhub  # noqa: E402

STORE_DIR = "/usr/local/share/ca-certificates"
STORE_LOCK = "/tmp/hollox-ca-store.lock"
SHARED_LIFETIME = 2 * 3600

# What run_tests() parsed: repo, build and ca (None until then).
args = argparse.Namespace(repo=REPO, build=None, ca=None)


def make_ca(cadir):
    """The CA in cadir, made when missing; returns the path of ca.pem."""
    return certs.make_ca(cadir)


def store_path(cadir):
    """Where install_ca puts the CA of cadir in the host's store."""
    with open(os.path.join(cadir, "ca.pem"), "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:16]
    return os.path.join(STORE_DIR, "hollox-test-%s.crt" % digest)


def _update_store():
    cmd = ["update-ca-certificates"]
    if os.geteuid() != 0:
        cmd = ["sudo", "-n"] + cmd
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("update-ca-certificates failed: " + run.stderr.strip())


def install_ca(cadir):
    """Adds the CA to the host's store (update-ca-certificates, serialised between parallel tests)."""
    make_ca(cadir)
    with open(STORE_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        target = store_path(cadir)
        if not os.path.exists(target):
            if os.geteuid() == 0:
                shutil.copyfile(os.path.join(cadir, "ca.pem"), target)
            else:
                subprocess.run(["sudo", "-n", "cp", os.path.join(cadir, "ca.pem"), target], check=True)
            _update_store()


def remove_ca(cadir):
    """Takes the CA out of the host's store again; nothing happens when it is not there."""
    if not os.path.exists(os.path.join(cadir, "ca.pem")):
        return
    with open(STORE_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        target = store_path(cadir)
        if os.path.exists(target):
            if os.geteuid() == 0:
                os.remove(target)
            else:
                subprocess.run(["sudo", "-n", "rm", "-f", target], check=True)
            _update_store()


def program_runner(path):
    """[path] for a native program, [scripts/wine-run, path] for a Windows one."""
    if path.lower().endswith(".exe"):
        return [os.path.join(REPO, "scripts", "wine-run"), path]
    return [path]


def _option_args(options):
    """testhub.py options from keyword arguments: fault=[...] repeats, True is a bare switch."""
    out = []
    for name, value in options.items():
        flag = "--" + name.replace("_", "-")
        values = value if isinstance(value, (list, tuple)) else [value]
        for v in values:
            if v is True:
                out.append(flag)
            elif v is not None and v is not False:
                out += [flag, str(v)]
    return out


class Hub:
    """One test hub process. Options are testhub.py's switches as keywords, for instance
    Hub(state, ca, enroll="refuse", fault=["score=status500"], tls_old=True)."""

    def __init__(self, state_dir, ca_dir, **options):
        self.state_dir = os.path.abspath(state_dir)
        self.ca_dir = os.path.abspath(ca_dir)
        self.options = dict(options)
        self.options.setdefault("lifetime", SHARED_LIFETIME)
        self.proc = None
        self.url = None
        self.port = self.options.pop("port", 0)
        if holloxhub.SERVER:
            holloxhub.refuse_test_switches(self.options)

    @property
    def ca_pem(self):
        return os.path.join(self.ca_dir, "ca.pem")

    def start(self):
        """Starts the hub (again on the same port and state after stop) and waits until it listens."""
        os.makedirs(self.state_dir, exist_ok=True)
        if holloxhub.SERVER:
            cmd = holloxhub.command(self.state_dir, self.ca_dir, self.port, self.options)
        else:
            cmd = [sys.executable, TESTHUB, "--state", self.state_dir, "--ca", self.ca_dir,
                   "--port", str(self.port)] + _option_args(self.options)
        log = open(os.path.join(self.state_dir, "hub.log"), "ab")
        try:
            self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log)
        finally:
            log.close()
        line = self.proc.stdout.readline().decode()
        prefix = "testhub: listening on "
        if holloxhub.SERVER:
            self.url = holloxhub.url_of(line)
        elif line.startswith(prefix):
            self.url = line[len(prefix):].strip()
        if not self.url:
            self.proc.wait(10)
            raise RuntimeError("test hub did not start (see %s/hub.log)" % self.state_dir)
        self.port = int(self.url.rsplit(":", 1)[1])
        return self

    def stop(self):
        """Ends the hub process (SIGTERM, then SIGKILL after 10 s)."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    # Test-side requests, trusting the hub's CA (the untrusted CA for an --untrusted hub).

    def _context(self):
        ca = os.path.join(self.state_dir, "untrusted-ca") if self.options.get("untrusted") else self.ca_dir
        return ssl.create_default_context(cafile=os.path.join(ca, "ca.pem"))

    def request(self, method, path, body=None, headers=None, timeout=30):
        """(status, body bytes) of one request to the hub; HTTP errors are returned, not raised."""
        data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method, headers=headers or {})
        try:
            with urllib.request.urlopen(req, context=self._context(), timeout=timeout) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def _json(self, method, path, body=None):
        status, data = self.request(method, path, body)
        if status != 200:
            raise RuntimeError("%s %s answered %d: %r" % (method, path, status, data[:200]))
        return json.loads(data)

    def register(self, bbs, secret, game="hollox"):
        """Stores a BBS with a known secret."""
        if holloxhub.SERVER:
            return holloxhub.register(self.state_dir, bbs, secret, game)
        self._json("POST", "/_test/register", {"bbs": bbs, "secret": secret, "game": game})

    def events(self, bbs=None):
        """The stored score events, oldest first (those of one BBS when bbs is given)."""
        if holloxhub.SERVER:
            return holloxhub.events(self.state_dir, bbs)
        q = "" if bbs is None else "?bbs=" + urllib.parse.quote(bbs)
        return self._json("GET", "/_test/events" + q)["events"]

    def chat_messages(self, bbs=None):
        """The stored chat messages, oldest first."""
        if holloxhub.SERVER:
            return holloxhub.messages(self.state_dir, bbs)
        q = "" if bbs is None else "?bbs=" + urllib.parse.quote(bbs)
        return self._json("GET", "/_test/chat" + q)["messages"]

    def set_enroll(self, mode):
        """Switches enrolment to "allow" or "refuse" while the hub runs."""
        if holloxhub.SERVER:
            import unittest
            raise unittest.SkipTest("HOLLOX-HUB cannot switch enrolment while it runs")
        self._json("POST", "/_test/enroll?mode=" + mode)


def run_tests():
    """unittest.main for a hollox_add_pytest script; --repo, --build and --ca go into `args`."""
    import unittest
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument("--repo", default=REPO)
    p.add_argument("--build")
    p.add_argument("--ca")
    known, rest = p.parse_known_args(sys.argv[1:])
    args.repo, args.build, args.ca = known.repo, known.build, known.ca
    unittest.main(argv=[sys.argv[0]] + rest)


# The CTest fixture: the build tree's CA and the shared background hub.

def _hub_pid(shared):
    """The pid of the shared hub recorded in shared/pid, if that process is still our hub."""
    try:
        with open(os.path.join(shared, "pid")) as f:
            pid = int(f.read().strip())
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            cmdline = f.read().split(b"\0")
    except (OSError, ValueError):
        return None
    if TESTHUB.encode() in cmdline and shared.encode() in cmdline:
        return pid
    return None


def _stop_shared(shared):
    pid = _hub_pid(shared)
    if pid is not None:
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if _hub_pid(shared) is None:
                break
            time.sleep(0.1)
    for name in ("pid", "url"):
        try:
            os.remove(os.path.join(shared, name))
        except FileNotFoundError:
            pass


def _start_shared(ca, shared):
    """Starts the shared hub detached from CTest's pipes; it ends at cleanup or after two hours."""
    _stop_shared(shared)
    os.makedirs(shared, exist_ok=True)
    with open(os.path.join(shared, "hub.log"), "ab") as log:
        proc = subprocess.Popen([sys.executable, TESTHUB, "--state", shared, "--ca", ca,
                                 "--lifetime", str(SHARED_LIFETIME)],
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    with open(os.path.join(shared, "pid"), "w") as f:
        f.write("%d\n" % proc.pid)
    url = os.path.join(shared, "url")
    for _ in range(300):
        if os.path.exists(url):
            with open(url) as f:
                return f.read().strip()
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    raise RuntimeError("shared test hub did not start (see %s/hub.log)" % shared)


def _live_users(shared):
    """The CTest runs using this build tree's fixture: shared/users/<pid>, those of ended runs removed."""
    users = os.path.join(shared, "users")
    os.makedirs(users, exist_ok=True)
    live = []
    for name in os.listdir(users):
        if name.isdigit() and os.path.exists("/proc/" + name):
            live.append(name)
        else:
            os.remove(os.path.join(users, name))
    return users, live


def _fixture(argv):
    p = argparse.ArgumentParser(prog="hubfixture.py")
    p.add_argument("action", choices=("setup", "cleanup"))
    p.add_argument("--ca", required=True)
    p.add_argument("--shared", required=True)
    p.add_argument("--install", action="store_true", help="also the host's certificate store (Wine)")
    a = p.parse_args(argv)
    ca, shared = os.path.abspath(a.ca), os.path.abspath(a.shared)
    os.makedirs(shared, exist_ok=True)
    # CTest starts the setup and the cleanup itself, so their parent names the run. Two runs in one
    # build tree at once share the hub and the CA; the last one to finish takes them away.
    me = str(os.getppid())
    with open(os.path.join(shared, ".lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        users, live = _live_users(shared)
        if a.action == "setup":
            print("test CA: %s" % make_ca(ca))
            if a.install:
                install_ca(ca)
                print("test CA installed in the host's certificate store")
            if live and _hub_pid(shared) is not None:
                with open(os.path.join(shared, "url")) as f:
                    url = f.read().strip()
            else:
                url = _start_shared(ca, shared)
            open(os.path.join(users, me), "w").close()
            print("shared test hub: %s" % url)
            return 0
        if me in live:
            os.remove(os.path.join(users, me))
            live.remove(me)
        if live:
            print("shared test hub and CA kept for the runs still using them: %s" % ", ".join(live))
            return 0
        _stop_shared(shared)
        print("shared test hub stopped")
        if a.install:
            remove_ca(ca)
            print("test CA removed from the host's certificate store")
    return 0


if __name__ == "__main__":
    sys.exit(_fixture(sys.argv[1:]))
