#!/usr/bin/env bash
# Photographs the window after a scan of a real file with a table listed:
#   scripts/screenshot.sh [FILE.mdf TABLE [OUT.png]]
# BUILD_DIR names an already configured build folder to use instead of build-release;
# SHOW_DELETED=1 scans with both deleted-record options ticked (deleted rows in colour).
# Runs the window on a virtual display (Xvfb) and takes the picture with ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
database=${1:-../shared/corpus/v655_northwind.mdf}
table=${2:-dbo.Order Details}
out=${3:-docs/window.png}
build=${BUILD_DIR:-build-release}
if [[ -z "${BUILD_DIR:-}" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target orodorev-window-tour >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work" HOME="$work"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  tour=$1; database=$2; table=$3; out=$4; ready=$5; shown=$6
  "$tour" "$database" "$table" $shown > "$ready" &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q ready "$ready" && break
    kill -0 $pid 2>/dev/null || { echo "the window ended early" >&2; exit 1; }
    sleep 0.2
  done
  grep -q ready "$ready" || { echo "the window did not get ready" >&2; kill $pid; exit 1; }
  sleep 1
  import -window root "$out"
  kill $pid
' _ "$build/bin/orodorev-window-tour" "$database" "$table" "$out" "$work/ready" \
  "$([[ "${SHOW_DELETED:-}" == 1 ]] && echo --show-deleted)"
echo "wrote $out"
