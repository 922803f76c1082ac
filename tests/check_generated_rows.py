#!/usr/bin/env python3
"""Writes a generated database past 4 GB (sparse, every table in two allocation intervals),
lists every table with `orodorev-cli rows --all` and compares each listing with the rows the
generator says it wrote. Usage: check_generated_rows.py MAKE_LARGE_DB ORODOREV_CLI WORK_DIR"""
import os, subprocess, sys

make_large_db, cli, work = sys.argv[1:4]
rows = '2000'
os.makedirs(work, exist_ok=True)
database = os.path.join(work, 'generated.mdf')
try:
    written = subprocess.run([make_large_db, '--size', '4100M', '--rows', rows, '--spread', '1', database],
                             capture_output=True, text=True, check=True).stdout
    tables = [line.split('\t') for line in written.splitlines()[1:]]
    failed = 0
    for name, count, _, _, last_interval in tables:
        expected = subprocess.run([make_large_db, '--print-rows', name, '--rows', count],
                                  capture_output=True, text=True, check=True).stdout
        listed = subprocess.run([cli, 'rows', database, name, '--all'], capture_output=True, text=True)
        same = listed.returncode == 0 and listed.stdout == expected
        print(f'{name}: {count} rows, last interval {last_interval}: {"same" if same else "DIFFERENT"}')
        if not same:
            failed += 1
            for want, got in zip(expected.splitlines(), listed.stdout.splitlines()):
                if want != got:
                    print(f'  expected {want[:300]}\n  listed   {got[:300]}')
                    break
            print(listed.stderr[-500:])
        if last_interval != '1':
            print(f'  {name} does not reach the second allocation interval')
            failed += 1
    sys.exit(1 if failed or len(tables) != 6 else 0)
finally:
    if os.path.exists(database):
        os.remove(database)
