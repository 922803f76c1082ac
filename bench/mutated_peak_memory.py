#!/usr/bin/env python3
"""Peak memory of orodorev-cli on mutated copies of the real database files.

For every corpus file, makes mutated copies (bit flips, garbled pages, zeroed pages,
garbled headers and slot arrays, pages of 0xFF, truncation), runs `scan` and
`rows --all` of the file's user tables on each, and prints the largest resident set
any run reached. Exit 1 when a run passed the limit, crashed or took longer than the
time limit.

usage: mutated_peak_memory.py CLI CORPUS_DIR [--copies N] [--max-tables T] [--limit-mib M] [--seed S]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

PAGE = 8192


def mutate(data, rng):
    data = bytearray(data)
    pages = len(data) // PAGE
    kind = rng.randrange(7)
    for _ in range(rng.randint(1, 6)):
        page = rng.randrange(1, pages) * PAGE
        if kind == 0:
            for _ in range(rng.randint(1, 64)):
                at = rng.randrange(len(data))
                data[at] ^= 1 << rng.randrange(8)
        elif kind == 1:
            data[page:page + PAGE] = os.urandom(PAGE)
        elif kind == 2:
            data[page:page + PAGE] = bytes(PAGE)
        elif kind == 3:
            data[page:page + 96] = os.urandom(96)
        elif kind == 4:
            count = rng.randrange(1, 4000)
            data[page + 22:page + 24] = count.to_bytes(2, "little")
            data[page + PAGE - 2 * count:page + PAGE] = bytes(rng.randrange(96, 256) for _ in range(2 * count))
        elif kind == 5:
            data[page:page + PAGE] = b"\xff" * PAGE
        else:
            return bytes(data[:rng.randrange(PAGE, len(data))])
    return bytes(data)


def run(cli, args, timeout):
    # Each command runs in a fresh helper so ru_maxrss is the peak of that command alone.
    code = ("import resource,subprocess,sys;"
            "r=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
            "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    result = subprocess.run([sys.executable, "-c", code, cli] + args, capture_output=True, text=True,
                            timeout=timeout)
    exit_code, peak = result.stdout.split()
    return int(exit_code), int(peak)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("corpus")
    parser.add_argument("--copies", type=int, default=4)
    parser.add_argument("--limit-mib", type=int, default=512)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=300)
    parser.add_argument("--max-tables", type=int, default=1000, help="user tables listed per file")
    options = parser.parse_args()
    rng = random.Random(options.seed)
    worst = (0, "")
    failures = []
    runs = 0
    with tempfile.TemporaryDirectory() as work:
        for name in sorted(os.listdir(options.corpus)):
            if not name.endswith(".mdf"):
                continue
            original = open(os.path.join(options.corpus, name), "rb").read()
            listing = subprocess.run([options.cli, "objects", os.path.join(options.corpus, name), "--json"],
                                     capture_output=True)
            objects = json.loads(listing.stdout or b"[]")
            tables = [o["name"] for o in objects if o["type"] == "U "][:options.max_tables]
            for copy in range(options.copies):
                path = os.path.join(work, f"{copy}-{name}")
                with open(path, "wb") as f:
                    f.write(mutate(original, rng))
                commands = [["scan", path, "--log-dir", work]] + [["rows", path, t, "--all"] for t in tables]
                for args in commands:
                    runs += 1
                    try:
                        code, peak = run(options.cli, args, options.timeout)
                    except subprocess.TimeoutExpired:
                        failures.append(f"timeout: {' '.join(args)}")
                        continue
                    if peak > worst[0]:
                        worst = (peak, " ".join(args))
                    if code < 0 or code > 2:
                        failures.append(f"exit {code}: {' '.join(args)}")
                    if peak > options.limit_mib * 1024:
                        failures.append(f"{peak // 1024} MiB: {' '.join(args)}")
                os.remove(path)
    print(f"{runs} runs; largest peak {worst[0] // 1024} MiB ({worst[1]})")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
