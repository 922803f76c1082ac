#!/usr/bin/env python3
"""One real backup read as a database: `info` names it as its manifest does, every user table
lists as many rows as the catalog counts, a file `restore` writes lists the same tables and saves
the same rows byte for byte, and where the backup comes with its creation scripts, the truth tool
finds their rows.

usage: check_backup.py CLI TRUTH_TOOL BACKUPS_DIR BACKUP_FILE CORPUS_DIR"""
import csv, json, os, re, subprocess, sys, tempfile

cli, truth_tool, backups, name, corpus = sys.argv[1:6]
backup = os.path.join(backups, name)
failures = []

# Fewer rows than the scripts insert, and why: the backup lacks what the rest needs.
KNOWN_SHORT = {
    # The only page naming one column of dbo.PHONG (DiaChi) lies in an extent the backup
    # did not copy; its values are read under a repair name instead.
    'v655_quanly_nhanvien_yennho.bak': 51,
}
# Tables that list fewer rows than their catalog counts without the listing finding pages
# the backup lacks: the catalog rows that lead to their pages or describe their columns
# lay in extent 1, which this backup did not copy.
KNOWN_UNREACHED = {
    'v0_sql2014_northwind_cconocimientos_noboot.bak':
        {'dbo.Employees', 'dbo.Categories', 'dbo.Customers', 'dbo.Shippers', 'dbo.Suppliers'},
}
# Backups of a database whose script lives in the corpus.
CORPUS_TRUTH = {'v611_northwind_xandelima.bak': 'v661_northwind.truth.sql'}


def run(*args):
    return subprocess.run([cli, *args], capture_output=True)


def check(condition, text):
    if not condition:
        failures.append(text)
        print('FAIL:', text)


def manifest_row():
    with open(os.path.join(backups, 'MANIFEST.tsv'), encoding='utf-8') as f:
        for row in csv.DictReader(f, delimiter='\t'):
            if row['file'] == name:
                return row
    return None


def decoded(path):
    raw = open(path, 'rb').read()
    if raw.startswith(b'\xff\xfe'):
        return raw[2:].decode('utf-16-le', errors='replace')
    if raw.startswith(b'\xef\xbb\xbf'):
        return raw[3:].decode('utf-8', errors='replace')
    return raw.decode('utf-8', errors='replace')


def truth_script(row, work):
    if name in CORPUS_TRUTH:
        return os.path.join(corpus, CORPUS_TRUTH[name])
    if row['truth_path'] in ('', '-'):
        return None
    folder = os.path.join(backups, name[:-4] + '.truth')
    parts = [os.path.join(folder, os.path.basename(p)) for p in row['truth_path'].split(';')]
    script = os.path.join(work, 'truth.sql')
    with open(script, 'w', encoding='utf-8') as out:
        out.write('\n'.join(decoded(p) for p in parts if os.path.exists(p)))
    return script


def check_info(row):
    info = run('info', '--json', backup)
    check(info.returncode == 0, f'info exits {info.returncode}: {info.stderr.decode(errors="replace")}')
    if info.returncode != 0:
        return
    data = json.loads(info.stdout)
    check('backup' in data, 'info has no backup part')
    if '(' not in row['database_name']:
        check(data.get('backup', {}).get('database_name') == row['database_name'],
              f'backup database {data.get("backup", {}).get("database_name")!r}')
    if row['version_number'] not in ('', '-'):
        check(data['version_number'] == int(row['version_number']), f'version {data["version_number"]}')
        check('Unknown' not in data['version_text'], f'version text {data["version_text"]!r}')


def table_counts(path):
    listed = run('tables', '--json', path)
    check(listed.returncode == 0, f'tables {path} exits {listed.returncode}')
    return json.loads(listed.stdout) if listed.returncode == 0 else []


# The rows of every table, kept where the truth tool reads decoded output.
def check_rows_and_restore(work, keep_decoded):
    tables = table_counts(backup)
    decoded_dir = os.path.join(work, 'decoded')
    os.makedirs(decoded_dir)
    if keep_decoded:
        with open(os.path.join(decoded_dir, 'objects.json'), 'wb') as f:
            f.write(run('objects', '--json', backup).stdout)
    rows_of = {}
    for table in tables:
        listed = run('rows', '--all', '--json', backup, table['name'])
        check(listed.returncode == 0, f'rows {table["name"]} exits {listed.returncode}')
        rows_of[table['name']] = listed.stdout
        safe = table['name'].replace('/', '_')
        with open(os.path.join(decoded_dir, safe + '.jsonl'), 'wb') as f:
            f.write(listed.stdout)
        if keep_decoded:
            with open(os.path.join(decoded_dir, safe + '.schema.json'), 'wb') as f:
                f.write(run('schema', '--json', backup, table['name']).stdout)
        lines = listed.stdout.count(b'\n')
        listed_rows = max(lines - 1, 0)
        if table['rows'] is not None and listed_rows != table['rows']:
            # Fewer rows only where the backup lacks the pages, and the listing says so.
            explained = b'not in the backup' in listed.stderr or table['name'] in KNOWN_UNREACHED.get(name, ())
            check(listed_rows < table['rows'] and explained,
                  f'{table["name"]}: {listed_rows} rows listed, catalog counts {table["rows"]}: '
                  f'{listed.stderr.decode(errors="replace").strip()}')
    restored = run('restore', backup, '--out', os.path.join(work, 'restored'))
    check(restored.returncode == 0, f'restore exits {restored.returncode}: {restored.stderr.decode(errors="replace")}')
    if restored.returncode != 0:
        return
    files = sorted(os.listdir(os.path.join(work, 'restored')))
    check(not any(f.endswith('.partial') for f in files), f'restore left {files}')
    primary = os.path.join(work, 'restored', restored.stdout.decode().split('\t')[0].split('/')[-1])
    check(os.path.exists(primary), f'no restored file {primary}')
    check([t['name'] for t in table_counts(primary)] == [t['name'] for t in tables], 'restored file lists other tables')
    # Every table of both, saved the way a listing reads them, in one run each.
    saved = {}
    for source, where in ((backup, 'from-backup'), (primary, 'from-restored')):
        out = os.path.join(work, where)
        run('export', source, '--format', 'csv', '--out', out)  # a table it cannot read fails the run, not the rest
        saved[where] = {f: open(os.path.join(out, f), 'rb').read() for f in sorted(os.listdir(out))} if os.path.isdir(out) else {}
    check(saved['from-backup'] == saved['from-restored'], 'the restored file saves other rows than the backup')
    check(bool(saved['from-backup']) or not rows_of, 'no table saved')


def check_truth(script, work):
    if not script:
        return
    out = subprocess.run([sys.executable, truth_tool, 'compare', '--decoded-dir', os.path.join(work, 'decoded'),
                          '--truth', script], capture_output=True, text=True)
    print(out.stdout[-3000:], out.stderr[-1000:])
    last = re.search(r'^fidelity: (\d+)/(\d+) rows matched', out.stdout, re.M)
    check(last is not None, 'truth tool gave no fidelity line')
    if last:
        wanted = KNOWN_SHORT.get(name, int(last.group(2)))
        check(int(last.group(1)) >= wanted, f'truth: {last.group(1)}/{last.group(2)} rows matched, {wanted} expected')


row = manifest_row()
if row is None:
    sys.exit(f'{name} is not in the manifest')
with tempfile.TemporaryDirectory() as work:
    check_info(row)
    script = truth_script(row, work)
    check_rows_and_restore(work, script is not None)
    check_truth(script, work)
sys.exit(1 if failures else 0)
