#!/usr/bin/env python3
"""Runs a host on a terminal of 80 x 24 and checks the progress line it rewrites in place: each text between two
carriage returns that shows every NAME given must fit in 79 columns, so that the terminal never wraps it, and at least
one must show them all.

usage: check_progress.py NAME... -- COMMAND...
"""
import fcntl
import os
import pty
import re
import struct
import subprocess
import sys
import termios

kColumns = 79


def run_on_terminal(command):
    """The bytes that the command writes on a terminal of 80 x 24, and its exit status."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, close_fds=True)
    os.close(slave)
    output = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal is gone once the command and its children have closed it
            break
        if not chunk:
            break
        output += chunk
    os.close(master)
    return bytes(output), process.wait()


def main():
    if "--" not in sys.argv:
        print(__doc__)
        return 2
    split = sys.argv.index("--")
    names, command = sys.argv[1:split], sys.argv[split + 1:]
    output, status = run_on_terminal(command)
    text = output.decode("utf-8", "replace")
    progress = [segment.rstrip(" ") for segment in re.split(r"[\r\n]", text)
                if all(name in segment for name in names) and "km/h" in segment]
    faults = []
    if status != 0:
        faults.append(f"exit status {status}")
    if not progress:
        faults.append("no progress line shows " + " and ".join(names))
    faults += [f"{len(line)} columns: {line}" for line in progress if len(line) > kColumns]
    if faults:
        print(text)
        print("\n".join(faults))
        return 1
    print(f"{len(progress)} progress lines, the longest of {max(len(line) for line in progress)} columns:")
    print(max(progress, key=len))
    return 0


if __name__ == "__main__":
    sys.exit(main())
