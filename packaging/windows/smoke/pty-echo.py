#!/usr/bin/env python3
"""Echoes every byte that arrives on a pty master back to it and logs what it saw.

    pty-echo.py --fd N [--log FILE] [--no-echo] [--seconds S]

N is an open master descriptor (wine-sandbox.sh --pty passes DLN7W_COM<n>_MASTER_FD).
Each line of the log is either "rx <hex>" or "termios <settings of the slave side>",
the latter whenever the slave's settings change, so a test can see what SetCommState did.
"""
import argparse
import os
import select
import sys
import termios
import time

SPEEDS = {getattr(termios, n): int(n[1:]) for n in dir(termios) if n.startswith("B") and n[1:].isdigit()}


def describe(attrs):
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = attrs
    size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
    parity = "N"
    if cflag & termios.PARENB:
        parity = "O" if cflag & termios.PARODD else "E"
    stop = 2 if cflag & termios.CSTOPB else 1
    flags = []
    for name, bit, field in (("crtscts", termios.CRTSCTS, cflag), ("clocal", termios.CLOCAL, cflag),
                             ("ixon", termios.IXON, iflag), ("ixoff", termios.IXOFF, iflag),
                             ("icanon", termios.ICANON, lflag), ("echo", termios.ECHO, lflag),
                             ("opost", termios.OPOST, oflag), ("icrnl", termios.ICRNL, iflag)):
        flags.append(("+" if field & bit else "-") + name)
    return "%s %d%s%d %s" % (SPEEDS.get(ospeed, ospeed), size, parity, stop, " ".join(flags))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fd", type=int, required=True)
    ap.add_argument("--log", default="-")
    ap.add_argument("--no-echo", action="store_true")
    ap.add_argument("--seconds", type=float, default=120.0)
    args = ap.parse_args()

    log = sys.stdout if args.log == "-" else open(args.log, "w", buffering=1)
    fd = args.fd
    last = None
    deadline = time.monotonic() + args.seconds
    while time.monotonic() < deadline:
        try:
            now = describe(termios.tcgetattr(fd))
        except termios.error as e:
            now = "unreadable (%s)" % e
        if now != last:
            print("termios", now, file=log)
            last = now
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:
            # EIO: nobody has the slave open at the moment; wait for the next opener.
            time.sleep(0.05)
            continue
        if not data:
            continue
        print("rx", data.hex(" "), file=log)
        if not args.no_echo:
            os.write(fd, data)


if __name__ == "__main__":
    main()
