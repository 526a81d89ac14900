"""The XMPP side of bench/im and bench/federation: Debian's prosody with a
configuration and data folder of its own under the bench's temporary folder
(client port on 127.0.0.1 only and no server-to-server, or for a federation
each server on its own loopback address with plain server-to-server streams
and dialback; no registration, accounts made by prosodyctl with that
configuration), and slixmpp clients doing the same pairs as the kestrumsvr
run. Plain streams on loopback, as the kestrumsvr run uses plain HTTP."""
import asyncio
import logging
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
    cpu: the BENCH_SERVER_CPUS entry it runs on."""

    def __init__(self, work, port, archive=False, cpu=1, domain=DOMAIN, address="127.0.0.1", s2s=False):
        """domain: its one virtual host; address: where it listens; s2s: it
        talks to other servers on port 5269 of address, plain, with dialback."""
        self.root = os.path.join(work, ("prosody-archive" if archive else "prosody") + ("-" + domain if s2s else ""))
        self.cpu, self.domain, self.address = cpu, domain, address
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
        self.proc = subprocess.Popen(kbench.pinned(["prosody", "--config", self.cfg, "-F"], self.cpu), stdout=self.out,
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


def run_pairs(port, pairs, count, limit, cpu):
    """Pairs (u2p-1 sends to u2p) of slixmpp clients on one event loop. Each
    sender sends its messages one at a time: the next after the server
    answered a ping sent behind the previous one (the server has taken it),
    as a kestrumsvr sender waits for the answer to its send. Returns
    (latencies in seconds, sent, failures, seconds from the first send to
    the last message received or the limit, the server's CPU seconds in
    that time by `cpu()`)."""
    here = (DOMAIN, "127.0.0.1", port)
    return _on_loop(lambda slixmpp: _run(slixmpp, lambda i: here, pairs, count, None, limit, cpu))


def run_between(senders, receivers, pairs, secs, limit, cpu):
    """The same between two servers, each (domain, address, client port):
    user p of senders sends to user p of receivers, for secs seconds; the
    messages still on their way then get until limit."""
    def where(i):
        return senders if i % 2 else receivers
    return _on_loop(lambda slixmpp: _run(slixmpp, where, pairs, None, secs, limit, cpu))


def _on_loop(run):
    import slixmpp
    logging.getLogger("slixmpp").setLevel(logging.CRITICAL)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    try:
        return loop.run_until_complete(run(slixmpp))
    finally:
        # slixmpp leaves its queue readers pending: ended here, not at exit.
        pending = asyncio.all_tasks(loop)
        for t in pending:
            t.cancel()
        loop.run_until_complete(asyncio.gather(*pending, return_exceptions=True))
        loop.close()
        asyncio.set_event_loop(None)


async def _run(slixmpp, where, pairs, count, secs, limit, cpu):
    """Client 2p-1 sends to client 2p; where(i) gives client i's (domain,
    address, port) and its user u<p> there (both of pair p are u<p> on two
    servers) or u<i> (one server). count messages each, else for secs."""
    loop = asyncio.get_running_loop()
    sent_at, latencies, failures = {}, [], []
    state = {"sent": 0, "last": 0.0, "senders_done": False}
    all_in = loop.create_future()
    two = where(1) != where(2)

    def user(i):
        return (i + 1) // 2 if two else i

    def check_all_in():
        due = pairs * count if count is not None else (state["sent"] if state["senders_done"] else -1)
        if len(latencies) >= due >= 0 and not all_in.done():
            all_in.set_result(True)

    def client(i):
        domain, address, port = where(i)
        x = slixmpp.ClientXMPP("u%d@%s/bench" % (user(i), domain), "pw%d" % user(i))
        x.register_plugin("xep_0199")
        x.ready = loop.create_future()

        def started(_):
            x.send_presence()
            if not x.ready.done():
                x.ready.set_result(True)

        def failed(_):
            if not x.ready.done():
                x.ready.set_exception(RuntimeError("u%d@%s: authentication failed" % (user(i), domain)))

        def message(msg):
            now = time.monotonic()
            start = sent_at.pop(msg["body"], None)
            if start is None:
                return
            latencies.append(now - start)
            state["last"] = now
            check_all_in()

        def connected(_):
            sock = x.transport.get_extra_info("socket") if x.transport else None
            if sock is not None:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        x.add_event_handler("connected", connected)
        x.add_event_handler("session_start", started)
        x.add_event_handler("failed_auth", failed)
        if i % 2 == 0:
            x.add_event_handler("message", message)
        x.connect(address=(address, port), use_ssl=False, force_starttls=False, disable_starttls=True)
        return x

    clients = {i: client(i) for i in range(1, 2 * pairs + 1)}
    try:
        await asyncio.wait_for(asyncio.gather(*(x.ready for x in clients.values())), 60)
    except (asyncio.TimeoutError, RuntimeError) as e:
        for x in clients.values():
            x.disconnect()
        return [], 0, ["sessions did not start: %s" % (e or "time-out")], 0.0, 0.0

    cpu0, t0 = cpu(), time.monotonic()

    async def sender(p):
        x, to = clients[2 * p - 1], clients[2 * p].boundjid.full
        k = 0
        while (count is None or k < count) and (secs is None or time.monotonic() < t0 + secs):
            text = "m%d-%d" % (p, k)
            k += 1
            sent_at[text] = time.monotonic()
            x.send_message(mto=to, mbody=text, mtype="chat")
            state["sent"] += 1
            try:
                await x["xep_0199"].send_ping(slixmpp.JID(where(2 * p - 1)[0]), timeout=30)
            except Exception as e:  # an error answer or a time-out: counted, the pair goes on
                failures.append("ping after %s: %r" % (text, e))

    senders = asyncio.gather(*(sender(p) for p in range(1, pairs + 1)))
    if secs is not None:
        await senders
        state["senders_done"] = True
        check_all_in()
    try:
        await asyncio.wait_for(asyncio.shield(all_in), limit)
    except asyncio.TimeoutError:
        due = pairs * count if count is not None else state["sent"]
        failures.append("%d of %d messages arrived within %d s" % (len(latencies), due, limit))
    end = state["last"] if all_in.done() else time.monotonic()
    used = cpu() - cpu0
    try:
        await asyncio.wait_for(senders, 5)
    except asyncio.TimeoutError:
        pass
    waits = [x.disconnect(wait=1) for x in clients.values()]
    try:
        await asyncio.wait_for(asyncio.gather(*waits, return_exceptions=True), 10)
    except asyncio.TimeoutError:
        for x in clients.values():
            x.abort()
    return latencies, state["sent"], failures, end - t0, used
