#!/usr/bin/env python3
"""The test Score Hub: the hub's side of the HOLLOX hub API over HTTPS on 127.0.0.1.

It checks every signature, stores enrolled BBSes, score events and chat in SQLite, ranks the
leaderboards and runs the shared chat lobby. Switches make it misbehave on purpose (faults, old TLS,
a wrong or untrusted certificate) for the clients' failure tests. Test-only helpers live under /_test/.

    testhub.py --state DIR --ca CADIR [--port N] [--enroll allow|refuse] [--enroll-status N]
               [--cert-host NAME] [--untrusted] [--tls-old] [--fault ENDPOINT=KIND]...
               [--leaderboard-entries N] [--lifetime SECONDS]
"""

import argparse
import hashlib
import hmac
import http.server
import json
import os
import re
import secrets
import shutil
import signal
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
import warnings

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certs  # noqa: E402
from store import Store  # noqa: E402

ENDPOINTS = ("enroll", "score", "leaderboard", "chat")
# Path: (method, endpoint); the endpoint names the handler method and the --fault switch.
API = {
    "/v1/enroll/auto": ("POST", "enroll"),
    "/v1/score": ("POST", "score"),
    "/v1/leaderboard": ("GET", "leaderboard"),
    "/v1/chat": ("POST", "chat"),
}
FAULT_KINDS = ("status500", "oversize", "slow", "nonjson", "noack", "escapes", "counts")
MAX_BODY = 1 << 20
OVERSIZE_BYTES = 100000
# trickle: a success-looking reply of TRICKLE_BODY_BYTES, sent a byte a second.
FAULT_KINDS += ("trickle",)
TRICKLE_BODY_BYTES = 600

# Secrets are printable and need no escaping anywhere a client stores them (JSON, chat.json), and
# hold nothing a shell or a format string would act on.
SECRET_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~!*+=@#"
SECRET_LENGTH = 48

HEX64 = re.compile(r"[0-9a-f]{64}\Z")
HEX32 = re.compile(r"[0-9a-f]{32}\Z")


