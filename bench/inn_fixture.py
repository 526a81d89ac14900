"""An inn2 news server of its own in a folder: innd -d on a free loopback
port with every path under the folder, readers through nnrpd (MODE READER
first: 127.0.0.1 is innd's own peer). Groups are written into db/active
before the start. Needs root: innd runs as the news user.

    inn = Inn(folder, ["local.test"]); inn.start(); ...; inn.stop()
"""
import os
import shutil
import socket
import subprocess
import time

from kbench import free_port

ETC = "/etc/news"
BIN = "/usr/lib/news/bin"


class Inn:
    def __init__(self, folder, groups, port=None, auth=None):
        """auth: (user, password) a reader must give once, or None for none."""
        self.root = os.path.abspath(folder)
        self.port = port or free_port()
        self.proc = None
        p = lambda *a: os.path.join(self.root, *a)
        for d in ("etc", "db", "spool", "spool/articles", "spool/overview", "spool/incoming",
                  "spool/incoming/tmp", "spool/outgoing", "spool/archive", "log", "run", "http"):
            os.makedirs(p(d), exist_ok=True)
        for f in ("newsfeeds", "incoming.conf", "storage.conf", "expire.ctl", "control.ctl", "moderators",
                  "distributions", "innfeed.conf", "inn-secrets.conf", "control.ctl.local", "localgroups"):
            if os.path.exists(os.path.join(ETC, f)):
                shutil.copy(os.path.join(ETC, f), p("etc", f))
        paths = {"pathetc": p("etc"), "pathdb": p("db"), "pathspool": p("spool"),
                 "patharticles": p("spool/articles"), "pathoverview": p("spool/overview"),
                 "pathincoming": p("spool/incoming"), "pathtmp": p("spool/incoming/tmp"),
                 "pathoutgoing": p("spool/outgoing"), "patharchive": p("spool/archive"),
                 "pathlog": p("log"), "pathrun": p("run"), "pathhttp": p("http"),
                 "pathnews": "/usr/lib/news", "pathbin": BIN, "pathfilter": "/etc/news/filter",
                 "pathcontrol": BIN + "/control"}
        with open(p("etc", "inn.conf"), "w") as f:
            for k, v in paths.items():
                f.write("%s: %s\n" % (k, v))
            f.write("mta: /bin/true\nport: %d\nbindaddress: 127.0.0.1\nnnrpdpostport: %d\n"
                    "pathhost: inn.test\ndomain: test\nrunasuser: news\nrunasgroup: news\n"
                    "ovmethod: tradindexed\nhismethod: hisv6\nenableoverview: true\nstoreonxref: true\n"
                    "wireformat: true\ndocancels: \"require-auth\"\nmaxartsize: 10000000\n"
                    "localmaxartsize: 10000000\nnnrpdcheckart: true\nartcutoff: 0\nwipcheck: 5\n"
                    "wipexpire: 10\nmaxconnections: 500\nnnrpdloadlimit: 0\ndoinnwatch: false\n"
                    "nnrpdflags: \"\"\nallownewnews: true\nreaderswhenstopped: false\n" % (self.port, self.port))
        with open(p("etc", "readers.conf"), "w") as f:
            if auth:
                with open(p("etc", "passwd.nntp"), "w") as pw:
                    pw.write("%s:%s\n" % auth)
                f.write('auth "loop" {\n  hosts: "127.0.0.1, localhost, ::1"\n'
                        '  auth: "ckpasswd -f %s"\n}\n' % p("etc", "passwd.nntp"))
                f.write('access "loop" {\n  users: "*"\n  newsgroups: "*"\n  access: RPA\n}\n')
            else:
                f.write('auth "loop" {\n  hosts: "127.0.0.1, localhost, ::1"\n  default: "<loop>"\n}\n')
                f.write('access "loop" {\n  users: "<loop>"\n  newsgroups: "*"\n  access: RPA\n}\n')
        with open(p("db", "active"), "w") as f:
            for g in ["control 0000000000 0000000001 n", "control.cancel 0000000000 0000000001 n",
                      "junk 0000000000 0000000001 n"] + ["%s 0000000000 0000000001 y" % g for g in groups]:
                f.write(g + "\n")
        open(p("db", "active.times"), "w").close()
        open(p("db", "newsgroups"), "w").close()
        open(p("db", "history"), "w").close()
        self.env = dict(os.environ, INNCONF=p("etc", "inn.conf"))
        subprocess.run(["chown", "-R", "news:news", self.root], check=True)
        subprocess.run(["su", "news", "-s", "/bin/sh", "-c",
                        "INNCONF=%s %s/makedbz -i -o" % (p("etc", "inn.conf"), BIN)],
                       cwd=p("db"), check=True, capture_output=True)

    def start(self, limit=20, wrap=()):
        """wrap: the command innd is started under (taskset, eatmydata); the
        nnrpd it starts for each reader inherit it."""
        self.out = open(os.path.join(self.root, "innd.out"), "w")
        self.proc = subprocess.Popen(list(wrap) + [BIN + "/innd", "-d"], env=self.env, stdout=self.out,
                                     stderr=subprocess.STDOUT)
        end = time.monotonic() + limit
        while time.monotonic() < end:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
                    if s.recv(200).startswith(b"20"):
                        return
            except OSError:
                pass
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError("innd did not start: %s" % open(os.path.join(self.root, "innd.out")).read())

    def stop(self):
        # innd -d outlives SIGTERM for seconds: SIGKILL ends it at once.
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc = None
