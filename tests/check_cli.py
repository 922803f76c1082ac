#!/usr/bin/env python3
"""The command line as a Unix tool: version, input errors naming the file and the system's
reason, table names as a user types them (export included), the tables list, and a scan
that leaves no run log behind unless asked for one."""
import os, shutil, subprocess, sys, tempfile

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

for failure in failures:
    print('FAILED:', failure)
sys.exit(1 if failures else 0)
