"""The load of bench/im: pairs of users, in each the sender sending its
messages one at a time (the next after the answer to the one before) and
the receiver taking them as they come, driven by a few processes with one
event loop each (BENCH_PROCS, default two per core of BENCH_LOAD_CPUS, at
least 2) instead of a thread per connection, so that a thousand pairs cost
the clients a small share of what they cost the server.

Two kinds of server:
- kestrumsvr: the receiver holds a cmd_updates request on a connection of
  its own and each message comes pushed on it (a "TYPE msg2" block); the
  sender posts u_send_message on a connection kept alive and waits for its
  answer ("Sent to"). Each process logs its users in first, a few at a time
  (a login costs a password hash).
- XMPP (prosody): plain client streams, SASL SCRAM-SHA-1 from the salted
  password a client keeps and a bound resource, logins paced a few at a
  time per process; the sender sends its message and an XMPP ping behind
  it in one write, and sends the next once the ping is answered (the server
  has taken the message); the message arrives as a stanza on the
  receiver's stream.

Both also run between two servers (bench/federation): the sender of pair p
is u<p> on one server, its receiver u<p> (or another prefix) on the other,
and the senders send for a given time instead of a given count.

run() starts the processes, waits until every pair is set up, measures from
one start signal to the last arrival and gathers the figures. Loopback only.
"""
import asyncio
import base64
import hashlib
import hmac
import multiprocessing
import os
import re
import sys
import time
import urllib.parse

DOMAIN = "localhost"
LOGINS_AT_ONCE = 8  # per process
last_load_cpu = 0.0  # the load processes' CPU seconds in the last run


class Conn(asyncio.Protocol):
    """A connection whose input is read from a buffer up to what is awaited."""

    def __init__(self):
        self.buf = bytearray()
        self.transport = None
        self.waiter = None
        self.closed = False

    def connection_made(self, transport):
        self.transport = transport

    def data_received(self, data):
        self.buf += data
        if self.waiter and not self.waiter.done():
            self.waiter.set_result(None)

    def connection_lost(self, exc):
        self.closed = True
        if self.waiter and not self.waiter.done():
            self.waiter.set_result(None)

    def write(self, data):
        self.transport.write(data)

    async def more(self):
        if self.closed:
            raise OSError("connection closed")
        self.waiter = asyncio.get_running_loop().create_future()
        await self.waiter
        self.waiter = None

    async def until(self, *marks):
        """What the buffer holds up to and with the first of marks."""
        while True:
            best = None
            for m in marks:
                at = self.buf.find(m)
                if at >= 0 and (best is None or at < best[0]):
                    best = (at, m)
            if best:
                end = best[0] + len(best[1])
                got = bytes(self.buf[:end])
                del self.buf[:end]
                return got
            await self.more()

    async def reply(self):
        """(head, body) of the next HTTP answer, read by its length."""
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                head = bytes(self.buf[:end])
                m = re.search(rb"(?im)^(?:content-length|cl):\s*(\d+)", head)
                length = int(m.group(1)) if m else 0
                if len(self.buf) >= end + 4 + length:
                    body = bytes(self.buf[end + 4:end + 4 + length])
                    del self.buf[:end + 4 + length]
                    return head.decode("latin-1"), body.decode("utf-8", "replace")
            await self.more()

    def close(self):
        if self.transport:
            self.transport.close()


async def connect(port, address="127.0.0.1"):
    loop = asyncio.get_running_loop()
    for attempt in range(5):
        try:
            _, c = await loop.create_connection(Conn, address, port)
            return c
        except OSError:
            # A listen queue full while thousands connect at once: again shortly.
            if attempt == 4:
                raise
            await asyncio.sleep(0.2 * (attempt + 1))


