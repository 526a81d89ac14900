"""What the Python benchmarks share: a kestrumsvr of their own on loopback,
accounts made with -setusers, requests on a connection of their own or on
one kept alive, and the figures printed in one column."""
import http.client
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def find_server(name):
    """The kestrumsvr of argv[1], else of build or build-lead; exits when none."""
    build = sys.argv[1] if len(sys.argv) > 1 else next(
        (b for b in (os.path.join(here, "build"), os.path.join(here, "build-lead"))
         if os.access(os.path.join(b, "bin", "kestrumsvr"), os.X_OK)), "")
    svr = os.path.join(build, "bin", "kestrumsvr")
    if not os.access(svr, os.X_OK):
        sys.exit("%s: no kestrumsvr in '%s'" % (name, build))
    return svr


def cpus_of(name):
    """The CPU numbers of a list variable such as BENCH_SERVER_CPUS ("2,3" or "2-3"), else []."""
    out = []
    for part in os.environ.get(name, "").replace(" ", "").split(","):
        if "-" in part:
            lo, hi = part.split("-", 1)
            out += list(range(int(lo), int(hi) + 1))
        elif part:
            out.append(int(part))
    return out


def server_cpu(n=0, default=None):
    """CPU number n of BENCH_SERVER_CPUS (the last one when fewer are given), else default."""
    cpus = cpus_of("BENCH_SERVER_CPUS")
    return cpus[min(n, len(cpus) - 1)] if cpus else default


def round_cpus(k):
    """BENCH_SERVER_CPUS for round k: its first two cores change places from
    one round to the next, so that two servers measured side by side each
    run on both cores (a core's speed here drifts by up to half within
    minutes, and a server kept on one measured its core as much as itself)."""
    cpus = cpus_of("BENCH_SERVER_CPUS")
    if len(cpus) >= 2 and k % 2:
        cpus[0], cpus[1] = cpus[1], cpus[0]
    return cpus


def cores_of(n=0, cpus=None):
    """The cores server number n runs on: its entry of cpus (BENCH_SERVER_CPUS
    unless given; the last one when fewer) and those of BENCH_SPARE_CPUS; []
    when nothing is pinned."""
    cpus = cpus_of("BENCH_SERVER_CPUS") if cpus is None else cpus
    if not cpus:
        return []
    own = cpus[min(n, len(cpus) - 1)]
    return [own] + [c for c in cpus_of("BENCH_SPARE_CPUS") if c != own]


def cores_label(cores):
    """"CPU 12" or "CPUs 12+13" (its own core first, the spare ones after it), "any CPU" unpinned."""
    if not cores:
        return "any CPU"
    return ("CPU %d" % cores[0]) if len(cores) == 1 else "CPUs " + "+".join(str(c) for c in cores)


def pinned(argv, n=0, cpus=None):
    """argv run on server CPU number n of BENCH_SERVER_CPUS (or of cpus, a
    round's order of them; the last one when fewer are given), alone, and on
    the cores of BENCH_SPARE_CPUS beside it (for a server's helper threads);
    argv as it is without the variable."""
    mine = cores_of(n, cpus)
    if not mine:
        return argv
    return ["taskset", "-c", ",".join(str(c) for c in mine)] + argv


def place(pid, cores):
    """Every thread of a running process onto cores (none: left as it is)."""
    if not cores:
        return
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            os.sched_setaffinity(int(t), set(cores))
        except (ProcessLookupError, FileNotFoundError):
            pass  # a thread that ended meanwhile


def spread(values, fmt="%.0f"):
    """The median and range of a round's figures: "5,796 [5,100-6,002]"."""
    if not values:
        return "-"
    v = sorted(values)
    mid = v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2
    f = (lambda x: "{:,}".format(int(round(x)))) if fmt == "%.0f" else (lambda x: fmt % x)
    return "%s [%s-%s]" % (f(mid), f(v[0]), f(v[-1])) if len(v) > 1 else f(mid)


