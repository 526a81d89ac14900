#!/usr/bin/python3
"""A scripted Jabber gateway for the tests: a slixmpp component on a prosody
of the test's own. It answers in-band registration (a form with
instructions, username, password and nick; any filled form is accepted, a
removal too) and vCard requests (FN and NICKNAME from the options), answers
presence sent to the gateway with its own presence and that of its contacts,
accepts subscriptions and echoes messages (body "echo: " and the text).

Protocol with the test: every stanza received is one line on standard
output ("MSG from to type body", "IQ type id from to ns", "PRESENCE from to
type"), "READY" once connected. Commands are lines appended to the file
given with --commands:
  send FROM TO BODY...         a chat message
  error-presence TO CODE TEXT  an error presence from the gateway itself
  presence FROM TO [SHOW]      an available presence (SHOW away, xa, ...)
  unavailable FROM TO          an unavailable presence
  quiet                        stop answering presence and echoing
  count N                      once N messages arrived: "COUNT N SECONDS" (first to last)
  reset                        the message count starts again from 0
  flood FROM TO N              N chat messages as fast as the stream takes them
"""
import argparse
import asyncio
import logging
import sys
import time

from slixmpp.componentxmpp import ComponentXMPP
from slixmpp.xmlstream import ET


def say(line):
    sys.stdout.write(line.replace("\n", " ") + "\n")
    sys.stdout.flush()


class Gateway(ComponentXMPP):
    def __init__(self, opt):
        ComponentXMPP.__init__(self, opt.domain, opt.secret, opt.host, opt.port)
        self.opt = opt
        self.quiet = False
        self.messages = 0
        self.count_at = 0
        self.first_at = self.last_at = None
        self.add_event_handler("session_start", self.started)
        self.add_event_handler("message", self.on_message)
        self.add_event_handler("presence", self.on_presence)
        self.register_handler_iq()

    def register_handler_iq(self):
        from slixmpp.xmlstream.handler import Callback
        from slixmpp.xmlstream.matcher import MatchXPath
        self.register_handler(Callback("iq", MatchXPath("{jabber:component:accept}iq"), self.on_iq))

    def started(self, _):
        say("READY")
        asyncio.ensure_future(self.read_commands())

    async def read_commands(self):
        done = 0
        while True:
            try:
                with open(self.opt.commands) as f:
                    lines = f.read().split("\n")
            except OSError:
                lines = []
            for line in lines[done:-1]:
                self.command(line)
            done = max(done, len(lines) - 1)
            await asyncio.sleep(0.05)

    def command(self, line):
        w = line.split(" ")
        if w[0] == "send" and len(w) >= 4:
            self.send_message(mto=w[2], mfrom=w[1], mbody=" ".join(w[3:]), mtype="chat")
        elif w[0] == "error-presence" and len(w) >= 4:
            p = self.make_presence(pto=w[1], pfrom=self.opt.domain, ptype="error")
            e = ET.SubElement(p.xml, "{jabber:component:accept}error", {"code": w[2]})
            e.text = " ".join(w[3:])
            p.send()
        elif w[0] == "presence" and len(w) >= 3:
            self.make_presence(pto=w[2], pfrom=w[1], pshow=w[3] if len(w) > 3 else None).send()
        elif w[0] == "unavailable" and len(w) >= 3:
            self.make_presence(pto=w[2], pfrom=w[1], ptype="unavailable").send()
        elif w[0] == "quiet":
            self.quiet = True
        elif w[0] == "count" and len(w) == 2:
            self.count_at = int(w[1])
            self.check_count()
        elif w[0] == "reset":
            self.messages, self.first_at, self.last_at, self.count_at = 0, None, None, 0
        elif w[0] == "flood" and len(w) == 4:
            for i in range(int(w[3])):
                self.send_message(mto=w[2], mfrom=w[1], mbody="m%d" % i, mtype="chat")
        say("DONE " + line)

    def check_count(self):
        if self.count_at and self.messages >= self.count_at:
            say("COUNT %d %.6f" % (self.messages, self.last_at - self.first_at))
            self.count_at = 0

    def on_message(self, msg):
        self.messages += 1
        self.last_at = time.monotonic()
        if self.first_at is None:
            self.first_at = self.last_at
        if not self.opt.bench:
            say("MSG %s %s %s %s" % (msg["from"], msg["to"], msg["type"], msg["body"]))
        self.check_count()
        if self.quiet or self.opt.bench or msg["type"] == "error" or not msg["to"].user:
            return
        self.send_message(mto=msg["from"], mfrom=msg["to"], mbody="echo: " + msg["body"], mtype="chat")

    def on_presence(self, p):
        say("PRESENCE %s %s %s" % (p["from"], p["to"], p["type"]))
        if self.quiet:
            return
        if p["type"] == "subscribe":
            self.make_presence(pto=p["from"], pfrom=p["to"], ptype="subscribed").send()
            return
        if p["to"].user:
            return
        if p["type"] == "unavailable":
            self.make_presence(pto=p["from"], pfrom=self.opt.domain, ptype="unavailable").send()
            return
        if p["type"] in ("available", ""):
            self.make_presence(pto=p["from"], pfrom=self.opt.domain).send()
            for c in self.opt.contact:
                self.make_presence(pto=p["from"], pfrom="%s@%s" % (c, self.opt.domain)).send()

    def on_iq(self, iq):
        q = iq.xml.find("{jabber:iq:register}query")
        v = iq.xml.find("{vcard-temp}vCard")
        ns = "jabber:iq:register" if q is not None else ("vcard-temp" if v is not None else "")
        say("IQ %s %s %s %s %s" % (iq["type"], iq["id"], iq["from"], iq["to"], ns))
        if iq["type"] not in ("get", "set"):
            return
        r = iq.reply(clear=True)
        if q is not None and iq["type"] == "get":
            form = ET.SubElement(r.xml, "{jabber:iq:register}query")
            ET.SubElement(form, "{jabber:iq:register}instructions").text = "Enter your number"
            for name in ("username", "password", "nick"):
                ET.SubElement(form, "{jabber:iq:register}" + name)
        elif v is not None and iq["type"] == "get":
            card = ET.SubElement(r.xml, "{vcard-temp}vCard")
            ET.SubElement(card, "{vcard-temp}FN").text = self.opt.fn
            ET.SubElement(card, "{vcard-temp}NICKNAME").text = self.opt.nick
        r.send()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--domain", required=True)
    ap.add_argument("--secret", required=True)
    ap.add_argument("--host", default="127.0.0.2")
    ap.add_argument("--port", type=int, default=5347)
    ap.add_argument("--commands", required=True)
    ap.add_argument("--fn", default="")
    ap.add_argument("--nick", default="")
    ap.add_argument("--contact", action="append", default=[])
    ap.add_argument("--bench", action="store_true", help="count messages only")
    opt = ap.parse_args()
    logging.basicConfig(level=logging.ERROR)
    gw = Gateway(opt)
    gw.connect()
    gw.process(forever=True)


if __name__ == "__main__":
    main()
