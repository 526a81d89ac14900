"""What bench/login-storm and bench/im-online share: a kestrumsvr and a
prosody started on given cores (taskset), prosody accounts written as
prosodyctl register writes them (SCRAM-SHA-1), and a plain XMPP client
stream that logs in with SASL SCRAM-SHA-1 and binds a resource."""
import base64
import hashlib
import hmac
import os
import socket
import subprocess
import sys
import time
import uuid

import kbench
import xmpp_peer

ITERATIONS = 10000  # what prosodyctl register uses


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))]


def pin(pid, cpus):
    """Every thread of a running process onto cpus."""
    subprocess.run(["taskset", "-a", "-p", "-c", cpus, str(pid)], capture_output=True)


class Server(kbench.Server):
    """A kestrumsvr started on the given cores."""

    def __init__(self, svr, work, name, cpus, extra=""):
        super().__init__(svr, work, name, extra=extra)
        self.cpus = cpus

    def start(self):
        self.out = open(os.path.join(self.root, "svr.out"), "w")
        self.proc = subprocess.Popen(["taskset", "-c", self.cpus, self.svr, "-ini", self.ini, "-nodetach"],
                                     stdout=self.out, stderr=subprocess.STDOUT)
        pid = os.path.join(self.data, "work", "kestrum.pid")
        for _ in range(600):
            if os.path.exists(pid):
                return
            time.sleep(0.1)
        sys.exit("%s: kestrumsvr did not start" % self.name)


class Prosody(xmpp_peer.Prosody):
    """A prosody started on the given cores, its accounts written directly."""

    def __init__(self, work, port, cpus):
        super().__init__(work, port)
        self.cpus = cpus

    def start(self):
        super().start()
        pin(self.proc.pid, self.cpus)  # one thread: pinned before any client comes

    def write_users(self, n):
        """Accounts uN (password pwN) as prosodyctl register writes them, in
        a fraction of its time; their salted passwords, which a client keeps."""
        return write_accounts(self.root, n)


def write_accounts(root, n, domain=xmpp_peer.DOMAIN):
    """Accounts u1..uN (password pwN) of the prosody whose folder is root,
    written as prosodyctl register writes them; their salted passwords."""
    # prosody writes a host's folder name with every character but letters and digits as %xx.
    host = "".join(c if c.isascii() and c.isalnum() else "%%%02x" % ord(c) for c in domain)
    folder = os.path.join(root, "data", host, "accounts")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    salted = {}
    for i in range(1, n + 1):
        salt = str(uuid.uuid4())
        sp = hashlib.pbkdf2_hmac("sha1", ("pw%d" % i).encode(), salt.encode(), ITERATIONS)
        client_key = hmac.new(sp, b"Client Key", hashlib.sha1).digest()
        with open(os.path.join(folder, "u%d.dat" % i), "w") as f:
            f.write('return {\n\t["server_key"] = "%s";\n\t["iteration_count"] = %d;\n\t["salt"] = "%s";\n'
                    '\t["stored_key"] = "%s";\n};\n'
                    % (hmac.new(sp, b"Server Key", hashlib.sha1).hexdigest(), ITERATIONS, salt,
                       hashlib.sha1(client_key).hexdigest()))
        salted[i] = sp
    return salted


class Xmpp:
    """A plain XMPP client stream, read up to what is awaited."""
    HEAD = ("<?xml version='1.0'?><stream:stream to='%s' xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>" % xmpp_peer.DOMAIN)

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buf = ""

    def send(self, text):
        self.sock.sendall(text.encode())

    def until(self, *marks):
        while True:
            for m in marks:
                at = self.buf.find(m)
                if at >= 0:
                    got, self.buf = self.buf[:at + len(m)], self.buf[at + len(m):]
                    return got
            data = self.sock.recv(65536)
            if not data:
                raise OSError("stream closed")
            self.buf += data.decode("utf-8", "replace")

    def login(self, user, password=None, salted=None):
        """SASL SCRAM-SHA-1 (from the password, or the salted password a client
        kept) and a bound resource; False when refused."""
        self.send(self.HEAD)
        self.until("</stream:features>")
        nonce = base64.b64encode(os.urandom(18)).decode()
        first_bare = "n=%s,r=%s" % (user, nonce)
        self.send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>%s</auth>"
                  % base64.b64encode(("n,," + first_bare).encode()).decode())
        got = self.until("</challenge>", "</failure>")
        if "<challenge" not in got:
            return False
        server_first = base64.b64decode(got[got.find(">", got.find("<challenge")) + 1:got.rfind("</challenge>")]
                                        ).decode()
        fields = dict(kv.split("=", 1) for kv in server_first.split(","))
        if salted is None:
            salted = hashlib.pbkdf2_hmac("sha1", password.encode(), base64.b64decode(fields["s"]), int(fields["i"]))
        client_key = hmac.new(salted, b"Client Key", hashlib.sha1).digest()
        final_bare = "c=biws,r=" + fields["r"]
        sig = hmac.new(hashlib.sha1(client_key).digest(), ("%s,%s,%s" % (first_bare, server_first, final_bare)
                                                            ).encode(), hashlib.sha1).digest()
        proof = base64.b64encode(bytes(a ^ b for a, b in zip(client_key, sig))).decode()
        self.send("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>%s</response>"
                  % base64.b64encode((final_bare + ",p=" + proof).encode()).decode())
        if "<success" not in self.until("</success>", "</failure>", "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"):
            return False
        self.send(self.HEAD)
        self.until("</stream:features>")
        self.send("<iq type='set' id='b1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                  "<resource>r</resource></bind></iq>")
        self.until("</iq>")
        return True

    def ping(self, n):
        """An XMPP ping (XEP-0199), waited for."""
        self.send("<iq type='get' id='p%d' to='%s'><ping xmlns='urn:xmpp:ping'/></iq>" % (n, xmpp_peer.DOMAIN))
        self.until("p%d'" % n, 'p%d"' % n)
        self.until(">")

    def close(self):
        try:
            self.send("</stream:stream>")
        except OSError:
            pass
        self.sock.close()
