#!/usr/bin/env bash
# Sets up, builds, and opens a database file: ./run.sh [--cli] [FILE.mdf]
# With a display it starts the window, FILE.mdf filled in for the first Open (without
# a file: a sample database we write). Without a display, or with --cli, it runs the
# command-line tour: the file's facts, a scan, and (for the sample) two tables' rows.
set -euo pipefail
cd "$(dirname "$0")"
window=1
if [[ "${1:-}" == "--cli" ]]; then
  window=0
  shift
fi
[[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] || window=0

scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release >/dev/null

tables=()
if [[ $# -lt 1 ]]; then
  build-release/bin/make_sample_db build-release/sample.mdf
  set -- "$PWD/build-release/sample.mdf"
  tables=(dbo.Customers dbo.Orders)
fi

if [[ $window -eq 1 ]]; then
  exec build-release/bin/orodorev "$(realpath "$1")"
fi

cli=build-release/bin/orodorev-cli
"$cli" info "$1"
echo
"$cli" scan "$1" --log-dir build-release
for table in "${tables[@]}"; do
  echo
  echo "== $table"
  "$cli" rows "$1" "$table"
done
