#!/usr/bin/python3
"""A mail relay for the tests, on aiosmtpd: takes mail on 127.0.0.1 and writes
one JSON line per DATA (envelope, text, whether TLS and AUTH were in use,
the reply given) to the dump file; with --parsed, also one JSON line per
mail as Python's email package reads it (subject, addresses and their
display names, Message-ID, the plain text body and how it was sent). Options
choose refusals, STARTTLS and AUTH.
Runs until it is killed."""
import argparse
import asyncio
import email
import email.policy
import json
import ssl
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--dump", required=True)
ap.add_argument("--data-reply", action="append", default=[],
                help="WORD=REPLY: a mail whose text holds WORD gets REPLY after DATA")
ap.add_argument("--rcpt-reply", action="append", default=[], help="ADDRESS=REPLY for RCPT TO")
ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="offer STARTTLS")
ap.add_argument("--auth", help="USER:PASS required before MAIL")
ap.add_argument("--no-ehlo", action="store_true", help="refuse EHLO with 502")
ap.add_argument("--parsed", help="FILE: each mail as the email package reads it, one JSON line")
args = ap.parse_args()


def pairs(items):
    return [tuple(i.split("=", 1)) for i in items]


def note(entry):
    with open(args.dump, "a") as f:
        f.write(json.dumps(entry) + "\n")


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        note({"event": "ehlo", "tls": session.ssl is not None})
        if args.no_ehlo:
            return ["502 EHLO not here"]
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        note({"event": "helo"})
        session.host_name = hostname
        return "250 hello"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        for addr, reply in pairs(args.rcpt_reply):
            if addr == address:
                return reply
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        text = envelope.content.decode("utf-8", "replace")
        reply = "250 OK queued"
        for word, r in pairs(args.data_reply):
            if word in text:
                reply = r
        note({"event": "data", "from": envelope.mail_from, "to": envelope.rcpt_tos, "text": text,
              "tls": session.ssl is not None, "auth": bool(session.authenticated), "reply": reply})
        if args.parsed:
            with open(args.parsed, "a") as f:
                f.write(json.dumps(parsed(envelope.original_content)) + "\n")
        return reply


def addresses(header):
    if header is None:
        return []
    return [[a.display_name, a.addr_spec] for a in header.addresses]


def parsed(raw):
    m = email.message_from_bytes(raw, policy=email.policy.default)
    body = m.get_body(preferencelist=("plain",))
    return {"subject": str(m["subject"] or ""), "from": addresses(m["from"]), "to": addresses(m["to"]),
            "message_id": str(m["message-id"] or ""),
            "body": body.get_content() if body is not None else "",
            "type": body.get_content_type() if body is not None else "",
            "charset": str(body.get_content_charset()) if body is not None else "",
            "cte": str(body["content-transfer-encoding"] or "") if body is not None else "",
            "header_bytes_8bit": any(b >= 0x80 for b in raw.split(b"\r\n\r\n", 1)[0]),
            "defects": [type(d).__name__ for d in m.defects]}


def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login.decode() if isinstance(auth_data.login, bytes) else auth_data.login
    password = auth_data.password.decode() if isinstance(auth_data.password, bytes) else auth_data.password
    ok = args.auth is not None and f"{login}:{password}" == args.auth
    note({"event": "auth", "mechanism": mechanism, "ok": ok, "tls": session.ssl is not None})
    return AuthResult(success=ok)


kw = {}
if args.tls:
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.tls[0], args.tls[1])
    kw["tls_context"] = ctx
if args.auth:
    kw.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
controller = Controller(Handler(), hostname="127.0.0.1", port=args.port, decode_data=False,
                        ready_timeout=10, **kw)
controller.start()
print("ready", flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
