"""Throw-away certificates for the test Score Hub, made with the openssl command.

A CA is a directory holding ca.pem and ca.key (a fresh key per CA). Server certificates are issued by
such a CA for the names a test asks for. Every certificate is valid from 2000 to 2049, so programs
run under libfaketime on any date of that span still accept them.
"""

import fcntl
import os
import secrets
import shutil
import subprocess
import tempfile

NOT_BEFORE = "20000101000000Z"
NOT_AFTER = "20491231235959Z"

# openssl ca wants a database and a policy even for one certificate; this is the smallest it accepts.
CONFIG = """\
[ ca ]
default_ca = testca
[ testca ]
database = {work}/index.txt
new_certs_dir = {work}
serial = {work}/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ext_ca ]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ ext_server ]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid,issuer
subjectAltName = {san}
"""


def _openssl(args, work):
    """Runs one openssl command; raises with its error text when it fails."""
    run = subprocess.run(["openssl"] + args, cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], run.stderr.strip()))


def _sign(work, csr, out, extensions, san, ca_pem=None, ca_key=None, self_key=None):
    """Signs csr into out with the given extension section; self_key makes it self-signed."""
    with open(os.path.join(work, "index.txt"), "w"):
        pass
    with open(os.path.join(work, "serial"), "w") as f:
        f.write(secrets.token_hex(8) + "\n")
    cnf = os.path.join(work, "openssl.cnf")
    with open(cnf, "w") as f:
        f.write(CONFIG.format(work=work, san=san))
    args = ["ca", "-batch", "-config", cnf, "-in", csr, "-out", out, "-notext",
            "-startdate", NOT_BEFORE, "-enddate", NOT_AFTER, "-extensions", extensions]
    if self_key:
        args += ["-selfsign", "-keyfile", self_key]
    else:
        args += ["-cert", ca_pem, "-keyfile", ca_key]
    _openssl(args, work)


def _request(work, key, csr, cn):
    """A fresh RSA key and a signing request for the common name cn."""
    cnf = os.path.join(work, "req.cnf")
    with open(cnf, "w") as f:
        f.write(CONFIG.format(work=work, san="DNS:unused"))
    _openssl(["req", "-new", "-config", cnf, "-newkey", "rsa:2048", "-nodes", "-keyout", key,
              "-out", csr, "-subj", "/CN=" + cn], work)
    os.chmod(key, 0o600)


def make_ca(cadir):
    """Creates the CA in cadir unless ca.pem and ca.key are already there; safe to call in parallel."""
    cadir = os.path.abspath(cadir)
    os.makedirs(cadir, exist_ok=True)
    pem = os.path.join(cadir, "ca.pem")
    key = os.path.join(cadir, "ca.key")
    with open(os.path.join(cadir, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(pem) and os.path.exists(key):
            return pem
        work = tempfile.mkdtemp(prefix="ca-", dir=cadir)
        try:
            _request(work, os.path.join(work, "ca.key"), os.path.join(work, "ca.csr"),
                     "HOLLOX test CA " + secrets.token_hex(6))
            _sign(work, os.path.join(work, "ca.csr"), os.path.join(work, "ca.pem"), "ext_ca",
                  "DNS:unused", self_key=os.path.join(work, "ca.key"))
            # Key first: a ca.pem without its key would be taken for a finished CA.
            os.replace(os.path.join(work, "ca.key"), key)
            os.replace(os.path.join(work, "ca.pem"), pem)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return pem


def _is_ip(name):
    parts = name.split(".")
    return len(parts) == 4 and all(p.isdigit() and int(p) < 256 for p in parts)


def issue_server(cadir, outdir, hosts):
    """Issues outdir/server.pem and server.key from the CA in cadir for the host names in hosts."""
    cadir = os.path.abspath(cadir)
    outdir = os.path.abspath(outdir)
    san = ",".join(("IP:" if _is_ip(h) else "DNS:") + h for h in hosts)
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="cert-", dir=outdir)
    try:
        key = os.path.join(work, "server.key")
        csr = os.path.join(work, "server.csr")
        _request(work, key, csr, hosts[0])
        _sign(work, csr, os.path.join(work, "server.pem"), "ext_server", san,
              ca_pem=os.path.join(cadir, "ca.pem"), ca_key=os.path.join(cadir, "ca.key"))
        os.replace(key, os.path.join(outdir, "server.key"))
        os.replace(os.path.join(work, "server.pem"), os.path.join(outdir, "server.pem"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return os.path.join(outdir, "server.pem"), os.path.join(outdir, "server.key")
