#!/usr/bin/python3
"""The discovery side of the reader emulator: a scripted UDP responder.

  udp_responder.py hold
      Prints "ready" and sleeps until killed. Run as `unshare --net -- udp_responder.py hold`
      it holds a network namespace for a reader that the test then wires up.

  udp_responder.py serve --iface NAME --script FILE --record FILE
      Listens on UDP port 45455 on interface NAME (run it inside the reader's namespace),
      prints "ready" once bound, records every datagram it receives and answers find and
      configure requests as the script says.

Both die with their parent process, so a test that ends abruptly leaves nothing behind.
serve leads a process group of its own: whoever stops it kills the group, and with it what
a "run" command left running (a shell sleeping in the background, say).

Script (JSON), one entry per kind of request, "find" and "configure", both optional:
  {"find": {"skip": 0, "once": false,
            "replies": [{"text": "...", "to": "unicast", "repeat": 1}, ...]}}
  skip     the first N requests of that kind are recorded but not answered
  once     only the first request after the skipped ones is answered
  replies  sent in order for each answered request; the datagram is one of
             "text": a string (UTF-8), "hex": bytes in hexadecimal, "random": N random bytes
           "to": "unicast" (back to the sender's address and the LocalPort of the request,
           or its source port when the request names none), "broadcast" (255.255.255.255 at
           that port) or an IPv4 address (at that port);
           "from": an own IPv4 address to send from (default: the interface's choice);
           "repeat": how many times the datagram is sent;
           "delay": milliseconds to wait before sending it.
  run      a command (a list: program and arguments) run in the reader's namespace right
           after the replies of each answered request (also when there are none), e.g.
           ["ip", "addr", "del", ...] to drop an address the moment the acknowledgement
           has gone out
A request is a find request when it contains "DiscoveryDeviceRequest", a configure request
when it contains "ConfigureDeviceRequest"; other datagrams are only recorded.

Record: one JSON object a line: {"t": monotonic seconds, "from": [address, port],
"kind": "find" | "configure" | "other", "hex": the datagram's bytes}.
"""

import argparse
import ctypes
import json
import os
import re
import signal
import socket
import subprocess
import sys
import time

DEVICE_PORT = 45455
PR_SET_PDEATHSIG = 1


def die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() == 1:
        sys.exit(1)


def hold():
    print("ready", flush=True)
    while True:
        signal.pause()


def reply_bytes(reply):
    if "text" in reply:
        return reply["text"].encode("utf-8")
    if "hex" in reply:
        return bytes.fromhex(reply["hex"])
    if "random" in reply:
        return os.urandom(int(reply["random"]))
    return b""


def reply_port(request, sender):
    match = re.search(rb"LocalPort=(\d{1,5});", request)
    if match and 0 < int(match.group(1)) < 65536:
        return int(match.group(1))
    return sender[1]


class Responder:
    def __init__(self, iface, script, record):
        self.iface = iface
        self.script = script
        self.record = record
        self.seen = {"find": 0, "configure": 0, "other": 0}
        self.senders = {}
        self.sock = self.open_socket("", DEVICE_PORT)

    def open_socket(self, address, port):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        # Bound to the interface, broadcasts leave through it without any route.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, self.iface.encode())
        sock.bind((address, port))
        return sock

    def sender(self, address):
        if not address:
            return self.sock
        if address not in self.senders:
            self.senders[address] = self.open_socket(address, 0)
        return self.senders[address]

    def handle(self, data, source):
        if b"DiscoveryDeviceRequest" in data:
            kind = "find"
        elif b"ConfigureDeviceRequest" in data:
            kind = "configure"
        else:
            kind = "other"
        self.record.write(json.dumps({"t": time.monotonic(), "from": list(source),
                                      "kind": kind, "hex": data.hex()}) + "\n")
        self.record.flush()
        self.seen[kind] += 1
        rules = self.script.get(kind)
        if not rules:
            return
        index = self.seen[kind] - 1 - int(rules.get("skip", 0))
        if index < 0 or (rules.get("once") and index > 0):
            return
        port = reply_port(data, source)
        for reply in rules.get("replies", []):
            to = reply.get("to", "unicast")
            if to == "unicast":
                target = (source[0], port)
            elif to == "broadcast":
                target = ("255.255.255.255", port)
            else:
                target = (to, port)
            payload = reply_bytes(reply)
            if reply.get("delay"):
                time.sleep(float(reply["delay"]) / 1000.0)
            for _ in range(int(reply.get("repeat", 1))):
                self.sender(reply.get("from")).sendto(payload, target)
        if rules.get("run"):
            subprocess.run([str(part) for part in rules["run"]], check=False)

    def run(self):
        print("ready", flush=True)
        while True:
            data, source = self.sock.recvfrom(65535)
            self.handle(data, source)


def main():
    die_with_parent()
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["hold", "serve"])
    parser.add_argument("--iface")
    parser.add_argument("--script")
    parser.add_argument("--record")
    args = parser.parse_args()
    if args.mode == "hold":
        hold()
        return
    os.setpgid(0, 0)
    with open(args.script, encoding="utf-8") as handle:
        script = json.load(handle)
    with open(args.record, "a", encoding="utf-8") as record:
        Responder(args.iface, script, record).run()


if __name__ == "__main__":
    main()
