#!/usr/bin/env bash
# Measures what resumable and MPI runs cost against a plain quorvel-batch
# run, round after round so that the machine's drifting speed falls on all
# alike:
#   checkpointed every second (faces written) against the same without one
#   a sweep of ten points at one position against the same rolls in one run
#   one MPI process on T threads   against quorvel-batch --threads T (all cores)
#   two MPI processes of 1 thread  against quorvel-batch --threads 2
# Each figure is the rolls per second of the rolling itself (the report's
# "seconds"); the whole commands' wall times, mpirun's start included, are
# shown besides. Usage: scripts/runner_bench.sh [ROLLS_A_ROUND [ROUNDS]], on
# the programs of build-bench/ (QUORVEL_BENCH_BUILD=FOLDER for another build)
set -euo pipefail
cd "$(dirname "$0")/.."
rolls=${1:-1000}
rounds=${2:-9}
threads=$(nproc)
build=${QUORVEL_BENCH_BUILD:-build-bench}  # scripts/bench.sh builds it
batch=$build/quorvel-batch
mpi=$build/quorvel-batch-mpi
[ -x "$mpi" ] || { echo "runner_bench.sh: $mpi is not built (scripts/packages.sh mpi, then build)" >&2; exit 1; }
work=$(mktemp -d /tmp/quorvel-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

declare -A rolled seconds wall rates
measure() {  # name, command...
  local name=$1; shift
  local start end out r t
  start=$(date +%s.%N)
  out=$("$@")
  end=$(date +%s.%N)
  # A sweep's JSON is a list of points: their rolls add up, the time is the run's.
  r=$(grep -o '"rolls": [0-9]*' <<<"$out" | awk '{ n += $2 } END { print n }')
  t=$(grep -o '"seconds": [0-9.]*' <<<"$out" | head -1 | awk '{ print $2 }')
  rolled[$name]=$(( ${rolled[$name]:-0} + r ))
  seconds[$name]=$(awk -v a="${seconds[$name]:-0}" -v b="$t" 'BEGIN { print a + b }')
  wall[$name]=$(awk -v a="${wall[$name]:-0}" -v s="$start" -v e="$end" 'BEGIN { print a + e - s }')
  rates[$name,$round]=$(awk -v r="$r" -v t="$t" 'BEGIN { print r / t }')
}
# The median over the rounds of each round's ratio: a round whose machine
# was slower for both sides of a pair leaves the ratio as it is.
ratio() {  # name, against
  for round in $(seq 1 "$rounds"); do
    awk -v a="${rates[$1,$round]}" -v b="${rates[$2,$round]}" 'BEGIN { print a / b }'
  done | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
run=(--rolls "$rolls" --position 0,0,0 --format json)
for round in $(seq 1 "$rounds"); do
  measure plainFaces "$batch" "${run[@]}" --seed "$round" --faces "$work/faces"
  # The same rolls: point p of the sweep takes rolls p x N to (p + 1) x N - 1.
  measure sweep "$batch" --rolls $((rolls / 10)) --sweep x=0:0:10 --format json --seed "$round" \
    --faces "$work/faces"
  measure checkpointed "$batch" "${run[@]}" --seed "$round" --faces "$work/faces" \
    --checkpoint "$work/checkpoint" --checkpoint-every 1
  measure plainAll "$batch" "${run[@]}" --seed "$round" --threads "$threads"
  measure mpiOne scripts/mpirun.sh -np 1 "$mpi" "${run[@]}" --seed "$round" --threads "$threads"
  measure plainTwo "$batch" "${run[@]}" --seed "$round" --threads 2
  measure mpiTwo scripts/mpirun.sh -np 2 "$mpi" "${run[@]}" --seed "$round" --threads 1
done
rate() { awk -v r="${rolled[$1]}" -v s="${seconds[$1]}" 'BEGIN { printf "%.1f", r / s }'; }
wallRate() { awk -v r="${rolled[$1]}" -v s="${wall[$1]}" 'BEGIN { printf "%.1f", r / s }'; }
echo "runner benchmark: $rounds rounds of $rolls rolls each, position 0,0,0"
printf '%-44s %10s rolls/s  (%s with start-up)\n' \
  "quorvel-batch --faces" "$(rate plainFaces)" "$(wallRate plainFaces)" \
  "quorvel-batch --sweep x=0:0:10 --faces" "$(rate sweep)" "$(wallRate sweep)" \
  "quorvel-batch --faces --checkpoint, every 1 s" "$(rate checkpointed)" "$(wallRate checkpointed)" \
  "quorvel-batch --threads $threads" "$(rate plainAll)" "$(wallRate plainAll)" \
  "mpirun -np 1 quorvel-batch-mpi --threads $threads" "$(rate mpiOne)" "$(wallRate mpiOne)" \
  "quorvel-batch --threads 2" "$(rate plainTwo)" "$(wallRate plainTwo)" \
  "mpirun -np 2 quorvel-batch-mpi --threads 1" "$(rate mpiTwo)" "$(wallRate mpiTwo)"
echo "median of the rounds' ratios:"
printf 'checkpointed every 1 s / not checkpointed       %6.3f  (target >= 0.99)\n' \
  "$(ratio checkpointed plainFaces)"
printf 'sweep / the same rolls in one run              %6.3f  (target >= 0.97)\n' \
  "$(ratio sweep plainFaces)"
printf 'one process / quorvel-batch, %d threads         %6.3f  (target >= 0.98)\n' "$threads" \
  "$(ratio mpiOne plainAll)"
printf 'two processes x 1 thread / quorvel-batch, 2     %6.3f  (target >= 0.95)\n' \
  "$(ratio mpiTwo plainTwo)"
