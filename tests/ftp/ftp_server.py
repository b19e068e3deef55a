#!/usr/bin/python3
"""A real FTP server (Debian's pyftpdlib) for the FTP tests and benchmark.

Serves ROOT to the user root/QuillomarBeck (and anonymous, read-only). Options make it
misbehave the way a reader's server might: --refuse NAME answers RETR of that name with
550, --cut NAME sends the first half of that file, closes the data connection and a moment
later answers 426, --throttle BYTES limits the sending speed. Prints "ready PORT" once it
listens.
"""
import argparse
import io
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FileProducer, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--root", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--cut", action="append", default=[])
    parser.add_argument("--throttle", type=int, default=0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user("root", "QuillomarBeck", args.root, perm="elr")
    authorizer.add_anonymous(args.root, perm="elr")

    refused = set(args.refuse)
    cut = set(args.cut)

    class Handler(FTPHandler):
        cutting = False

        def ftp_RETR(self, file):
            name = os.path.basename(file)
            if name in refused:
                self.respond("550 Refused by the test.")
                return
            if name in cut:
                with open(file, "rb") as whole:
                    data = whole.read()
                half = io.BytesIO(data[:len(data) // 2])
                half.name = file
                self.cutting = True
                self.push_dtp_data(FileProducer(half, self._current_type), isproducer=True, file=half, cmd="RETR")
                return file
            return FTPHandler.ftp_RETR(self, file)

        def respond(self, resp, logfun=logging.debug):
            if self.cutting and resp.startswith("226"):
                # The client sees the data connection close before the failure.
                self.cutting = False
                time.sleep(0.3)
                resp = "426 Connection closed; transfer aborted."
            FTPHandler.respond(self, resp, logfun)

    Handler.authorizer = authorizer
    if args.throttle > 0:
        class Throttled(ThrottledDTPHandler):
            write_limit = args.throttle
            read_limit = 0
        Handler.dtp_handler = Throttled

    server = FTPServer((args.host, args.port), Handler)
    print("ready", server.socket.getsockname()[1], flush=True)
    server.serve_forever(timeout=0.1)


if __name__ == "__main__":
    sys.exit(main())
