#!/usr/bin/env python3
"""Runs every orodorev-cli command on a writable copy of a real database file and checks
that no command changed it: same content hash and modification time before and after
each command, and the original file untouched too.

usage: check_input_files.py CLI FILE.mdf WORK_DIR
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys


def fingerprint(path):
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    return digest, os.stat(path).st_mtime_ns


def run(cli, args):
    return subprocess.run([cli] + args, capture_output=True, timeout=600)


def main():
    cli, original, work = sys.argv[1:4]
    name = os.path.basename(original)
    folder = os.path.join(work, "input-" + os.path.splitext(name)[0])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    copy = os.path.join(folder, name)
    shutil.copyfile(original, copy)
    os.chmod(copy, 0o644)  # writable: a write attempt would succeed and show

    objects = json.loads(run(cli, ["objects", copy, "--json"]).stdout or b"[]")
    table = next((o["name"] for o in objects if o["type"] == "U "), "dbo.none")
    module = next((o["name"] for o in objects if o["type"] in ("V ", "P ", "TR", "FN", "PK")), None)
    commands = [
        ["info", copy], ["pages", copy, "--json"], ["page", copy, "1:9"],
        ["scan", copy, "--log-dir", folder], ["objects", copy],
        ["schema", copy, table], ["rows", copy, table, "--all", "--json"],
        ["export", copy, "--format", "sqlite", "--out", os.path.join(folder, "export.sqlite")],
    ]
    if module:
        commands.append(["definition", copy, module])
    failures = []
    before_original = fingerprint(original)
    for args in commands:
        before = fingerprint(copy)
        result = run(cli, args)
        after = fingerprint(copy)
        if after != before:
            failures.append(f"{' '.join(args[:1])}: the input changed ({before} -> {after})")
        if result.returncode != 0:
            failures.append(f"{args[0]}: exit {result.returncode}: {result.stderr.decode(errors='replace')[-300:]}")
    if fingerprint(original) != before_original:
        failures.append("the original file changed")
    shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print(failure)
    print(f"{len(commands) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
