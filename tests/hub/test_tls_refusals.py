"""The request routine refuses hubs it must not trust: a certificate from a CA nobody trusts, a
certificate for another host name, and a hub that offers only TLS 1.0 and 1.1. Each refused hub is
first shown to work for a client that accepts exactly its fault, and a trusted hub works for the
probe, so no refusal can pass because the hub was simply down. Both builds of the routine (HOLLOX-SYNC's
and the chat build) are probed; in a win32 tree the probe is the .exe under Wine."""

import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import unittest

import hubfixture
from hubfixture import Hub, args


def probe_path():
    for name in ("hx_probe.exe", "hx_probe"):
        path = os.path.join(args.build, "tests", "hub", name)
        if os.path.exists(path):
            return path
    raise RuntimeError("hx_probe not built in " + args.build)


def probe(url, *extra):
    """(exit code, output) of one probe request."""
    run = subprocess.run(hubfixture.program_runner(probe_path()) + [url] + list(extra),
                         capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout.strip()


def handshake(port, cafile, host, old=False):
    """Completes a TLS handshake with the hub as a client trusting cafile and expecting host."""
    ctx = ssl.create_default_context(cafile=cafile)
    if old:
        ctx.minimum_version = ssl.TLSVersion.TLSv1
        ctx.maximum_version = ssl.TLSVersion.TLSv1_1
        ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as raw:
        with ctx.wrap_socket(raw, server_hostname=host) as tls:
            return tls.version()


class TlsRefusals(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="hollox-tls-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.ca_pem = os.path.join(args.ca, "ca.pem")

    def hub(self, name, **options):
        hub = Hub(os.path.join(self.work, name), args.ca, **options).start()
        self.addCleanup(hub.stop)
        return hub

    def assert_refused(self, url):
        for build in ((), ("chat",)):
            code, out = probe(url + "/_test/echo", *build)
            self.assertEqual(code, 1, "%s %s: %s" % (url, build, out))
            self.assertTrue(out.startswith("result 0 status 0"), out)
            if not build:
                self.assertIn("stage WinHttpSendRequest", out)

    def test_trusted_hub_answers_both_builds(self):
        hub = self.hub("trusted")
        for build in ((), ("chat",)):
            code, out = probe(hub.url + "/_test/echo", *build)
            self.assertEqual(code, 0, out)
            self.assertEqual(out, "result 1 status 200 stage none error 0")

    def test_certificate_from_an_untrusted_ca_is_refused(self):
        hub = self.hub("untrusted", untrusted=True)
        own_ca = os.path.join(hub.state_dir, "untrusted-ca", "ca.pem")
        self.assertTrue(handshake(hub.port, own_ca, "localhost"))
        with self.assertRaises(ssl.SSLCertVerificationError):
            handshake(hub.port, self.ca_pem, "localhost")
        self.assert_refused(hub.url)

    def test_certificate_for_another_host_name_is_refused(self):
        hub = self.hub("wronghost", cert_host="wrong.example")
        self.assertTrue(handshake(hub.port, self.ca_pem, "wrong.example"))
        self.assert_refused(hub.url)

    def test_hub_offering_only_tls_1_0_and_1_1_is_refused(self):
        hub = self.hub("tlsold", tls_old=True)
        try:
            version = handshake(hub.port, self.ca_pem, "localhost", old=True)
        except ssl.SSLError as e:
            self.skipTest("this Python cannot speak TLS 1.0/1.1 to confirm the hub: %s" % e)
        self.assertIn(version, ("TLSv1", "TLSv1.1"))
        with self.assertRaises(ssl.SSLError):
            handshake(hub.port, self.ca_pem, "localhost")
        self.assert_refused(hub.url)


if __name__ == "__main__":
    hubfixture.run_tests()
