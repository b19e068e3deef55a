#!/usr/bin/python3
"""Writes the seed corpora of the FTP fuzz targets: OUT/fuzz_ftp_reply, OUT/fuzz_ftp_passive
and OUT/fuzz_ftp_listing, one file per seed."""
import os
import sys

REPLY = [
    b"220 Ready.\r\n",
    b"120 Soon.\r\n220 Ready.\r\n",
    b"230-Welcome\r\n230-to the reader\r\n230 Logged in.\r\n",
    b"xx garbage\r\n2\r\n250 OK.\r\n",
    b"211-Features:\r\n EPSV\r\n PASV\r\n211 End\r\n",
    b"226\r\n",
    b"421 Too many users.\r\n",
    b"213 1234\r\n150 Opening\r\n226 Done\r\n",
]

PASSIVE = [
    b"\x00Entering Passive Mode (127,0,0,1,19,137).",
    b"\x00Entering Passive Mode 10,0,0,7,0,21",
    b"\x00(999,0,0,1,4,1)",
    b"\x00(127,0,0,1,300,1)",
    b"\x01Entering Extended Passive Mode (|||6446|)",
    b"\x01(!!!21!)",
    b"\x01(|||70000|)",
    b"\x01odd (",
]

LISTING = [
    b"total 24\r\n"
    b"drwxr-xr-x 2 root root 4096 Jan 01  2025 sub\r\n"
    b"lrwxrwxrwx 1 root root 11 Jan 01  2025 last -> pics/a.bmp\r\n"
    b"-rw-r--r-- 1 root root 1234 Mar 05 12:30 img01.bmp\r\n"
    b"-rw-r--r-- 1 root root 1 Mar  5  2024 ../escape.bmp\r\n"
    b"-rw-r--r-- 1 root root 1 Mar  5 2024 a/b.bmp\r\n",
    b"01-02-25  10:15AM       <DIR>          Pics\r\n"
    b"12-31-99  11:59PM              123 old.bmp\r\n"
    b"01-02-25  10:15AM 9 ..\\up.bmp\r\n"
    b"01-02-2025  10:15AM 9 Short.LnK",
    b"-rw-r--r-- 1 root root 3 Jan 01  2025 caf\xc3\xa9.bmp\r\n"
    b"-rw-r--r-- 1 root root 3 Jan 01  2025 caf\xe9.bmp\r\n"
    b"-rw-r--r-- 1 root root 3 Jan 01  2025 a\x01b.bmp\r\n"
    b"-rw-r--r-- 1 root root 3 Jan 01  2025 caf\xc2\x85.bmp\r\n",
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "corpus"
    for name, seeds in (("fuzz_ftp_reply", REPLY), ("fuzz_ftp_passive", PASSIVE), ("fuzz_ftp_listing", LISTING)):
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        for index, seed in enumerate(seeds):
            with open(os.path.join(folder, "seed%02d" % index), "wb") as handle:
                handle.write(seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