def pin_load():
    """The bench's own threads and the programs it starts (clients) go to BENCH_LOAD_CPUS."""
    cpus = cpus_of("BENCH_LOAD_CPUS")
    if cpus:
        os.sched_setaffinity(0, cpus)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Server:
    def __init__(self, svr, work, name, hid=1, extra="", cpu=0, wrap=()):
        """cpu: the BENCH_SERVER_CPUS entry it runs on (of `cpus`, a round's
        order of them, when set); wrap: a command it is started under (such
        as ["eatmydata"])."""
        self.svr, self.name, self.cpu, self.wrap = svr, name, cpu, list(wrap)
        self.cpus = None
        self.root = os.path.join(work, name)
        self.data = os.path.join(self.root, "data")
        self.hid, self.port, self.proc = hid, free_port(), None
        os.makedirs(os.path.join(self.data, "work"), mode=0o700)
        for tpl in ("tpl", "tplhx"):
            shutil.copytree(os.path.join(here, tpl), os.path.join(self.data, tpl))
        open(os.path.join(self.data, "user_fields.dat"), "w").close()
        self.ini = os.path.join(self.root, "kestrumsvr.ini")
        with open(self.ini, "w") as f:
            # Loopback only, whatever the machine's other addresses.
            bind = "" if "bind_address " in extra else "bind_address 127.0.0.1\n"
            # A setting given twice keeps its first value: extra's own cap goes alone.
            chans = "" if re.search(r"^max_chans ", extra, re.M) else "max_chans 100000\n"
            f.write("path %s\ndomain localhost\nhid %d\nport %d\nssl_port %d\n"
                    "extra_ports\nextra_ssl_ports\n%s%s%s"
                    % (self.data, hid, self.port, free_port(), chans, bind, extra))

    def start(self):
        self.out = open(os.path.join(self.root, "svr.out"), "w")
        # cpus: a round's order of the cores (bench/forum makes a Server without __init__).
        argv = pinned(self.wrap + [self.svr, "-ini", self.ini, "-nodetach"], self.cpu, getattr(self, "cpus", None))
        self.proc = subprocess.Popen(argv, stdout=self.out,
                                     stderr=subprocess.STDOUT)
        pid = os.path.join(self.data, "work", "kestrum.pid")
        for _ in range(200):
            if os.path.exists(pid):
                return
            time.sleep(0.1)
        sys.exit("%s: kestrumsvr (host %d) did not start" % (self.name, self.hid))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            open(os.path.join(self.data, "kestrum.exit"), "w").close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def rss_kb(self):
        # Closed connections keep their buffers until the next sweep, a second later.
        time.sleep(2.5)
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def make_users(self, work, users, batch, prefix="u"):
        """Accounts u1 .. uN (password pwN) in batches: each costs a password
        hash, and the command link gives up on a command that runs for long.
        Returns the seconds it took."""
        t0 = time.monotonic()
        path = os.path.join(work, "users.txt")
        for start in range(1, users + 1, batch):
            with open(path, "w") as f:
                for i in range(start, min(users, start + batch - 1) + 1):
                    f.write('%s%d pass=pw%d display="User %d"\n' % (prefix, i, i, i))
            for attempt in range(5):
                r = subprocess.run([self.svr, "-ini", self.ini, "-setusers", path], capture_output=True, text=True)
                # A server busy hashing the batch before may not take the
                # command in time: the batch again (it adds or updates).
                if "not responding" not in r.stdout or attempt == 4:
                    break
                time.sleep(5)
            if r.returncode != 0 or ("Added" not in r.stdout and "Updated" not in r.stdout):
                sys.exit("%s: -setusers failed: %s%s" % (self.name, r.stdout, r.stderr))
        return time.monotonic() - t0

    def login(self, user, password):
        """The desktop client's login; its token, or None and the reply."""
        reply = post(self.port, {"v1": "2.5a", "r_login": "1", "user": user, "pass": password})
        at = reply.find("user_data %d:" % self.hid)
        if at < 0:
            return None, reply
        return reply[at:].split("\r\n", 1)[0].split(":")[4], reply


def cpu_seconds(pid, tid=None):
    """User and system CPU time a process (or one of its threads) has used so far."""
    with open("/proc/%d/task/%d/stat" % (pid, tid) if tid else "/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def switches(pid):
    """The context switches, voluntary and not, of every thread of a process so far."""
    total = 0
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, t)) as f:
                total += sum(int(l.split()[1]) for l in f if "ctxt_switches:" in l)
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def post(port, form, extra=""):
    """One request on its own connection; the whole reply, headers included."""
    body = urllib.parse.urlencode(form) if isinstance(form, dict) else form
    req = ("POST /kestrum HTTP/1.0\r\nHost: localhost\r\nPragma: no-cache\r\n%s"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
           % (extra, len(body), body))
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(req.encode())
        parts = []
        while True:
            got = s.recv(65536)
            if not got:
                break
            parts.append(got)
    return b"".join(parts).decode("utf-8", "replace")


class KeepAlive:
    """Requests on one connection kept alive; opened again when the server
    closed it (counted in reconnects)."""

    def __init__(self, port):
        self.port, self.conn, self.reconnects = port, None, 0

    def post(self, form):
        body = urllib.parse.urlencode(form) if isinstance(form, dict) else form
        headers = {"Content-Type": "application/x-www-form-urlencoded", "Pragma": "no-cache",
                   "Connection": "keep-alive"}
        for attempt in (0, 1):
            if self.conn is None:
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
            try:
                self.conn.request("POST", "/kestrum", body, headers)
                r = self.conn.getresponse()
                text = r.read().decode("utf-8", "replace")
                if r.will_close:
                    self.close()
                    self.reconnects += 1
                return text
            except (http.client.HTTPException, OSError):
                # Closed by the server between two requests: once more on a new one.
                self.close()
                self.reconnects += 1
                if attempt:
                    raise
        return ""

    def close(self):
        if self.conn:
            self.conn.close()
            self.conn = None


