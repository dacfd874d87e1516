#!/usr/bin/env bash
# The robustness checks that CI runs after the tests: every test built with
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests built
# with ThreadSanitizer, and a short libFuzzer run of each reader, the three
# side by side. FUZZ_SECONDS sets the length of each fuzzing run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/packages.sh program tests hardening
jobs=$(nproc)

# LP_NUM_THREADS=0 (in the test presets): Mesa's software renderer draws on
# the calling thread instead of threads of its own; MESA_SHADER_CACHE_DISABLE
# spares the thread that writes its shader cache to disk. Such threads are
# still running, or just ending, when a test process exits, which can crash
# LeakSanitizer's final scan ("Tracer caught signal 11"), and
# ThreadSanitizer cannot see their locking.

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: all tests"
scripts/configure.sh --preset asan > /dev/null
cmake --build --preset asan -j "$jobs" > /dev/null
ctest --preset asan -j "$jobs"

echo "== ThreadSanitizer: the tests labelled 'threads'"
scripts/configure.sh --preset tsan > /dev/null
cmake --build --preset tsan -j "$jobs" > /dev/null
ctest --preset tsan -j "$jobs"

echo "== libFuzzer: settings readers and input parsing"
scripts/configure.sh --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$jobs" > /dev/null
targets=(run_settings view_settings input_text)
declare -A work pid
for target in "${targets[@]}"; do
  work[$target]=$(mktemp -d)
  cp "fuzz/corpus/${target}"/* "${work[$target]}"/
  (cd "${work[$target]}" && exec "$root/build-fuzz/fuzz/fuzz_${target}" \
     -max_total_time="${FUZZ_SECONDS:-60}" "${work[$target]}" > "${work[$target]}/log" 2>&1) &
  pid[$target]=$!
done
failed=0
for target in "${targets[@]}"; do
  echo "-- fuzz_${target}"
  if ! wait "${pid[$target]}"; then
    cat "${work[$target]}/log"
    echo "fuzz_${target} found a failing input (left in ${work[$target]}): add it as a regression case"
    failed=1
    continue
  fi
  grep -E '^Done [0-9]+ runs' "${work[$target]}/log" || tail -2 "${work[$target]}/log"
  rm -rf "${work[$target]}"
done
[ "$failed" -eq 0 ]
echo "hardening checks passed"
