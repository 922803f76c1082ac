#!/usr/bin/env python3
"""Exports every user table of a database file to CSV and to SQLite, reads them back with
Python's csv module and sqlite3, and checks that they hold exactly the rows and values of
`orodorev-cli rows --all --json`. With a truth tool, the T-SQL export is read back by it
and must match the rows and the catalog the reader decodes.

usage: check_exports.py CLI DATABASE [TRUTH_TOOL]"""
import csv, json, os, sqlite3, subprocess, sys, tempfile

cli, database = sys.argv[1:3]
truth_tool = sys.argv[3] if len(sys.argv) > 3 else None
failures = []


def run(*args):
    out = subprocess.run([cli, *args], capture_output=True)
    return out.returncode, out.stdout.decode('utf-8', 'replace'), out.stderr.decode('utf-8', 'replace')


def user_tables():
    _, out, _ = run('objects', '--json', database)
    names = []
    for obj in json.loads(out):
        if obj['type'] == 'U ' and obj['name'] not in names:
            names.append(obj['name'])
    return names


def listed(name):
    rc, out, err = run('rows', database, name, '--all', '--json')
    lines = out.splitlines()
    return json.loads(lines[0]), [json.loads(line) for line in lines[1:]]


def kinds(name):
    _, out, _ = run('schema', database, name, '--json')
    return [c['kind'] for c in json.loads(out)['columns']]


def iso(text):
    return text[:10] + 'T' + text[11:] if len(text) > 10 and text[10] == ' ' else text


INTEGER, BIT, APPROXIMATE, BINARY, DATES = {0, 9, 13, 14}, {2}, {22, 28}, {1, 16, 25, 30, 31, 32, 33}, {4, 5, 6, 7, 27}


def sqlite_text(value, kind):
    """The reader's text of a value that SQLite gives back."""
    if value is None:
        return None
    if kind in BIT:
        return 'True' if value else 'False'
    if kind in BINARY:
        return ('' if kind == 32 else '0x') + value.hex().upper()
    return str(value) if kind in INTEGER else value


def same_sqlite(value, text, kind):
    if text == 'NULL':
        return value is None or value == 'NULL'
    if kind in APPROXIMATE:
        return value is not None and float(text) == value
    if kind in DATES:
        return value == iso(text)
    return sqlite_text(value, kind) == text


def check_csv(folder, name, header, rows):
    path = os.path.join(folder, name.replace('/', '_') + '.csv')
    with open(path, newline='', encoding='utf-8') as f:
        read = list(csv.reader(f))
    if read[0] != header:
        failures.append('%s: CSV header %s, rows give %s' % (name, read[0], header))
    if len(read) - 1 != len(rows):
        failures.append('%s: CSV holds %d rows, rows lists %d' % (name, len(read) - 1, len(rows)))
        return
    for k, (got, want) in enumerate(zip(read[1:], rows)):
        expected = ['' if v == 'NULL' else v for v in want]
        if [('' if g == 'NULL' else g) for g in got] != expected:
            failures.append('%s row %d: CSV %s, rows %s' % (name, k + 1, got[:8], want[:8]))
            return


def check_sqlite(db, name, header, rows, column_kinds):
    read = db.execute('SELECT * FROM "%s"' % name.replace('"', '""')).fetchall()
    if len(read) != len(rows):
        failures.append('%s: SQLite holds %d rows, rows lists %d' % (name, len(read), len(rows)))
        return
    for k, (got, want) in enumerate(zip(read, rows)):
        for value, text, kind in zip(got, want, column_kinds):
            if not same_sqlite(value, text, kind):
                failures.append('%s row %d: SQLite %r, rows %r (kind %d)' % (name, k + 1, value, text, kind))
                return


with tempfile.TemporaryDirectory() as temp:
    folder, db_path, script = os.path.join(temp, 'csv'), os.path.join(temp, 'out.db'), os.path.join(temp, 'out.sql')
    for fmt, out in (('csv', folder), ('sqlite', db_path)):
        rc, _, err = run('export', database, '--format', fmt, '--out', out)
        if rc != 0:
            failures.append('export --format %s exited %d: %s' % (fmt, rc, err[-500:]))
    db = sqlite3.connect(db_path)
    tables = user_tables()
    for name in tables:
        header, rows = listed(name)
        check_csv(folder, name, header, rows)
        check_sqlite(db, name, header, rows, kinds(name))
    if truth_tool:
        rc, _, err = run('export', database, '--format', 'sql', '--out', script)
        if rc != 0:
            failures.append('export --format sql exited %d: %s' % (rc, err[-500:]))
        for verb, last in (('compare', 'fidelity:'), ('catalog', 'catalog:')):
            out = subprocess.run([sys.executable, truth_tool, verb, '--cli', cli, '--db', database, '--truth', script],
                                 capture_output=True, text=True).stdout
            line = [l for l in out.splitlines() if l.startswith(last)]
            print(line[-1] if line else out[-2000:])
            if not line or '(100.0%)' not in line[-1] and verb == 'compare':
                failures.append('T-SQL export read back: ' + (line[-1] if line else 'no result'))
            if verb == 'catalog' and line:
                numbers = line[-1].replace('/', ' ').split()
                if numbers[1] != numbers[2] or numbers[5] != numbers[6]:
                    failures.append('T-SQL export catalog: ' + line[-1])
    print('%d tables checked' % len(tables))

for failure in failures:
    print('FAIL', failure)
sys.exit(1 if failures else 0)
