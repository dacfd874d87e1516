#!/usr/bin/env bash
# Times a whole fit with the default settings (every stage, --rolls at its
# default) on all this machine's cores, against its target of 10 minutes,
# and prints the answer beside the position the counts were rolled at.
# Then a smaller fit as quorvel-batch on two threads and as an MPI job of
# one and of two single-threaded processes, to show that a fit spreads over
# processes as a run does. Exits 1 when the default fit misses its target.
# Usage: scripts/fit_bench.sh [COUNTS]   (default: 600 rolls at 6,-3,2), on the
# programs of build-bench/ (QUORVEL_BENCH_BUILD=FOLDER for another build)
set -euo pipefail
cd "$(dirname "$0")/.."
counts=${1:-59,71,54,178,111,127}  # quorvel-batch --rolls 600 --position 6,-3,2 --seed 4
target=600
build=${QUORVEL_BENCH_BUILD:-build-bench}  # scripts/bench.sh builds it
batch=$build/quorvel-batch
mpi=$build/quorvel-batch-mpi
work=$(mktemp -d /tmp/quorvel-fit-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

seconds() {  # command...: its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > "$work/out" 2> "$work/err"
  end=$(date +%s.%N)
  awk "BEGIN { print $end - $start }"
}

echo "default fit of $counts (rolled at 6,-3,2) on $(nproc) cores:"
whole=$(seconds "$batch" --fit "$counts" --seed 1)
grep -E "Positions searched|Most likely|within|box" "$work/out" | sed 's/^/  /'
printf '  wall time %.0f s, target %d s: %s\n' "$whole" "$target" \
  "$(awk "BEGIN { print ($whole <= $target) ? \"met\" : \"MISSED\" }")"

if [ -x "$mpi" ]; then
  small=(--fit "$counts" --seed 1 --rolls 60)
  plain=$(seconds "$batch" "${small[@]}" --threads 2)
  one=$(seconds scripts/mpirun.sh -np 1 "$mpi" "${small[@]}" --threads 1)
  two=$(seconds scripts/mpirun.sh -np 2 "$mpi" "${small[@]}" --threads 1)
  printf 'fit at 60 rolls a position: quorvel-batch on 2 threads %.1f s;\n' "$plain"
  printf '  MPI, 1 process of 1 thread %.1f s, 2 processes of 1 thread %.1f s (%.2f x)\n' \
    "$one" "$two" "$(awk "BEGIN { print $one / $two }")"
fi
awk "BEGIN { exit !($whole <= $target) }"