class Refusal(Exception):
    """A request the hub refuses: status and a short readable reason."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


def make_secret():
    return "".join(secrets.choice(SECRET_ALPHABET) for _ in range(SECRET_LENGTH))


def parse_object(body):
    """The body as one JSON object; duplicate member names and NaN/Infinity are refused."""
    def no_duplicates(pairs):
        names = [k for k, _ in pairs]
        if len(names) != len(set(names)):
            raise ValueError("duplicate member")
        return dict(pairs)

    def no_constants(name):
        raise ValueError("not a JSON number: " + name)

    try:
        obj = json.loads(body.decode("utf-8"), object_pairs_hook=no_duplicates, parse_constant=no_constants)
    except (UnicodeDecodeError, ValueError):
        raise Refusal(400, "the body is not a JSON object")
    if not isinstance(obj, dict):
        raise Refusal(400, "the body is not a JSON object")
    return obj


def text_member(obj, name, longest, shortest=1):
    """A string member of shortest to longest characters without control characters."""
    value = obj.get(name)
    if not isinstance(value, str) or not shortest <= len(value) <= longest:
        raise Refusal(400, "%s must be a string of %d to %d characters" % (name, shortest, longest))
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in value):
        raise Refusal(400, "%s holds a control character" % name)
    return value


def int_member(obj, name, lowest, highest):
    value = obj.get(name)
    if not isinstance(value, int) or isinstance(value, bool) or not lowest <= value <= highest:
        raise Refusal(400, "%s must be a whole number from %d to %d" % (name, lowest, highest))
    return value


def hex_member(obj, name, pattern):
    value = obj.get(name)
    if not isinstance(value, str) or not pattern.match(value):
        raise Refusal(400, "%s must be lower-case hexadecimal of the right length" % name)
    return value


def choice_member(obj, name, choices):
    value = obj.get(name)
    if value not in choices:
        raise Refusal(400, "%s must be one of %s" % (name, ", ".join(choices)))
    return value


# Hostile texts for the escapes fault: what a broken or malicious hub could send to a caller's screen.
HOSTILE = [
    "\x1b[2J\x1b[1;31mESC clears the screen",
    "tab\tin the middle",
    "carriage return\rand line feed\nin one",
    "L" * 500,
    "e-acute \u00e9, snowman \u2603",
    "NUL \u0000 and DEL \u007f",
]


# Counters for the counts fault: below zero, and beyond any 32-bit or 64-bit integer.
HOSTILE_COUNTS = {"players": -5, "bbses": 10 ** 30, "chatting": -(2 ** 63)}


def hostile_leaderboard():
    """Leaderboard entries holding raw ESC, tab, CR and LF bytes, \\u escapes and a 500-character name.

    The raw bytes are deliberate: they are no JSON, so a reader that passed them on would put them in
    its files. The long name comes last, after the entries a lenient reader could still take."""
    entries = [
        b'{"bbs":"\x1b[2J\x1b[1;31mESC BBS","player":"Tab\tPlayer","score":900}',
        b'{"bbs":"CR\rLF\nBBS","player":"Blink\x1b[5m","score":800}',
        b'{"bbs":"Unicode \\u00e9 BBS","player":"Snow \\u2603","score":700}',
        b'{"bbs":"Long BBS","player":"' + b"P" * 500 + b'","score":600}',
    ]
    return b'{"scores":[' + b",".join(entries) + b"]}"


def synthetic_leaderboard(count, mode):
    """count entries ranked from the highest score down, named after the mode so files can be told apart."""
    label = mode.capitalize() or "Player"
    return [{"bbs": "Synthetic BBS %d" % (i % 5 + 1), "player": "%s %03d" % (label, i + 1),
             "score": (count - i) * 100} for i in range(count)]


def dumps(obj):
    return json.dumps(obj, separators=(",", ":")).encode()


class Hub:
    """The hub's state and options, shared by all request threads."""

    def __init__(self, args):
        self.args = args
        self.store = Store(os.path.join(args.state, "hub.sqlite3"))
        self.enroll_mode = args.enroll
        self.faults = dict(args.fault)
        self.url = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "HolloxTestHub/1.0"

    # Routing

    def do_GET(self):
        self.route("GET")

    def do_POST(self):
        self.route("POST")

    def route(self, method):
        hub = self.server.hub
        self.close_connection = True
        parts = urllib.parse.urlsplit(self.path)
        path = parts.path
        self.query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        try:
            self.body = self.read_body()
            if path in API:
                wanted, endpoint = API[path]
                self.need(method, wanted)
                self.api(endpoint, getattr(self, endpoint))
            elif path.startswith("/_test/"):
                self.test_endpoint(method, path[len("/_test/"):], hub)
            else:
                raise Refusal(404, "no such endpoint")
        except Refusal as r:
            sys.stderr.write("testhub: refused %s %s: %s\n" % (method, path, r.reason))
            self.reply(r.status, dumps({"error": r.reason}))
        except (OSError, ssl.SSLError):
            raise
        except Exception:
            # A fault of the hub itself shows as a 500 the test can see, and the trace goes to the log.
            traceback.print_exc()
            self.reply(500, dumps({"error": "test hub error"}))

    def need(self, method, wanted):
        if method != wanted:
            raise Refusal(405, "use %s" % wanted)

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is None:
            if self.headers.get("Transfer-Encoding"):
                raise Refusal(411, "send a Content-Length")
            return b""
        if not length.isdigit() or int(length) > MAX_BODY:
            raise Refusal(413, "body too large")
        data = b""
        want = int(length)
        while len(data) < want:
            chunk = self.rfile.read(want - len(data))
            if not chunk:
                raise Refusal(400, "body ended early")
            data += chunk
        return data

    def reply(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def api(self, endpoint, handler):
        """Runs one API endpoint, or the fault switched on for it."""
        kind, arg = self.server.hub.faults.get(endpoint, (None, None))
        if kind == "slow":
            time.sleep(arg / 1000.0)
        elif kind == "status500":
            return self.reply(500, b"Internal Server Error (test hub fault)\n", "text/plain")
        elif kind == "nonjson":
            return self.reply(200, b"<html><body>Service temporarily unavailable</body></html>\n", "text/html")
        elif kind == "oversize":
            return self.reply(200, self.oversize(endpoint))
        elif kind == "noack":
            return self.reply(200, b'{"ok":false,"error":"not stored (test hub fault)"}')
        elif kind == "trickle":
            return self.trickle(endpoint)
        handler(kind == "escapes")

    def trickle(self, endpoint, body_only=False):
        """A success-looking reply sent one byte per second until the client gives up: a hub that
        is alive but far too slow. The status line comes first, or with body_only the status line
        and headers come at once and only the body trickles."""
        body = self.padded(endpoint, TRICKLE_BODY_BYTES)
        head = ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                "Connection: close\r\n\r\n" % len(body)).encode()
        pieces = [head] if body_only else []
        data = head + body
        pieces += [data[i:i + 1] for i in range(len(head) if body_only else 0, len(data))]
        for piece in pieces:
            try:
                self.wfile.write(piece)
                self.wfile.flush()
            except OSError:
                return
            time.sleep(1)

    def oversize(self, endpoint):
        """A reply that would be a success if read, padded to exactly OVERSIZE_BYTES."""
        return self.padded(endpoint, OVERSIZE_BYTES)

    def padded(self, endpoint, size):
        """A reply that would be a success if read, padded to exactly size bytes."""
        head = {"enroll": '{"secret":"%s",' % make_secret(), "score": '{"ok":true,',
                "leaderboard": '{"scores":[],', "chat": '{"players":1,"bbses":1,"chatting":0,"cursor":0,"lines":[],'}
        text = head[endpoint] + '"pad":"'
        return (text + "x" * (size - len(text) - 2) + '"}').encode()

    # The hub API

    def enroll(self, escapes):
        hub = self.server.hub
        if hub.enroll_mode == "refuse":
            raise Refusal(403, "automatic enrolment is not allowed on this hub")
        obj = parse_object(self.body)
        game = text_member(obj, "game", 48)
        bbs = text_member(obj, "bbs", 64)
        # A long enough secret that ends in a line break and a screen-clearing escape sequence
        # (sent as the JSON escapes \n and \u001b, which a text matcher keeps as backslashes).
        secret = make_secret() + ("\n\x1b[2J" if escapes else "")
        if not hub.store.enroll(bbs, secret, game):
            raise Refusal(409, "this BBS name was enrolled before")
        self.reply(hub.args.enroll_status, dumps({"secret": secret}))

    def signed_object(self):
        """The body as a JSON object whose signature is right for its "bbs"; 401 otherwise."""
        signature = self.headers.get("X-Q-Fen-Signature")
        if signature is None:
            raise Refusal(401, "missing signature")
        if not HEX64.match(signature):
            raise Refusal(401, "malformed signature")
        obj = parse_object(self.body)
        bbs = obj.get("bbs")
        if not isinstance(bbs, str):
            raise Refusal(400, "bbs must be a string")
        secret = self.server.hub.store.secret(bbs)
        if secret is None:
            raise Refusal(401, "unknown BBS")
        expected = hmac.new(secret.encode(), self.body, hashlib.sha256).hexdigest()
        if not hmac.compare_digest(expected, signature):
            raise Refusal(401, "bad signature")
        return obj

    def score(self, _escapes):
        obj = self.signed_object()
        event = {
            "game": text_member(obj, "game", 48),
            "bbs": obj["bbs"],
            "player": text_member(obj, "player", 32),
            "mode": choice_member(obj, "mode", ("daily", "story")),
            "score": int_member(obj, "score", 0, 100000000),
            "timestamp": int_member(obj, "timestamp", 0, 2 ** 63 - 1),
            "event_id": hex_member(obj, "event_id", HEX64),
        }
        if len(event["player"].encode()) > 32:
            raise Refusal(400, "player must be at most 32 bytes")
        fresh = self.server.hub.store.add_event(event, self.body.decode())
        self.reply(200, dumps({"ok": True} if fresh else {"ok": True, "duplicate": True}))

    def leaderboard(self, escapes):
        game = self.query.get("game", [""])[0]
        mode = self.query.get("mode", [""])[0]
        if not game or not mode:
            raise Refusal(400, "give game and mode")
        if escapes:
            return self.reply(200, hostile_leaderboard())
        count = self.server.hub.args.leaderboard_entries
        if count is not None:
            scores = synthetic_leaderboard(count, mode)
        else:
            scores = self.server.hub.store.leaderboard(game, mode)
        self.reply(200, json.dumps({"scores": scores}, ensure_ascii=False, separators=(",", ":")).encode())

    def chat(self, escapes):
        obj = self.signed_object()
        req = {
            "bbs": text_member(obj, "bbs", 64),
            "game": text_member(obj, "game", 48),
            "session": hex_member(obj, "session", HEX32),
            "op": choice_member(obj, "op", ("poll", "message", "leave")),
            "seq": int_member(obj, "seq", 1, 2 ** 63 - 1),
            "timestamp": int_member(obj, "timestamp", 0, 2 ** 63 - 1),
            "player": text_member(obj, "player", 32),
            "caller": hex_member(obj, "caller", HEX64),
            "location": choice_member(obj, "location", ("chat", "playing")),
            "cursor": int_member(obj, "cursor", 0, 2 ** 63 - 1),
        }
        line = None
        if req["op"] == "message":
            req["event"] = hex_member(obj, "event", HEX32)
            req["text"] = text_member(obj, "text", 160)
            line = "%s (%s): %s" % (req["player"], req["bbs"], req["text"])
        answer = self.server.hub.store.chat_exchange(req, line)
        if req["op"] == "leave":
            answer = {"ok": True, "players": answer["players"], "bbses": answer["bbses"],
                      "chatting": answer["chatting"]}
        elif escapes:
            answer["lines"] += HOSTILE
        elif self.server.hub.faults.get("chat", (None, None))[0] == "counts":
            answer.update(HOSTILE_COUNTS)
        self.reply(200, dumps(answer))

    # Test-only endpoints: helpers for the clients' tests, never part of the hub API.

    def test_endpoint(self, method, name, hub):
        head, _, arg = name.partition("/")
        if head == "echo":
            return self.reply(200, dumps(self.describe(method)))
        if head == "status" and arg.isdigit() and 200 <= int(arg) <= 599:
            status = int(arg)
            return self.reply(status, b"" if status in (204, 304) else dumps({"status": status}))
        if head == "size" and arg.isdigit() and int(arg) <= 16 << 20:
            return self.reply(200, b"x" * int(arg), "text/plain")
        if head == "slow" and arg.isdigit() and int(arg) <= 600000:
            time.sleep(int(arg) / 1000.0)
            return self.reply(200, dumps({"slept_ms": int(arg)}))
        if head == "trickle" and arg in ("", "body"):
            return self.trickle("score", body_only=arg == "body")
        if head == "redirect" and not arg:
            self.send_response(302)
            self.send_header("Location", hub.url + "/_test/echo")
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            return self.end_headers()
        if head == "register" and not arg:
            self.need(method, "POST")
            obj = parse_object(self.body)
            hub.store.register(text_member(obj, "bbs", 256), text_member(obj, "secret", 1024),
                               text_member(obj, "game", 48) if "game" in obj else "hollox")
            return self.reply(200, dumps({"ok": True}))
        if head == "events" and not arg:
            return self.reply(200, dumps({"events": hub.store.events(self.query.get("bbs", [None])[0])}))
        if head == "chat" and not arg:
            return self.reply(200, dumps({"messages": hub.store.messages(self.query.get("bbs", [None])[0])}))
        if head == "enroll" and not arg:
            self.need(method, "POST")
            mode = self.query.get("mode", [""])[0]
            if mode not in ("allow", "refuse"):
                raise Refusal(400, "mode must be allow or refuse")
            hub.enroll_mode = mode
            return self.reply(200, dumps({"enroll": mode}))
        raise Refusal(404, "no such test endpoint")

    def describe(self, method):
        """What arrived, for clients checking what they send."""
        return {
            "method": method,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "user_agent": self.headers.get("User-Agent"),
            "content_type": self.headers.get("Content-Type"),
            "signature": self.headers.get("X-Q-Fen-Signature"),
            "body": self.body.decode("utf-8", "replace"),
            "body_length": len(self.body),
            "body_sha256": hashlib.sha256(self.body).hexdigest(),
        }

    def log_message(self, fmt, *args):
        sys.stderr.write("testhub: %s %s\n" % (self.address_string(), fmt % args))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, tls, hub):
        super().__init__(address, Handler)
        self.tls = tls
        self.hub = hub

    def finish_request(self, request, client_address):
        # The handshake runs here, on the request's own thread, so a client that stalls or fails it
        # never holds up the listening loop.
        request.settimeout(30)
        try:
            conn = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            sys.stderr.write("testhub: TLS handshake with %s failed: %s\n" % (client_address[0], e))
            return
        try:
            self.RequestHandlerClass(conn, client_address, self)
        except (ssl.SSLError, OSError) as e:
            # A client killed or timed out mid-request: expected in the clients' failure tests.
            sys.stderr.write("testhub: connection from %s ended early: %s\n" % (client_address[0], e))
        finally:
            # Send close_notify without waiting for the peer's.
            try:
                conn.setblocking(False)
                conn.unwrap()
            except (ssl.SSLError, OSError, ValueError):
                pass
            conn.close()


