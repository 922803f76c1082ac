#!/usr/bin/env python3
"""The command line as a Unix tool: version, input errors naming the file and the system's
reason, table names as a user types them (export included), the tables list, a scan
that leaves no run log behind unless asked for one, and what the commands make of a
damaged copy of a real file (check's faults and exit code, rows and saves marked)."""
import json, os, shutil, subprocess, sys, tempfile

cli, corpus = sys.argv[1], sys.argv[2]
failures = []


def run(*args, cwd=None):
    return subprocess.run([cli, *args], capture_output=True, text=True, cwd=cwd)


def check(name, ok, result=None):
    if not ok:
        detail = '' if result is None else f' (exit {result.returncode}, stdout {result.stdout[:300]!r}, stderr {result.stderr[:300]!r})'
        failures.append(name + detail)


northwind = os.path.join(corpus, 'v655_northwind.mdf')
polish = os.path.join(corpus, 'v539_sbt_dane2.mdf')

r = run('--version')
check('--version', r.returncode == 0 and r.stdout.startswith('orodorev-cli '), r)

with tempfile.TemporaryDirectory() as folder:
    missing = os.path.join(folder, 'missing.mdf')
    for args, reason in [(('info', missing), 'No such file or directory'), (('rows', folder, 'dbo.T'), 'Is a directory'),
                         (('scan', missing), 'No such file or directory')]:
        r = run(*args)
        check(f'{args[0]} names the file and the reason', r.returncode == 1 and f'{args[1]}: {reason}' in r.stderr, r)

    exported = os.path.join(folder, 'csv')
    r = run('export', northwind, '--format', 'csv', '--out', exported, '--table', 'orders')
    check('export --table as typed', r.returncode == 0 and any('Orders' in name for name in os.listdir(exported)), r)
    shutil.rmtree(exported)

    r = run('scan', northwind, cwd=folder)
    check('scan without --log-dir keeps no run log', r.returncode == 0 and not os.listdir(folder), r)
    logs = os.path.join(folder, 'logs')
    os.mkdir(logs)
    r = run('scan', northwind, '--log-dir', logs, cwd=folder)
    check('scan --log-dir writes its run log there', r.returncode == 0 and len(os.listdir(logs)) == 1
          and os.listdir(folder) == ['logs'], r)

for args, first in [(('rows', northwind, 'orders'), 'OrderID\t'), (('rows', northwind, 'DBO.ORDERS'), 'OrderID\t'),
                    (('schema', northwind, '[order details]'), None), (('rows', polish, 'dbo.Kategoria'), 'Id_Kategorii\t'),
                    (('definition', northwind, 'invoices'), 'create view')]:
    r = run(*args)
    check(f'{args[0]} {args[2]}', r.returncode == 0 and (first is None or r.stdout.lstrip().lower().startswith(first.lower())), r)

r = run('rows', northwind, 'ordrs')
check('an unknown name lists the closest', r.returncode == 1 and 'closest: dbo.Orders' in r.stderr, r)

r = run('tables', northwind)
lines = r.stdout.splitlines()
check('tables', r.returncode == 0 and len(lines) == 14 and 'dbo.Orders\t830' in lines
      and 'dbo.Order Details\t2155' in lines, r)

# A copy of a real file with one byte of a data page of dbo.titles changed behind its
# checksum (its header's reserved bytes: nothing reads them, the checksum covers them).
edc = os.path.join(corpus, 'v782_pubs_edc.mdf')
r = run('check', edc)
check('check of an untouched file', r.returncode == 0 and 'No page failed its checks.' in r.stderr, r)
with tempfile.TemporaryDirectory() as folder:
    damaged = os.path.join(folder, 'damaged.mdf')
    shutil.copyfile(edc, damaged)
    titles_page = None
    with open(damaged, 'rb') as f:
        data = f.read()
    for number in range(len(data) // 8192):
        page = data[number * 8192:(number + 1) * 8192]
        if page[1] == 1 and b'The Busy Executive' in page:
            titles_page = number
            break
    check('the titles page is found', titles_page is not None)
    if titles_page is not None:
        with open(damaged, 'r+b') as f:
            f.seek(titles_page * 8192 + 70)
            f.write(b'\x5A')
        r = run('check', damaged, '--json')
        lines = [json.loads(line) for line in r.stdout.splitlines()]
        faults = [line for line in lines if 'problem' in line]
        summary = [line for line in lines if line.get('owner') == 'dbo.titles' and 'pages' in line]
        check('check names the page, its owner and its fault, and exits 3',
              r.returncode == 3 and faults == [{'page': f'1:{titles_page}', 'owner': 'dbo.titles', 'problem': 'checksum mismatch'}]
              and len(summary) == 1 and summary[0]['pages_failing'] == 1 and summary[0]['rows_at_risk'] == 18, r)
        r = run('rows', damaged, 'titles')
        rows = r.stdout.splitlines()
        check('rows of a table the mapping pass found damaged carry their state',
              r.returncode == 0 and rows[0].startswith('_state\t') and len(rows) == 19
              and all(row.startswith('damaged\t') for row in rows[1:]), r)
        r = run('rows', damaged, 'titles', '--skip-damaged')
        check('--skip-damaged leaves them out and says so',
              r.returncode == 0 and r.stdout.splitlines() == [r.stdout.splitlines()[0]]
              and '18 rows on them left out' in r.stderr, r)
        out = os.path.join(folder, 'csv')
        r = run('export', damaged, '--format', 'csv', '--out', out, '--table', 'titles')
        with open(os.path.join(out, 'dbo.titles.csv'), encoding='utf-8') as f:
            saved = f.read().splitlines()
        check('a save of the damaged table marks its rows',
              r.returncode == 0 and saved[0].startswith('_state,') and len(saved) == 19
              and all(line.startswith('damaged,') for line in saved[1:]), r)
        r = run('scan', damaged)
        check('the scan names the failing page', r.returncode == 0
              and '1 page failed its checks: 1 checksum mismatch.' in r.stdout and 'dbo.titles *' in r.stdout, r)

for failure in failures:
    print('FAILED:', failure)
sys.exit(1 if failures else 0)
