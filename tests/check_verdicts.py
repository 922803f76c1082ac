#!/usr/bin/env python3
"""Every orodorev-cli command gives the same verdict on the same input: a FIFO, a device
or a socket is refused at once with the open-failure message, a file that is one page
of zeros is refused by every command, and out-of-range option values are usage errors.

usage: check_verdicts.py CLI WORK_DIR
"""
import os
import shutil
import socket
import subprocess
import sys

OPEN_FAILURE = "File cannot be open"


def commands(path, work):
    return [
        ["info", path], ["pages", path], ["page", path, "1:1"], ["scan", path, "--log-dir", work],
        ["objects", path], ["schema", path, "dbo.t"], ["rows", path, "dbo.t"], ["definition", path, "dbo.v"],
        ["export", path, "--format", "csv", "--out", os.path.join(work, "export")],
    ]


def main():
    cli, work = sys.argv[1:3]
    work = os.path.join(work, "verdicts")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    passed = 0

    def expect(args, code, text=None):
        nonlocal passed
        try:
            result = subprocess.run([cli] + args, capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            failures.append(f"{' '.join(args)}: still running after 30 s")
            return
        output = (result.stdout + result.stderr).decode(errors="replace")
        if result.returncode != code or (text and text not in output):
            failures.append(f"{' '.join(args)}: exit {result.returncode}, wanted {code}; {output[-200:]!r}")
        else:
            passed += 1

    fifo = os.path.join(work, "pipe.mdf")
    os.mkfifo(fifo)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock = os.path.join(work, "socket.mdf")
    listener.bind(sock)
    for path in (fifo, "/dev/null", sock):
        for args in commands(path, work):
            expect(args, 1, OPEN_FAILURE)
    listener.close()

    zeros = os.path.join(work, "zeros.mdf")
    with open(zeros, "wb") as f:
        f.write(bytes(8192))
    for args in commands(zeros, work):
        expect(args, 1)

    sample = os.path.join(work, "absent.mdf")
    for option in ("99999999999", "-99999999999", "2147483648", "ten"):
        expect(["scan", sample, "--collation", option, "--log-dir", work], 2)
        expect(["rows", sample, "dbo.t", "--collation", option], 2)
        expect(["export", sample, "--format", "csv", "--out", work, "--collation", option], 2)

    shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(failure)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