def http_request(form, close=False):
    body = urllib.parse.urlencode(form).encode()
    return (b"POST /kestrum HTTP/1.1\r\nHost: localhost\r\nPragma: no-cache\r\n"
            b"Connection: %s\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            b"Content-Length: %d\r\n\r\n" % (b"close" if close else b"keep-alive", len(body))) + body


def records(body):
    """(mid, text) of each message record of a push block."""
    out, mid = [], None
    for line in body.replace("\r\n", "\n").split("\n"):
        if line.startswith("MSG2 "):
            try:
                mid = int(line[5:].split(":", 1)[0])
            except ValueError:
                mid = None
        elif line.startswith("DATA ") and mid is not None:
            out.append((mid, line[5:]))
            mid = None
    return out


class Pairs:
    """The pairs of one process and what they measured."""

    def __init__(self, pairs, count, limit, secs=None):
        # secs: the senders send for that long, as many as they can (count
        # only bounds the loop); a pair's due is what it sent, once it stops.
        self.pairs, self.count, self.limit, self.secs = pairs, count, limit, secs
        self.sent_at, self.latencies, self.failures = {}, [], []
        self.sent, self.last = 0, 0.0
        self.sent_by = {p: 0 for p in pairs}
        self.refused_by = {p: 0 for p in pairs}
        self.due = {p: count for p in pairs}
        self.have = {p: 0 for p in pairs}
        self.done = None  # the future set once every due message is in
        self.sent_to = []  # (receiver, text) answered as sent, kept when asked for

    def arrived(self, p, text, now):
        start = self.sent_at.pop(text, None)
        if start is None:
            return
        self.latencies.append(now - start)
        self.last = now
        self.have[p] += 1
        self.check()

    def refused(self, p, text, why):
        self.sent_at.pop(text, None)
        self.failures.append(why[-300:])
        self.due[p] -= 1
        self.refused_by[p] += 1
        self.check()

    def sending(self, p, text):
        self.sent_at[text] = time.monotonic()
        self.sent += 1
        self.sent_by[p] += 1

    def stopped(self, p, k):
        """Sender p sends no more, k of its count sent (a connection lost, the time up)."""
        if self.secs is not None:
            self.due[p] = self.sent_by[p] - self.refused_by[p]
        else:
            self.due[p] -= self.count - k - 1
        self.check()

    def deadline(self, t_go):
        return t_go + (self.secs if self.secs is not None else self.limit)

    def check(self):
        if self.done and not self.done.done() and all(self.have[p] >= self.due[p] for p in self.pairs):
            self.done.set_result(True)


def gone(state, p):
    """The receiver's connection closed (the server stopped): nothing more comes to it."""
    state.failures.append("the connection of receiver %d closed" % (2 * p))
    state.due[p] = state.have[p]
    state.check()


# ---- kestrumsvr ----

async def k_login(port, hid, user, password):
    c = await connect(port)
    try:
        c.write(http_request({"v1": "2.5a", "r_login": "1", "user": user, "pass": password}, close=True))
        _, body = await asyncio.wait_for(c.reply(), 120)
    finally:
        c.close()
    at = body.find("user_data %d:" % hid)
    if at < 0:
        raise RuntimeError("login of %s failed: %s" % (user, body[-200:].replace("\r\n", " | ")))
    fields = body[at:].split("\r\n", 1)[0].split(":")
    return fields[4], int(fields[1])


def k_users(cfg, p):
    """(user, password, port, hid) of pair p's sender and of its receiver."""
    port, hid = cfg["port"], cfg.get("hid", 1)
    prefixes = cfg.get("users")
    if not prefixes:
        return ("u%d" % (2 * p - 1), "pw%d" % (2 * p - 1), port, hid), ("u%d" % (2 * p), "pw%d" % (2 * p), port, hid)
    return (("%s%d" % (prefixes[0], p), "pw%d" % p, port, hid),
            ("%s%d" % (prefixes[1], p), "pw%d" % p, cfg.get("hold_port", port), cfg.get("hold_hid", hid)))


async def k_setup(cfg, pairs):
    """Logins keyed 2p-1 (sender) and 2p (receiver): (token, user id)."""
    gate = asyncio.Semaphore(LOGINS_AT_ONCE)

    async def login(i):
        user, password, port, hid = k_users(cfg, (i + 1) // 2)[(i + 1) % 2]
        async with gate:
            return i, await k_login(port, hid, user, password)

    tokens = dict(await asyncio.gather(*(login(i) for p in pairs for i in (2 * p - 1, 2 * p))))
    held, senders = {}, {}
    for p in pairs:
        h = await connect(k_users(cfg, p)[1][2])
        h.write(http_request({"v1": "2.5a", "tok": tokens[2 * p][0], "cmd": "cmd_updates"}))
        _, body = await asyncio.wait_for(h.reply(), 60)
        if not body.startswith("result success"):
            raise RuntimeError("cmd_updates of u%d refused: %s" % (2 * p, body[:200]))
        held[p] = h
        senders[p] = await connect(k_users(cfg, p)[0][2])
    return tokens, held, senders


async def k_run(cfg, state, setup, t_go):
    tokens, held, senders = setup
    deadline = state.deadline(t_go)
    keep, tag = cfg.get("keep_sent", False), cfg.get("tag", "m")

    def to(p):
        """The form's recipient: by name on one server, by host and user id across two."""
        if not cfg.get("users"):
            return {"extra_display": "u%d" % (2 * p)}
        return {"hid": str(k_users(cfg, p)[1][3]), "uid": str(tokens[2 * p][1]), "to_display": "User %d" % p}

    async def listen(p):
        h = held[p]
        while state.have[p] < state.due[p]:
            try:
                _, body = await h.reply()
            except OSError:
                gone(state, p)
                return
            now = time.monotonic()
            for _mid, text in records(body):
                state.arrived(p, text, now)

    async def send(p):
        c = senders[p]
        form = dict({"v1": "2.5a", "tok": tokens[2 * p - 1][0], "cmd": "u_send_message"}, **to(p))
        for k in range(state.count):
            if time.monotonic() > deadline:
                break
            text = "%s%d-%d" % (tag, p, k)
            state.sending(p, text)
            try:
                c.write(http_request(dict(form, message=text)))
                _, body = await c.reply()
            except OSError as e:
                state.refused(p, text, "send: %s" % e)
                state.stopped(p, k)
                return
            if "Sent to" not in body:
                state.refused(p, text, body)
            elif keep:
                state.sent_to.append((2 * p, text))
        if state.secs is not None:
            state.stopped(p, state.count)

    return [listen(p) for p in state.pairs], [send(p) for p in state.pairs]


# ---- XMPP ----

def stream(domain):
    return ("<?xml version='1.0'?><stream:stream to='%s' xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>" % domain).encode()


async def x_login(port, user, salted, domain=DOMAIN, address="127.0.0.1"):
    c = await connect(port, address)
    c.write(stream(domain))
    await c.until(b"</stream:features>")
    nonce = base64.b64encode(os.urandom(18)).decode()
    first_bare = "n=%s,r=%s" % (user, nonce)
    c.write(b"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>%s</auth>"
            % base64.b64encode(("n,," + first_bare).encode()))
    got = (await c.until(b"</challenge>", b"</failure>")).decode()
    if "<challenge" not in got:
        raise RuntimeError("%s: SASL refused" % user)
    server_first = base64.b64decode(got[got.find(">", got.find("<challenge")) + 1:got.rfind("</challenge>")]).decode()
    fields = dict(kv.split("=", 1) for kv in server_first.split(","))
    client_key = hmac.new(salted, b"Client Key", hashlib.sha1).digest()
    final_bare = "c=biws,r=" + fields["r"]
    sig = hmac.new(hashlib.sha1(client_key).digest(), ("%s,%s,%s" % (first_bare, server_first, final_bare)).encode(),
                   hashlib.sha1).digest()
    proof = base64.b64encode(bytes(a ^ b for a, b in zip(client_key, sig))).decode()
    c.write(b"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>%s</response>"
            % base64.b64encode((final_bare + ",p=" + proof).encode()))
    if b"<success" not in await c.until(b"</success>", b"</failure>", b"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"):
        raise RuntimeError("%s: authentication failed" % user)
    c.write(stream(domain))
    await c.until(b"</stream:features>")
    c.write(b"<iq type='set' id='b1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
            b"<resource>r</resource></bind></iq>")
    await c.until(b"</iq>")
    return c


def x_ends(cfg, p):
    """(user number, its server's cfg) of pair p's sender and of its receiver:
    u<2p-1> and u<2p> on one server, or u<p> on each of cfg and cfg["peer"]."""
    if not cfg.get("peer"):
        return (2 * p - 1, cfg), (2 * p, cfg)
    return (p, cfg), (p, cfg["peer"])


async def x_setup(cfg, pairs):
    gate = asyncio.Semaphore(LOGINS_AT_ONCE)

    async def login(i):
        n, end = x_ends(cfg, (i + 1) // 2)[(i + 1) % 2]
        async with gate:
            return i, await asyncio.wait_for(x_login(end["port"], "u%d" % n, end["salted"][n],
                                                     end.get("domain", DOMAIN), end.get("address", "127.0.0.1")), 120)

    return dict(await asyncio.gather(*(login(i) for p in pairs for i in (2 * p - 1, 2 * p))))


BODY = re.compile(rb"<body>([^<]*)</body>")


async def x_run(cfg, state, conns, t_go):
    deadline = state.deadline(t_go)

    async def listen(p):
        c = conns[2 * p]
        while state.have[p] < state.due[p]:
            if not BODY.search(c.buf):
                try:
                    await c.more()
                except OSError:
                    gone(state, p)
                    return
            now = time.monotonic()
            end = 0
            for m in BODY.finditer(c.buf):
                state.arrived(p, m.group(1).decode(), now)
                end = m.end()
            del c.buf[:end]

    async def send(p):
        c = conns[2 * p - 1]
        (_, mine), (n, theirs) = x_ends(cfg, p)
        to, home = "u%d@%s/r" % (n, theirs.get("domain", DOMAIN)), mine.get("domain", DOMAIN)
        for k in range(state.count):
            if time.monotonic() > deadline:
                break
            text = "m%d-%d" % (p, k)
            state.sending(p, text)
            c.write(("<message to='%s' type='chat'><body>%s</body></message>"
                     "<iq type='get' id='p%d' to='%s'><ping xmlns='urn:xmpp:ping'/></iq>"
                     % (to, text, k, home)).encode())
            try:
                got = await c.until(b"id='p%d'" % k, b'id="p%d"' % k)
                got += await c.until(b">")
            except OSError as e:
                state.refused(p, text, "ping: %s" % e)
                state.stopped(p, k)
                return
            tag = got[got.rfind(b"<iq"):]
            if b"type='error'" in tag or b'type="error"' in tag:
                state.refused(p, text, got.decode("utf-8", "replace"))
        if state.secs is not None:
            state.stopped(p, state.count)

    return [listen(p) for p in state.pairs], [send(p) for p in state.pairs]


# ---- processes ----

def child(kind, cfg, pairs, count, limit, pipe):
    secs = cfg.get("secs")
    wait = limit + (secs or 0)  # the messages still on their way get limit after the time

    async def main():
        loop = asyncio.get_running_loop()
        state = Pairs(pairs, count if secs is None else 10 ** 9, limit, secs)
        try:
            setup = await (k_setup(cfg, pairs) if kind == "kestrum" else x_setup(cfg, pairs))
        except Exception as e:  # reported to the parent, which stops the run
            pipe.send(("failed", "%s" % e))
            return
        pipe.send(("ready",))
        await loop.run_in_executor(None, pipe.recv)  # the start signal
        t_go, cpu_go = time.monotonic(), time.process_time()
        state.done = loop.create_future()
        state.check()
        listens, sends = await (k_run(cfg, state, setup, t_go) if kind == "kestrum" else x_run(cfg, state, setup, t_go))
        tasks = [asyncio.ensure_future(t) for t in listens + sends]
        try:
            await asyncio.wait_for(asyncio.shield(state.done), wait)
        except asyncio.TimeoutError:
            due = sum(state.due.values()) if secs is None else state.sent - sum(state.refused_by.values())
            state.failures.append("%d of %d messages arrived within %d s" % (len(state.latencies), due, wait))
        # A push may come before its sender's answer: the answers are read too.
        await asyncio.wait(tasks[len(listens):], timeout=10)
        for t in tasks:
            t.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        pipe.send(("result", state.latencies, state.sent, state.failures, t_go, state.last, state.sent_to,
                   time.process_time() - cpu_go))
        conns = list(setup.values()) if kind != "kestrum" else list(setup[1].values()) + list(setup[2].values())
        for c in conns:
            c.close()

    asyncio.run(main())


def procs_of(load_cpus):
    n = int(os.environ.get("BENCH_PROCS", "0") or 0)
    return n if n > 0 else max(2, 2 * len(load_cpus))


def run(kind, cfg, pairs, count, limit, cpu, procs=2, during=None, ready=None):
    """The pairs 1..pairs through procs processes. cfg: "port" and, for
    kestrum, "hid"; for xmpp "salted" (user number to salted password);
    "keep_sent": the receiver and text of each message answered as sent
    are returned too. Across two servers: for kestrum "users" (the
    senders' and the receivers' name prefixes), "hold_port" and "hold_hid"
    (the receivers' server); for xmpp "domain", "address" and "peer" (the
    receivers' server: "port", "salted", "domain", "address"). "secs": the
    senders send for that long (count is then None) and the messages on
    their way get limit seconds more. cpu(): the server's CPU seconds so far. during(t_go):
    called on the parent's side once the messages run (a kill), else None;
    ready(): called once every pair is set up, before the start.
    Returns (latencies, sent, failures, seconds, server CPU seconds,
    answered as sent)."""
    ctx = multiprocessing.get_context("fork")
    shares = [list(range(1 + i, pairs + 1, procs)) for i in range(procs)]
    shares = [s for s in shares if s]
    kids, pipes = [], []
    for share in shares:
        ours, theirs = ctx.Pipe()
        k = ctx.Process(target=child, args=(kind, cfg, share, count, limit, theirs), daemon=True)
        k.start()
        kids.append(k)
        pipes.append(ours)
    latencies, sent, failures, sent_to = [], 0, [], []
    state = {"load_cpu": 0.0}
    try:
        for p in pipes:
            if not p.poll(600):
                return [], 0, ["sessions did not start within 600 s"], 0.0, 0.0, []
            got = p.recv()
            if got[0] != "ready":
                return [], 0, ["sessions did not start: %s" % got[1]], 0.0, 0.0, []
        if ready:
            ready()
        cpu0 = cpu()
        for p in pipes:
            p.send("go")
        t0 = time.monotonic()
        if during:
            during(t0)
        ends = []
        for p in pipes:
            if not p.poll(limit + (cfg.get("secs") or 0) + 60):
                failures.append("a load process gave no result")
                continue
            _, lat, n, fails, t_go, last, answered, load_cpu = p.recv()
            state["load_cpu"] += load_cpu
            latencies += lat
            sent += n
            failures += fails
            sent_to += answered
            ends.append(last if last else time.monotonic())
        used = cpu() - cpu0
        secs = (max(ends) if ends else time.monotonic()) - t0
        global last_load_cpu
        last_load_cpu = state["load_cpu"]
        return latencies, sent, failures, secs, used, sent_to
    finally:
        for k in kids:
            k.join(10)
            if k.is_alive():
                k.kill()
                k.join()
