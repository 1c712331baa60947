"""The chat configuration mode as the SysOp runs it: HOLLOX with --chat-config, --chat-enable or
--chat-disable in a game directory, answers on standard input, a test hub for enrolment."""

import hashlib
import hmac
import json
import os
import secrets
import shutil
import tempfile
import unittest

import chatrun
import hubfixture

SYNC_SECRET = "S" * 20 + secrets.token_hex(10)  # 40 characters


def sync_json(bbs, secret):
    return json.dumps({"game": "hollox", "bbs": bbs, "secret": secret})


def old_chat(enabled="true", bbs="Old BBS", secret="O" * 40, url="https://old.example", extra=""):
    return ('{"enabled":%s,"bbs":"%s","secret":"%s"%s,"url":"%s"}\n'
            % (enabled, bbs, secret, extra, url))


class ChatConfig(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.mkdtemp(prefix="hxchat-hub-")
        cls.hub = hubfixture.Hub(cls.state, hubfixture.args.ca).start()

    @classmethod
    def tearDownClass(cls):
        cls.hub.stop()
        shutil.rmtree(cls.state, ignore_errors=True)

    def run_in(self, files, switches, answers="", hub_url=None):
        path = chatrun.game_dir(files)
        self.addCleanup(shutil.rmtree, path, True)
        code, out = chatrun.run_config(path, switches, answers, hub_url or self.hub.url)
        return path, code, out

    def chat_json(self, path):
        text = chatrun.read(path, "chat.json")
        self.assertTrue(text.endswith("}\n"), text)
        return text, json.loads(text)

    def test_refusals_change_nothing(self):
        long_secret = "L" * 20
        cases = [
            # (name, files, switches, answers, message)
            ("whole word", {}, ["--chat-config"], "Yes\n", "Enter Y or N."),
            ("short credential", {"hub/sync.json": sync_json("Short BBS", long_secret)}, ["--chat-enable"], "",
             "Invalid Hub credential; no settings changed."),
            ("named short credential", {"creds/other.json": sync_json("Other", long_secret)}, ["--chat-enable"],
             "creds/other.json\n", "Invalid Hub credential; no settings changed."),
            ("not https", {"chat.json": old_chat(url="http://old.example")}, ["--chat-enable"], "",
             "Chat requires HTTPS."),
            ("broken chat.json", {"chat.json": '{"enabled":true,}'}, ["--chat-disable"], "",
             "Invalid chat.json; preserved unchanged."),
            ("chat.json with text after it", {"chat.json": '{"enabled":true} x'}, ["--chat-disable"], "",
             "Invalid chat.json; preserved unchanged."),
            ("bad enrolment name", {}, ["--chat-enable"], "NONE\nGrave`Name\n", "Invalid BBS name."),
        ]
        for name, files, switches, answers, message in cases:
            with self.subTest(name):
                path, code, out = self.run_in(files, switches, answers)
                self.assertEqual(code, 1, out)
                self.assertIn(message + "\n", out)
                old = files.get("chat.json")
                if old is None:
                    self.assertFalse(os.path.exists(os.path.join(path, "chat.json")), out)
                else:
                    self.assertEqual(chatrun.read(path, "chat.json"), old)
                self.assertFalse(os.path.exists(os.path.join(path, "chat.json.previous.1")))
                self.assertNotIn(long_secret, out)

    def test_disable_without_settings_writes_defaults(self):
        files = {"hollox.json": '{"bbs_name":"|14Night|07 Owl|x BBS","interbbs_enabled":false}'}
        path, code, out = self.run_in(files, ["--door", "--chat-disable", "-N", "3"])
        self.assertEqual(code, 0, out)
        self.assertIn("Shared live chat disabled; hidden from the menu.\n", out)
        text, _ = self.chat_json(path)
        self.assertEqual(text, '{"enabled":false,"bbs":"Night Owl|x BBS","secret":"","url":"%s"}\n' % self.hub.url)
        self.assertFalse(os.path.exists(os.path.join(path, "chat.json.previous.1")))

    def test_enable_reuses_the_score_sharing_credential_without_asking(self):
        files = {"hub/sync.json": sync_json("Sync \"Quoted\" BBS", SYNC_SECRET)}
        path, code, out = self.run_in(files, ["--chat-enable", "--chat-disable"])
        self.assertEqual(code, 0, out)
        self.assertIn("Shared live chat enabled. Existing scores and profiles preserved.\n", out)
        self.assertNotIn("[", out, "no question was asked")
        self.assertNotIn(SYNC_SECRET, out)
        _, data = self.chat_json(path)
        self.assertEqual(data, {"enabled": True, "bbs": "Sync \"Quoted\" BBS", "secret": SYNC_SECRET,
                                "url": self.hub.url})
        # It holds the secret: readable by its owner only.
        self.assertEqual(os.stat(os.path.join(path, "chat.json")).st_mode & 0o777, 0o600)

    def test_extra_members_survive_and_backups_number_on(self):
        old = old_chat(extra=',"theme" : [1, {"a":"b"}],"note":"keep \\u0041"')
        files = {"chat.json": old, "chat.json.previous.1": "one", "chat.json.previous.2": "two"}
        path, code, out = self.run_in(files, ["--chat-config"], "n\n")
        self.assertEqual(code, 0, out)
        self.assertIn("Enable shared live chat? Y/N [Y]: ", out)
        self.assertEqual(chatrun.read(path, "chat.json"),
                         '{"enabled":false,"bbs":"Old BBS","secret":"%s","url":"https://old.example",'
                         '"theme" : [1, {"a":"b"}],"note":"keep \\u0041"}\n' % ("O" * 40))
        self.assertEqual(chatrun.read(path, "chat.json.previous.1"), "one")
        self.assertEqual(chatrun.read(path, "chat.json.previous.3"), old)
        # Enabling again needs no new credential: the kept one is used.
        code, out = chatrun.run_config(path, ["--chat-enable"], "", self.hub.url)
        self.assertEqual(code, 0, out)
        _, data = self.chat_json(path)
        self.assertEqual((data["enabled"], data["secret"]), (True, "O" * 40))
        self.assertTrue(os.path.exists(os.path.join(path, "chat.json.previous.4")))
        leftovers = [n for n in os.listdir(path) if n.startswith("chat.json.tmp.")]
        self.assertEqual(leftovers, [])

    def test_enrolment_stores_a_fresh_secret_once(self):
        name = "Enrol " + secrets.token_hex(4)
        path, code, out = self.run_in({}, ["--chat-config"], "y\nNONE\n%s\n" % name)
        self.assertEqual(code, 0, out)
        self.assertIn("Existing Hub credential file (or NONE for a new BBS) [hub/sync.json]: ", out)
        self.assertIn("BBS enrollment name [Q-FEN ONLINE]: ", out)
        _, data = self.chat_json(path)
        self.assertEqual(data["bbs"], name)
        self.assertGreaterEqual(len(data["secret"]), 32)
        self.assertNotIn(data["secret"], out)
        # The hub knows this secret: a request signed with it is accepted.
        body = json.dumps({"bbs": name, "game": "hollox", "session": "0" * 32, "op": "poll", "seq": 1,
                           "timestamp": 1, "player": "P", "caller": "0" * 64, "location": "playing",
                           "cursor": 0}).encode()
        signature = hmac.new(data["secret"].encode(), body, hashlib.sha256).hexdigest()
        status, _ = self.hub.request("POST", "/v1/chat", body, {"X-Q-Fen-Signature": signature,
                                                               "Content-Type": "application/json"})
        self.assertEqual(status, 200)
        # The same name again is refused by the hub, and nothing is written.
        path2, code, out = self.run_in({}, ["--chat-enable"], "none\n%s\n" % name)
        self.assertEqual(code, 1, out)
        self.assertIn("Enrollment failed. If this BBS is already registered, reuse its original Hub "
                      "credential file; no settings changed.\n", out)
        self.assertFalse(os.path.exists(os.path.join(path2, "chat.json")))
        # An unreadable credential file named by the SysOp leads to enrolment as NONE does.
        path3, code, out = self.run_in({}, ["--chat-enable"], "no/such/file.json\n%s 2\n" % name)
        self.assertEqual(code, 0, out)
        self.assertEqual(self.chat_json(path3)[1]["bbs"], name + " 2")

    def test_hostile_enrolment_secret_is_refused_before_saving(self):
        state = tempfile.mkdtemp(prefix="hxchat-hostile-")
        self.addCleanup(shutil.rmtree, state, True)
        hub = hubfixture.Hub(state, hubfixture.args.ca, fault=["enroll=escapes"]).start()
        self.addCleanup(hub.stop)
        name = "Hostile " + secrets.token_hex(4)
        path, code, out = self.run_in({"chat.json": old_chat(enabled="false", secret="")}, ["--chat-enable"],
                                      "NONE\n%s\n" % name, hub_url=hub.url)
        self.assertEqual(code, 1, out)
        self.assertIn("The Score Hub sent a secret with control bytes, escapes or a wrong length; refused, "
                      "no settings changed.\n", out)
        self.assertNotIn("\x1b", out)
        self.assertEqual(chatrun.read(path, "chat.json"), old_chat(enabled="false", secret=""))
        self.assertFalse(os.path.exists(os.path.join(path, "chat.json.previous.1")))

    def test_refused_hub_origins(self):
        for origin in ("http://127.0.0.1:1", "https://hub.example/path", "https://hub.example/"):
            with self.subTest(origin):
                path, code, out = self.run_in({}, ["--chat-disable"], hub_url=origin)
                self.assertEqual(code, 1, out)
                self.assertIn("HTTPS origin without a path", out)
                self.assertFalse(os.path.exists(os.path.join(path, "chat.json")))


if __name__ == "__main__":
    hubfixture.run_tests()
