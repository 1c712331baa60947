"""A throw-away PostgreSQL server for tests (standard library only; Debian's postgresql package).

    server = PgServer().start()   a fresh cluster in a temporary directory on a free port
    PgServer(cpus="2,3")          the server and its backends on those cores only (taskset), for benchmarks
    server.url(database)          postgresql://hollox:PASSWORD@127.0.0.1:PORT/DATABASE (made on demand)
    server.query(database, sql)   the rows of one SELECT as dicts (through psql, its JSON output)
    server.stop() / server.start()  a restart on the same port and data
    server.remove()               stops it and deletes the directory

The server is a direct child of the test process and gets SIGINT (a fast shutdown) when that
process ends however it ends, so a killed test leaves no server behind. PostgreSQL refuses to run as
root: under root the cluster belongs to "nobody". Clients authenticate with a password over TCP only.
A directory left by a test process that was killed outright is removed by the next PgServer().
"""

import ctypes
import glob
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

USER = "hollox"
PASSWORD = "pg-Test-Password-7b1e"


def _bindir():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not found:
        raise RuntimeError("PostgreSQL is not installed (scripts/setup installs it)")
    return os.path.dirname(found[-1])


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _as_owner(uid, gid):
    """preexec_fn: drop to the cluster's owner, then die with the test process."""
    libc = ctypes.CDLL(None, use_errno=True)

    def child():
        if os.geteuid() != uid:
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
        libc.prctl(1, signal.SIGINT)  # PR_SET_PDEATHSIG, after the uid change that would clear it

    return child


def literal(value):
    """An SQL literal for the tests' own queries (standard_conforming_strings is on)."""
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


PREFIX = "hollox-pg-"


def _sweep():
    """Removes the directories of servers whose test process is gone (their server went with it)."""
    for path in glob.glob(os.path.join(tempfile.gettempdir(), PREFIX + "*")):
        try:
            with open(os.path.join(path, "owner")) as f:
                owner = int(f.read().strip())
        except (OSError, ValueError):
            continue
        if not os.path.exists("/proc/%d" % owner) and not os.path.exists(os.path.join(path, "data", "postmaster.pid")):
            shutil.rmtree(path, ignore_errors=True)


class PgServer:
    def __init__(self, cpus=None):
        self.bin = _bindir()
        self.cpus = cpus
        _sweep()
        self.dir = tempfile.mkdtemp(prefix=PREFIX)
        with open(os.path.join(self.dir, "owner"), "w") as f:
            f.write("%d\n" % os.getpid())
        self.data = os.path.join(self.dir, "data")
        self.port = None
        self.proc = None
        if os.geteuid() == 0:
            who = pwd.getpwnam("nobody")
            self.uid, self.gid = who.pw_uid, who.pw_gid
        else:
            self.uid, self.gid = os.geteuid(), os.getegid()
        os.chown(self.dir, self.uid, self.gid)
        os.chmod(self.dir, 0o700)
        self.databases = set()

    def _run_as_owner(self, cmd):
        run = subprocess.run(cmd, preexec_fn=_as_owner(self.uid, self.gid), cwd=self.dir,
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("%s failed: %s" % (os.path.basename(cmd[0]), run.stdout + run.stderr))

    def _init(self):
        pwfile = os.path.join(self.dir, "pw")
        with open(pwfile, "w") as f:
            f.write(PASSWORD + "\n")
        os.chown(pwfile, self.uid, self.gid)
        self._run_as_owner([os.path.join(self.bin, "initdb"), "-D", self.data, "-U", USER, "--pwfile", pwfile,
                            "--auth", "scram-sha-256", "-E", "UTF8", "--locale", "C.UTF-8", "--no-sync"])
        os.remove(pwfile)

    def start(self):
        """Starts the server (again, on the same port and data after stop) and waits until it answers."""
        if not os.path.exists(self.data):
            self._init()
        self.port = self.port or _free_port()
        log = open(os.path.join(self.dir, "server.log"), "ab")
        try:
            pinned = ["taskset", "-c", self.cpus] if self.cpus else []
            self.proc = subprocess.Popen(
                pinned + [os.path.join(self.bin, "postgres"), "-D", self.data, "-p", str(self.port), "-h", "127.0.0.1",
                 "-k", self.dir, "-c", "fsync=off", "-c", "max_connections=200"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=self.dir,
                preexec_fn=_as_owner(self.uid, self.gid))
        finally:
            log.close()
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("PostgreSQL did not start (see %s/server.log)" % self.dir)
            if self._psql("postgres", "SELECT 1", check=False).returncode == 0:
                return self
            time.sleep(0.1)
        raise RuntimeError("PostgreSQL did not answer (see %s/server.log)" % self.dir)

    def stop(self):
        """A fast shutdown: open connections are cut, as when the server restarts under a hub."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def remove(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def _psql(self, database, sql, check=True):
        env = dict(os.environ, PGPASSWORD=PASSWORD, PGCONNECT_TIMEOUT="5")
        run = subprocess.run(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                              "-p", str(self.port), "-U", USER, "-d", database],
                             input=sql, env=env, capture_output=True, text=True)
        if check and run.returncode != 0:
            raise RuntimeError("psql failed: " + run.stderr.strip())
        return run

    def database(self, name):
        """Makes the database when this server has not made it yet."""
        if name not in self.databases:
            exists = self._psql("postgres", "SELECT 1 FROM pg_database WHERE datname=%s" % literal(name)).stdout
            if not exists.strip():
                self._psql("postgres", 'CREATE DATABASE "%s"' % name)
            self.databases.add(name)
        return name

    def url(self, name):
        return "postgresql://%s:%s@127.0.0.1:%d/%s" % (USER, PASSWORD, self.port, self.database(name))

    def execute(self, name, sql):
        self._psql(self.database(name), sql)

    def query(self, name, sql):
        """The rows of one SELECT, as dicts in the order it returns them."""
        wrapped = "SELECT COALESCE(json_agg(q), '[]') FROM (%s) AS q;" % sql
        return json.loads(self._psql(self.database(name), wrapped).stdout)
