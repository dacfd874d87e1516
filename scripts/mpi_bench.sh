#!/usr/bin/env bash
# Compares quorvel-batch-mpi with quorvel-batch on this machine, round after
# round so that the machine's drifting speed falls on both alike:
#   one process on T threads   against quorvel-batch --threads T (all cores)
#   two processes of 1 thread  against quorvel-batch --threads 2
# Each figure is the rolls per second of the rolling itself (the report's
# "seconds"); the whole commands' wall times, mpirun's start included, are
# shown besides. Usage: scripts/mpi_bench.sh [ROLLS_A_ROUND [ROUNDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
rolls=${1:-1000}
rounds=${2:-6}
threads=$(nproc)
batch=build/quorvel-batch
mpi=build/quorvel-batch-mpi
[ -x "$mpi" ] || { echo "mpi_bench.sh: $mpi is not built (scripts/packages.sh mpi, then build)" >&2; exit 1; }

declare -A rolled seconds wall
measure() {  # name, command...
  local name=$1; shift
  local start end out
  start=$(date +%s.%N)
  out=$("$@")
  end=$(date +%s.%N)
  rolled[$name]=$(( ${rolled[$name]:-0} + $(sed -E 's/.*"rolls": ([0-9]+).*/\1/' <<<"$out") ))
  seconds[$name]=$(awk -v a="${seconds[$name]:-0}" -v b="$(sed -E 's/.*"seconds": ([0-9.]+).*/\1/' <<<"$out")" 'BEGIN { print a + b }')
  wall[$name]=$(awk -v a="${wall[$name]:-0}" -v s="$start" -v e="$end" 'BEGIN { print a + e - s }')
}
run=(--rolls "$rolls" --position 0,0,0 --format json)
for round in $(seq 1 "$rounds"); do
  measure plainAll "$batch" "${run[@]}" --seed "$round" --threads "$threads"
  measure mpiOne scripts/mpirun.sh -np 1 "$mpi" "${run[@]}" --seed "$round" --threads "$threads"
  measure plainTwo "$batch" "${run[@]}" --seed "$round" --threads 2
  measure mpiTwo scripts/mpirun.sh -np 2 "$mpi" "${run[@]}" --seed "$round" --threads 1
done
rate() { awk -v r="${rolled[$1]}" -v s="${seconds[$1]}" 'BEGIN { printf "%.1f", r / s }'; }
wallRate() { awk -v r="${rolled[$1]}" -v s="${wall[$1]}" 'BEGIN { printf "%.1f", r / s }'; }
echo "MPI benchmark: $rounds rounds of $rolls rolls each, position 0,0,0"
printf '%-44s %10s rolls/s  (%s with start-up)\n' \
  "quorvel-batch --threads $threads" "$(rate plainAll)" "$(wallRate plainAll)" \
  "mpirun -np 1 quorvel-batch-mpi --threads $threads" "$(rate mpiOne)" "$(wallRate mpiOne)" \
  "quorvel-batch --threads 2" "$(rate plainTwo)" "$(wallRate plainTwo)" \
  "mpirun -np 2 quorvel-batch-mpi --threads 1" "$(rate mpiTwo)" "$(wallRate mpiTwo)"
awk -v a="$(rate mpiOne)" -v b="$(rate plainAll)" -v t="$threads" \
  'BEGIN { printf "one process / quorvel-batch, %d threads        %6.3f  (target >= 0.98)\n", t, a / b }'
awk -v a="$(rate mpiTwo)" -v b="$(rate plainTwo)" \
  'BEGIN { printf "two processes x 1 thread / quorvel-batch, 2     %6.3f  (target >= 0.95)\n", a / b }'
