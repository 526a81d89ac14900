#!/usr/bin/python3
"""The aiosmtpd side of bench/smtp: a mail sink on 127.0.0.1 that takes every
mail and, with --store FOLDER, writes each to a file of its own there and
fsyncs it before it answers 250, as kestrumsvr stores an article before it
answers; without --store it keeps nothing. Prints "ready" once it listens;
runs until it is killed."""
import argparse
import os
import signal
import threading

from aiosmtpd.controller import Controller

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--store", help="folder: each mail written there and fsynced")
args = ap.parse_args()


class Handler:
    def __init__(self):
        self.n = 0

    async def handle_DATA(self, server, session, envelope):
        if args.store:
            self.n += 1
            fd = os.open(os.path.join(args.store, "%d.eml" % self.n), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            try:
                os.write(fd, envelope.original_content or envelope.content)
                os.fsync(fd)
            finally:
                os.close(fd)
        return "250 OK"


controller = Controller(Handler(), hostname="127.0.0.1", port=args.port)
controller.start()
print("ready", flush=True)
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stop.wait()
controller.stop()