class RawKeepAlive:
    """One form posted again and again on a connection kept alive, its
    request built once and its answer read by its length: what the client
    itself costs per request is a few system calls, so that the time is the
    server's and the loopback's, as an in-process query's is its own."""

    def __init__(self, port, form):
        body = urllib.parse.urlencode(form).encode()
        self.request = (b"POST /kestrum HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                        b"Content-Type: application/x-www-form-urlencoded\r\nPragma: no-cache\r\n"
                        b"Connection: keep-alive\r\nContent-Length: %d\r\n\r\n" % (port, len(body))) + body
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def post(self):
        """The answer's body, as bytes; raises when the server closes or
        answers without a length."""
        self.sock.sendall(self.request)
        got = b""
        while b"\r\n\r\n" not in got:
            part = self.sock.recv(65536)
            if not part:
                raise OSError("connection closed in the answer's head")
            got += part
        head, _, body = got.partition(b"\r\n\r\n")
        m = re.search(rb"(?im)^content-length:\s*(\d+)", head)
        if not m or re.search(rb"(?im)^connection:\s*close", head):
            raise OSError("an answer the connection cannot be kept for: %r" % head[:200])
        want = int(m.group(1))
        while len(body) < want:
            part = self.sock.recv(65536)
            if not part:
                raise OSError("connection closed in the answer's body")
            body += part
        return body

    def close(self):
        self.sock.close()


def run_pass(items, fn, clients):
    """fn(item) -> (True on success, reply), from `clients` threads; (ok, failed, seconds, first failure)."""
    lock = threading.Lock()
    state = {"next": 0, "ok": 0, "bad": 0, "first": None}

    def worker():
        while True:
            with lock:
                i = state["next"]
                state["next"] += 1
            if i >= len(items):
                return
            try:
                good, reply = fn(items[i])
            except OSError as e:
                good, reply = False, "error %s" % e
            with lock:
                if good:
                    state["ok"] += 1
                else:
                    state["bad"] += 1
                    state["first"] = state["first"] or reply[-300:]

    t0 = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return state["ok"], state["bad"], time.monotonic() - t0, state["first"]


def show(label, value):
    print("%-56s %12s" % (label, value), flush=True)


def report(label, result):
    ok, bad, secs, first = result
    show(label, "%.0f" % (ok / secs) if secs > 0 else 0)
    show("  done / refused / seconds", "%d / %d / %.3f" % (ok, bad, secs))
    if first:
        print("  first refusal: %s" % first.replace("\r\n", " | "), file=sys.stderr)


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))]


def records(reply, item="message2", data="data"):
    """(mid, text) of each message record in an answer or a push block."""
    out, mid = [], None
    for line in reply.replace("\r\n", "\n").split("\n"):
        if line.startswith(item + " "):
            try:
                mid = int(line[len(item) + 1:].split(":", 1)[0])
            except ValueError:
                mid = None
        elif line.startswith(data + " ") and mid is not None:
            out.append((mid, line[len(data) + 1:]))
            mid = None
    return out


def pair_of(text):
    """(pair, k) of a bench text "m<pair>-<k>", else None."""
    try:
        q, k = (int(x) for x in text[1:].split("-"))
        return q, k
    except ValueError:
        return None


class Held:
    """A connection kept alive that holds a request open: replies are read
    one by one as they come (the answer, then each push)."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buf, self.closed = b"", False

    def send(self, form):
        body = "&".join("%s=%s" % kv for kv in form.items())
        self.sock.sendall(("POST /kestrum HTTP/1.1\r\nHost: localhost\r\nPragma: no-cache\r\n"
                           "Connection: keep-alive\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: %d\r\n\r\n%s" % (len(body), body)).encode())

    def reply(self, until):
        """(headers, body) of the next reply; None at `until` (monotonic) or when closed."""
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                head = self.buf[:end].decode("latin-1")
                length = 0
                for line in head.split("\r\n")[1:]:
                    name, _, value = line.partition(":")
                    if name.strip().lower() in ("content-length", "cl"):
                        length = int(value.strip() or 0)
                if len(self.buf) >= end + 4 + length:
                    body = self.buf[end + 4:end + 4 + length].decode("utf-8", "replace")
                    self.buf = self.buf[end + 4 + length:]
                    return head, body
            left = until - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(min(left, 1.0))
            try:
                got = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not got:
                self.closed = True
                return None
            self.buf += got

    def close(self):
        self.sock.close()
