#!/usr/bin/env bash
# Measures the reader on generated databases against the machine's own limits: every
# figure stands beside its limit, measured in the same run on the same file, with the
# file in the page cache (read once first). Times are medians of the runs of whole
# processes taken with /usr/bin/time; peak memory is their maximum resident size.
#
#   bench/run_bench.sh [--runs N] [--dir DIR] [--bin DIR] [--keep] [SIZE...]   (SIZE: 256M, 2G...)
#
# --dir   where the generated files are kept and reused (default /tmp/orodorev-bench)
# --bin   where orodorev-cli and make_large_db are (default: build-release/bin, built here)
# --keep  keep files over 1 GiB (they are deleted after the run otherwise)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
dir=/tmp/orodorev-bench
bin=
keep=0
sizes=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[[ ${#sizes[@]} -gt 0 ]] || sizes=(256M 2G)

if [[ -z "$bin" ]]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DORODOREV_WERROR=OFF >/dev/null
  cmake --build build-release -j2 --target orodorev-cli make_large_db >/dev/null
  bin=build-release/bin
fi
cli=$bin/orodorev-cli
make_db=$bin/make_large_db
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND...: runs the command $runs times with stdout discarded and sets
# wall, cpu (user + system) and peak (MiB), each the median of the runs.
measure() {
  local name=$1; shift
  local walls=() cpus=() peaks=()
  for ((k = 0; k < runs; ++k)); do
    if ! /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
      echo "$name failed: $(tail -3 "$work/stderr")" >&2
      return 1
    fi
    read -r e u s m <"$work/time"
    walls+=("$e"); cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
    peaks+=("$(awk -v m="$m" 'BEGIN { printf "%.1f", m / 1024 }')")
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  cpu=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  peak=$(printf '%s\n' "${peaks[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[NR] }')
}

row() { printf '%-26s %7s %7s %8s  %-32s %-22s %s\n' "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
per() { awk -v n="$1" -v t="$2" -v u="$3" 'BEGIN { if (t > 0) printf "%.0f %s", n / t, u; else print "-" }'; }
millions() { awk -v n="$1" -v t="$2" 'BEGIN { if (t > 0) printf "%.2f M", n / t / 1e6; else print "-" }'; }

bench_size() {
  local size=$1
  local file=$dir/large-$size.mdf manifest=$dir/large-$size.tsv
  local gen_wall=- gen_cpu=- gen_peak=-
  if [[ ! -f "$file" || ! -f "$manifest" ]]; then
    local wanted free
    wanted=$(numfmt --from=iec "$size")
    free=$(df --output=avail -B1 "$dir" | tail -1)
    if (( free < wanted + (1 << 30) )); then
      echo "== $size: skipped, $((free >> 20)) MiB free in $dir"
      return
    fi
    rm -f "$file" "$manifest"
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$make_db" --size "$size" "$file" >"$manifest" 2>"$work/stderr"
    read -r gen_wall u s m <"$work/time"
    gen_cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
    gen_peak=$(awk -v m="$m" 'BEGIN { printf "%.1f", m / 1024 }')
  fi
  local bytes mib pages
  bytes=$(stat -c %s "$file")
  mib=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
  pages=$((bytes / 8192))
  cat "$file" >/dev/null

  echo "== $size: $mib MiB, $pages pages, $(awk 'NR > 1 { n += $2 } END { print n }' "$manifest") rows; median of $runs runs, page cache warm"
  row measure "wall s" "cpu s" "peak MiB" figure "limit (same run)" "vs limit"
  if [[ "$gen_wall" != - ]]; then
    row "make_large_db (write)" "$gen_wall" "$gen_cpu" "$gen_peak" "$(per "$mib" "$gen_wall" MiB/s)" - -
  fi

  measure dd dd if="$file" of=/dev/null bs=1M
  local dd_wall=$wall dd_rate
  dd_rate=$(per "$mib" "$dd_wall" MiB/s)
  row "dd bs=1M" "$wall" "$cpu" "$peak" "$dd_rate" - -

  measure info "$cli" info "$file"
  local info_wall=$wall info_peak=$peak
  row "info (mapping pass)" "$wall" "$cpu" "$peak" "$(per "$mib" "$wall" MiB/s)" "dd $dd_rate" "$(ratio "$dd_wall" "$wall")x"

  measure scan "$cli" scan "$file" --log-dir "$work"
  row "scan (open to tree)" "$wall" "$cpu" "$peak" "$(per "$mib" "$wall" MiB/s)" "info $info_wall s" "$(ratio "$wall" "$info_wall")x"

  local table rows text_wall
  for table in NarrowHeap NarrowClustered Wide; do
    rows=$(awk -v t="dbo.$table" '$1 == t { print $2 }' "$manifest")
    [[ -n "$rows" && "$rows" -gt 0 ]] || continue
    measure "rows $table" "$cli" rows "$file" "dbo.$table" --all
    text_wall=$wall
    row "rows $table" "$wall" "$cpu" "$peak" "$(millions "$rows" "$wall") rows/s, $(millions "$rows" "$cpu")/cpu-s" \
      "info peak $info_peak MiB" "+$(awk -v a="$peak" -v b="$info_peak" 'BEGIN { printf "%.1f", a - b }') MiB"
    measure "rows $table --json" "$cli" rows "$file" "dbo.$table" --all --json
    row "  --json" "$wall" "$cpu" "$peak" "$(millions "$rows" "$wall") rows/s, $(millions "$rows" "$cpu")/cpu-s" \
      "text $text_wall s" "$(ratio "$wall" "$text_wall")x"
    local format
    for format in csv sqlite; do
      if [[ $has_export == 0 ]]; then
        row "  export $format" - - - "skipped: no export command" - -
        continue
      fi
      rm -rf "$work/out.$format"
      if measure "export $format" "$cli" export "$file" --format "$format" --out "$work/out.$format" --table "dbo.$table"; then
        row "  export $format" "$wall" "$cpu" "$peak" "$(millions "$rows" "$wall") rows/s" "text $text_wall s" \
          "$(ratio "$wall" "$text_wall")x"
      fi
      rm -rf "$work/out.$format"
    done
  done
  if (( bytes > (1 << 30) && keep == 0 )); then rm -f "$file" "$manifest"; fi
  echo
}

has_export=0
if "$cli" --help 2>/dev/null | grep -qE '^ +export( |$)'; then has_export=1; fi
echo "orodorev benchmarks, $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ)"
for size in "${sizes[@]}"; do bench_size "$size"; done
