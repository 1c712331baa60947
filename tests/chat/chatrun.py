"""Helpers of the chat tests written in Python: a game directory with its own copy of HOLLOX (the
game makes its own directory current), and runs of the program as the SysOp or the BBS would."""

import os
import shutil
import subprocess
import tempfile

import hubfixture


def hollox_path():
    """The built game program of this build tree."""
    for name in ("HOLLOX.exe", "HOLLOX"):
        path = os.path.join(hubfixture.args.build, "game", name)
        if os.path.exists(path):
            return path
    raise RuntimeError("HOLLOX not built in %s" % hubfixture.args.build)


def game_dir(files=None):
    """A fresh game directory holding HOLLOX and the given {relative path: text} files."""
    path = tempfile.mkdtemp(prefix="hxchat-")
    program = hollox_path()
    shutil.copy2(program, os.path.join(path, os.path.basename(program)))
    for name, text in (files or {}).items():
        full = os.path.join(path, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", newline="") as f:
            f.write(text)
    return path


def program(path):
    return os.path.join(path, os.path.basename(hollox_path()))


def hub_env(hub_url):
    env = dict(os.environ)
    env["HOLLOX_HUB_URL"] = hub_url
    env["SSL_CERT_FILE"] = os.path.join(hubfixture.args.ca, "ca.pem")
    return env


def run_config(path, switches, answers="", hub_url="https://hub.invalid", timeout=120):
    """(exit code, standard output) of HOLLOX with the switches, the answers on standard input."""
    argv = hubfixture.program_runner(program(path)) + list(switches)
    done = subprocess.run(argv, cwd=path, input=answers.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=hub_env(hub_url), timeout=timeout)
    return done.returncode, done.stdout.decode("latin-1").replace("\r\n", "\n")


def read(path, name):
    with open(os.path.join(path, name), newline="") as f:
        return f.read()
