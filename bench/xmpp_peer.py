"""The XMPP side of bench/im and bench/federation: Debian's prosody with a
configuration and data folder of its own under the bench's temporary folder
(client port on 127.0.0.1 only and no server-to-server, or for a federation
each server on its own loopback address with plain server-to-server streams
and dialback; no registration, accounts made by prosodyctl with that
configuration); bench/imload.py drives the same pairs through it as through
a kestrumsvr. Plain streams on loopback, as the kestrumsvr run uses plain HTTP."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

import kbench  # noqa: E402 (bench/im puts the folder on the path)

DOMAIN = "localhost"


def available():
    """Empty when prosody, prosodyctl and slixmpp are there, else what is missing."""
    missing = [p for p in ("prosody", "prosodyctl") if not shutil.which(p)]
    try:
        import slixmpp  # noqa: F401
    except ImportError:
        missing.append("slixmpp (python3-slixmpp for %s)" % sys.executable)
    return ", ".join(missing)


class Prosody:
    """archive: every message stored (mod_mam archiving all, in prosody's
    internal file storage), like a kestrumsvr store; else nothing stored.
    cpu: the BENCH_SERVER_CPUS entry it runs on (of cpus, a round's order
    of them, when given)."""

    def __init__(self, work, port, archive=False, cpu=1, domain=DOMAIN, address="127.0.0.1", s2s=False, cpus=None):
        """domain: its one virtual host; address: where it listens; s2s: it
        talks to other servers on port 5269 of address, plain, with dialback."""
        self.root = os.path.join(work, ("prosody-archive" if archive else "prosody") + ("-" + domain if s2s else ""))
        self.cpu, self.cpus, self.domain, self.address = cpu, cpus, domain, address
        self.port, self.proc = port, None
        for sub in ("data", "certs"):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
        self.cfg = os.path.join(self.root, "prosody.cfg.lua")
        if s2s:
            links = ('s2s_ports = { 5269 }\ns2s_interfaces = { "%s" }\n'
                     's2s_require_encryption = false\ns2s_secure_auth = false\n' % address)
            modules, disabled = ', "dialback"', '"offline", "c2s_limits"'
        else:
            links, modules, disabled = 's2s_ports = { }\ns2s_interfaces = { }\n', "", '"s2s", "offline", "c2s_limits"'
        # run_as_root: under root prosody would refuse to start, and prosodyctl
        # would switch to the system's prosody user, who cannot write here.
        with open(self.cfg, "w") as f:
            f.write('run_as_root = true\ndaemonize = false\n'
                    'pidfile = "%(r)s/prosody.pid"\ndata_path = "%(r)s/data"\ncertificates = "%(r)s/certs"\n'
                    'log = { { levels = { min = "warn" }, to = "file", filename = "%(r)s/prosody.log" } }\n'
                    'interfaces = { "%(a)s" }\nlocal_interfaces = { "%(a)s" }\n'
                    'c2s_ports = { %(p)d }\nc2s_interfaces = { "%(a)s" }\n'
                    '%(links)s'
                    'modules_enabled = { "roster", "saslauth", "disco", "ping"%(mam)s%(modules)s }\n'
                    '%(policy)s'
                    'modules_disabled = { %(disabled)s }\n'
                    'authentication = "internal_hashed"\nstorage = "internal"\n'
                    'c2s_require_encryption = false\nallow_registration = false\n'
                    'network_settings = { nagle = false }\n'
                    'VirtualHost "%(d)s"\n' % {"r": self.root, "p": port, "d": domain, "a": address,
                                                "links": links, "modules": modules, "disabled": disabled,
                                                "mam": ', "mam"' if archive else "",
                                                "policy": 'default_archive_policy = true\n'
                                                          'archive_expires_after = "never"\n' if archive else ""})

    def ctl(self, *args):
        return subprocess.run(["prosodyctl", "--config", self.cfg] + list(args), capture_output=True,
                              text=True, timeout=30)

    def make_users(self, users, prefix="u"):
        """Accounts uN (password pwN); the seconds it took."""
        t0 = time.monotonic()
        for i in range(1, users + 1):
            r = self.ctl("register", "%s%d" % (prefix, i), self.domain, "pw%d" % i)
            if r.returncode != 0:
                sys.exit("bench/im: prosodyctl register failed: %s%s" % (r.stdout[-300:], r.stderr[-300:]))
        return time.monotonic() - t0

    def start(self):
        self.out = open(os.path.join(self.root, "prosody.out"), "w")
        self.proc = subprocess.Popen(kbench.pinned(["prosody", "--config", self.cfg, "-F"], self.cpu, self.cpus), stdout=self.out,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        for _ in range(100):
            if self.proc.poll() is not None:
                break
            try:
                socket.create_connection((self.address, self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        self.stop()
        sys.exit("bench/im: prosody did not start (see %s)" % os.path.join(self.root, "prosody.log"))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0
