#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer, UBSan) in build-fuzz/ and
# runs each for SECONDS (default 60), starting from seeds cut from the corpus pages;
# names after SECONDS run only those harnesses. The quick harnesses run two at a time;
# the heavier ones (a compressed page, or a whole small database per input) run alone,
# with two workers sharing one corpus, so they get both cores. Prints per harness the executions
# (of all its workers) and what was found; exits 1 when any harness found a crash,
# leak, timeout, out-of-memory or sanitizer report.
# Findings go to build-fuzz/findings/<harness>/, logs to build-fuzz/logs/<harness>/.
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-60}
shift || true
scripts/setup.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORODOREV_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2

cd build-fuzz
heavy_harnesses=(compressed_record large_value catalog_load open_scan_list commands backup_container)
# The page-set harnesses take the size of their largest seed.
declare -A max_len=(
  [page]=8195 [record]=8197 [compressed_record]=8600 [scsu]=4096 [binary_xml]=16384
  [value_rendering]=8300 [large_value]=0 [catalog_load]=0 [open_scan_list]=0 [commands]=0 [backup_container]=0
  [xpress_chunk]=66000
)
all_harnesses=(page record compressed_record scsu binary_xml value_rendering large_value catalog_load open_scan_list
  commands backup_container xpress_chunk)
harnesses=("${@:-${all_harnesses[@]}}")
for name in "${harnesses[@]}"; do
  [[ -v "max_len[$name]" ]] || { echo "unknown harness: $name (known: ${all_harnesses[*]})" >&2; exit 2; }
done
rm -rf findings logs
mkdir -p findings logs

# run_one HARNESS WORKER: one libFuzzer process; workers of a harness share its corpus.
run_one() {
  local name=$1 worker=$2
  mkdir -p "corpus/$name" "findings/$name" "logs/$name"
  # A small quarantine that is never handed back to the system spares the page faults that
  # dominate harnesses which open a whole in-memory file per input.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:quarantine_size_mb=32:allocator_release_to_os_interval_ms=-1 \
  ./bin/fuzz_"$name" "corpus/$name" "seeds/$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    $( (( max_len[$name] > 0 )) && echo "-max_len=${max_len[$name]}") -print_final_stats=1 -artifact_prefix="findings/$name/" \
    >"logs/$name/worker-$worker.log" 2>&1 || true
}

is_heavy() { [[ " ${heavy_harnesses[*]} " == *" $1 "* ]]; }

running=0
for name in "${harnesses[@]}"; do
  is_heavy "$name" && continue
  run_one "$name" 0 &
  running=$((running + 1))
  if (( running == 2 )); then
    wait -n
    running=$((running - 1))
  fi
done
wait
for name in "${harnesses[@]}"; do
  is_heavy "$name" || continue
  run_one "$name" 0 &
  run_one "$name" 1 &
  wait
done

failed=0
printf '%-18s %12s %7s %6s %9s %5s %10s\n' harness executions crashes leaks timeouts ooms sanitizer
for name in "${harnesses[@]}"; do
  runs=$(cat "logs/$name"/worker-*.log | grep -o 'stat::number_of_executed_units: [0-9]*' | awk '{sum += $2} END {if (NR) print sum}' || true)
  count() { find "findings/$name" -name "$1-*" | wc -l; }
  crashes=$(count crash) leaks=$(count leak) timeouts=$(count timeout) ooms=$(count oom)
  reports=$(cat "logs/$name"/worker-*.log | grep -c -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' || true)
  printf '%-18s %12s %7s %6s %9s %5s %10s\n' "$name" "${runs:-none}" "$crashes" "$leaks" "$timeouts" "$ooms" "$reports"
  if [[ -z "$runs" ]] || (( crashes + leaks + timeouts + ooms + reports > 0 )); then failed=1; fi
done
exit $failed