def tls_context(args):
    """The server's TLS settings and certificate, issued afresh at every start."""
    ca = args.ca
    if args.untrusted:
        ca = os.path.join(args.state, "untrusted-ca")
        shutil.rmtree(ca, ignore_errors=True)
    certs.make_ca(ca)
    hosts = [args.cert_host] if args.cert_host else ["localhost", "127.0.0.1"]
    pem, key = certs.issue_server(ca, args.state, hosts)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(pem, key)
    if args.tls_old:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            ctx.minimum_version = ssl.TLSVersion.TLSv1
            ctx.maximum_version = ssl.TLSVersion.TLSv1_1
        # OpenSSL refuses TLS 1.0 and 1.1 above security level 0.
        ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
    else:
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    return ctx


def fault_option(text):
    endpoint, _, kind = text.partition("=")
    kind, _, arg = kind.partition(":")
    if endpoint not in ENDPOINTS or kind not in FAULT_KINDS:
        raise argparse.ArgumentTypeError("want ENDPOINT=KIND with ENDPOINT one of %s and KIND one of %s"
                                         % (", ".join(ENDPOINTS), ", ".join(FAULT_KINDS)))
    if kind == "slow":
        if not arg.isdigit():
            raise argparse.ArgumentTypeError("slow needs milliseconds: slow:MS")
        return endpoint, (kind, int(arg))
    if arg:
        raise argparse.ArgumentTypeError("%s takes no argument" % kind)
    if kind == "noack" and endpoint != "score":
        raise argparse.ArgumentTypeError("noack is a fault of score only")
    if kind == "escapes" and endpoint not in ("chat", "leaderboard", "enroll"):
        raise argparse.ArgumentTypeError("escapes is a fault of chat, leaderboard and enroll only")
    if kind == "counts" and endpoint != "chat":
        raise argparse.ArgumentTypeError("counts is a fault of chat only")
    return endpoint, (kind, None)


