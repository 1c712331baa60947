"""Runs a Windows test program of the win32 tree against HOLLOX-HUB (Linux) instead of the shared
test hub, for the in-process tests that read their hub from HOLLOX_TEST_HUB_URL_FILE.

    with_hollox_hub.py --ca DIR -- PROGRAM [ARGS...]

HOLLOX_TEST_HUB_SERVER names HOLLOX-HUB. The script starts it on a state directory of its own, with a
certificate from the test CA (which the CTest fixture has put into the host's store for WinHTTP),
writes its URL to STATE/url for HOLLOX_TEST_HUB_URL_FILE, and runs PROGRAM. A Windows program cannot
run the hub's operator commands, and HOLLOX-HUB has no test endpoints, so a small registrar beside it
(HOLLOX_TEST_HUB_REGISTRAR, HTTPS on the same certificate) takes a test hub's POST /_test/register
{"bbs":..,"secret":..} and enters that BBS into the hub's database. Everything else goes to the hub
itself. The exit status is PROGRAM's.
"""

import argparse
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "testhub"))
import hubfixture  # noqa: E402

REGISTER_PATH = "/_test/register"
MAX_BODY = 4096


class Registrar(http.server.BaseHTTPRequestHandler):
    """POST /_test/register into server.hub; every other request is refused."""

    def do_POST(self):
        length = self.headers.get("Content-Length") or ""
        length = int(length) if length.isdigit() else 0
        if self.path != REGISTER_PATH:
            return self.answer(404, {"error": "only POST %s" % REGISTER_PATH})
        if not 0 < length <= MAX_BODY:
            return self.answer(400, {"error": "want a JSON body of 1 to %d bytes" % MAX_BODY})
        try:
            entry = json.loads(self.rfile.read(length))
            bbs, secret = entry["bbs"], entry["secret"]
            if not isinstance(bbs, str) or not isinstance(secret, str):
                raise TypeError("bbs and secret are strings")
        except KeyError as e:
            return self.answer(400, {"error": "missing member %s" % e})
        except (ValueError, TypeError) as e:
            return self.answer(400, {"error": str(e)})
        self.server.hub.register(bbs, secret, entry.get("game") or "hollox")
        self.answer(200, {"ok": True})

    def do_GET(self):
        self.answer(404, {"error": "only POST %s" % REGISTER_PATH})

    def answer(self, status, obj):
        body = json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


def start_registrar(hub):
    """The registrar on a free port of 127.0.0.1, serving from a thread; returns (server, url)."""
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(os.path.join(hub.state_dir, "server.pem"), os.path.join(hub.state_dir, "server.key"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Registrar)
    # The handshake happens in each request's own thread, at its first read, so a peer that goes
    # silent in it can hold up neither the other requests nor shutdown().
    server.socket = tls.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    server.hub = hub
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "https://localhost:%d" % server.server_address[1]


def main(argv):
    p = argparse.ArgumentParser(prog="with_hollox_hub.py")
    p.add_argument("--ca", required=True, help="the build tree's test CA")
    p.add_argument("program", nargs=argparse.REMAINDER, help="-- PROGRAM [ARGS...]")
    a = p.parse_args(argv)
    program = a.program[1:] if a.program[:1] == ["--"] else a.program
    if not program:
        p.error("no program to run")
    if not os.environ.get("HOLLOX_TEST_HUB_SERVER"):
        p.error("HOLLOX_TEST_HUB_SERVER does not name HOLLOX-HUB")
    state = tempfile.mkdtemp(prefix="hollox-hub-run-")
    try:
        with hubfixture.Hub(state, a.ca) as hub:
            registrar, registrar_url = start_registrar(hub)
            try:
                url_file = os.path.join(state, "url")
                with open(url_file, "w") as f:
                    f.write(hub.url + "\n")
                env = dict(os.environ, HOLLOX_TEST_HUB_URL_FILE=url_file,
                           HOLLOX_TEST_HUB_REGISTRAR=registrar_url)
                print("HOLLOX-HUB at %s, registrar at %s" % (hub.url, registrar_url), flush=True)
                code = subprocess.run(program, env=env, stdin=subprocess.DEVNULL).returncode
                # Said, so that a run held up after the program shows where it was held.
                print("with_hollox_hub.py: the program ended with %d" % code, flush=True)
                return code
            finally:
                registrar.shutdown()
                registrar.server_close()
    finally:
        shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
