#!/usr/bin/env bash
# The robustness checks that CI runs after the tests: every test built with
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests built
# with ThreadSanitizer, and a short libFuzzer run of each reader.
# FUZZ_SECONDS sets the length of each fuzzing run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh > /dev/null
jobs=$(nproc)

# LP_NUM_THREADS=0 (here and below): Mesa's software renderer draws on the
# calling thread instead of threads of its own. Its threads are still running
# when a test process exits, which can crash LeakSanitizer's final scan, and
# ThreadSanitizer cannot see their locking.
export LP_NUM_THREADS=0

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: all tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=address,undefined > /dev/null
cmake --build build-asan -j "$jobs" > /dev/null
(cd build-asan &&
  LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --output-on-failure -j "$jobs")

echo "== ThreadSanitizer: threaded tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=thread > /dev/null
cmake --build build-tsan -j "$jobs" > /dev/null
(cd build-tsan &&
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j "$jobs" \
    -R 'ParallelRunTest|RunTest|SaveTest|ViewInputTest|GuiTest|BatchTest|e2e_')

echo "== libFuzzer: settings readers and input parsing"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF > /dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_run_settings fuzz_view_settings fuzz_input_text > /dev/null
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