def parse_args(argv):
    p = argparse.ArgumentParser(description="HOLLOX test Score Hub")
    p.add_argument("--state", required=True, help="directory of the database and server certificate")
    p.add_argument("--ca", required=True, help="directory of the test CA (made when missing)")
    p.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    p.add_argument("--enroll", choices=("allow", "refuse"), default="allow")
    p.add_argument("--enroll-status", type=int, default=201)
    p.add_argument("--cert-host", help="issue the server certificate for this name only")
    p.add_argument("--untrusted", action="store_true", help="sign with a fresh CA nobody trusts")
    p.add_argument("--tls-old", action="store_true", help="offer only TLS 1.0 and 1.1")
    p.add_argument("--fault", type=fault_option, action="append", default=[], metavar="ENDPOINT=KIND")
    p.add_argument("--leaderboard-entries", type=int, metavar="N", help="serve N synthetic entries per mode")
    p.add_argument("--lifetime", type=float, default=0, help="exit by itself after this many seconds")
    args = p.parse_args(argv)
    if args.leaderboard_entries is not None and args.leaderboard_entries < 0:
        p.error("--leaderboard-entries must not be negative")
    args.state = os.path.abspath(args.state)
    args.ca = os.path.abspath(args.ca)
    return args


def write_atomically(path, text):
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    args = parse_args(argv)
    os.makedirs(args.state, exist_ok=True)
    hub = Hub(args)
    server = Server(("127.0.0.1", args.port), tls_context(args), hub)
    hub.url = "https://localhost:%d" % server.server_address[1]

    def stop(_signum, _frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.lifetime > 0:
        # A hub left behind by a killed test run must not run forever.
        timer = threading.Timer(args.lifetime, os.kill, (os.getpid(), signal.SIGTERM))
        timer.daemon = True
        timer.start()

    write_atomically(os.path.join(args.state, "url"), hub.url + "\n")
    print("testhub: listening on %s" % hub.url, flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
