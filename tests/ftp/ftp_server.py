#!/usr/bin/python3
"""A real FTP server (Debian's pyftpdlib) for the FTP tests and benchmark.

Serves ROOT to the user root/QuillomarBeck (and anonymous, read-only). Options make it
misbehave the way a reader's server might: --refuse NAME answers RETR of that name with
550, --throttle BYTES limits the sending speed. Prints "ready PORT" once it listens.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--root", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--throttle", type=int, default=0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user("root", "QuillomarBeck", args.root, perm="elr")
    authorizer.add_anonymous(args.root, perm="elr")

    refused = set(args.refuse)

    class Handler(FTPHandler):
        def ftp_RETR(self, file):
            if os.path.basename(file) in refused:
                self.respond("550 Refused by the test.")
                return
            return FTPHandler.ftp_RETR(self, file)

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
