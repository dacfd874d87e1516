#!/usr/bin/env bash
# The robustness checks that CI runs after the tests: every test built with
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests built
# with ThreadSanitizer, and a short libFuzzer run of each reader.
# FUZZ_SECONDS sets the length of each fuzzing run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/packages.sh program tests hardening
jobs=$(nproc)

# LP_NUM_THREADS=0 (in the test presets): Mesa's software renderer draws on
# the calling thread instead of threads of its own. Its threads are still
# running when a test process exits, which can crash LeakSanitizer's final
# scan, and ThreadSanitizer cannot see their locking.

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: all tests"
cmake --preset asan > /dev/null
cmake --build --preset asan -j "$jobs" > /dev/null
ctest --preset asan -j "$jobs"

echo "== ThreadSanitizer: the tests labelled 'threads'"
cmake --preset tsan > /dev/null
cmake --build --preset tsan -j "$jobs" > /dev/null
ctest --preset tsan -j "$jobs"

echo "== libFuzzer: settings readers and input parsing"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$jobs" > /dev/null
for target in run_settings view_settings input_text; do
  corpus="fuzz/corpus/${target}"
  work=$(mktemp -d)
  cp "$corpus"/* "$work"/
  echo "-- fuzz_${target}"
  if ! (cd "$work" && "$root/build-fuzz/fuzz/fuzz_${target}" -max_total_time="${FUZZ_SECONDS:-60}" \
          "$work" > "$work/log" 2>&1); then
    cat "$work/log"
    echo "fuzz_${target} found a failing input (left in $work): add it as a regression case"
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$work/log" || tail -2 "$work/log"
  rm -rf "$work"
done
echo "hardening checks passed"
