#!/usr/bin/env bash
# Times whole rolls on one thread with the Bullet built here and with the
# system's shared Bullet, side by side: the same program (quorvel-bullet-check
# and quorvel-bullet-check-system), the same rolls, the two taking turns
# round after round so that the machine's drifting speed falls on both alike.
# Prints each one's median rolls per second and the median of the rounds'
# ratios. Usage: scripts/bullet_bench.sh [ROLLS_A_ROUND [ROUNDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
rolls=${1:-300}
rounds=${2:-9}
built=build/quorvel-bullet-check
system=build/quorvel-bullet-check-system
if [ ! -x "$system" ]; then
  echo "bullet_bench.sh: this build links the system's Bullet, so there is nothing to compare" >&2
  exit 0
fi
rate() { "$1" bench "$rolls" | awk '{ print $1 }'; }
builtRates=() systemRates=() ratios=()
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then b=$(rate "$built"); s=$(rate "$system")
  else s=$(rate "$system"); b=$(rate "$built"); fi
  builtRates+=("$b") systemRates+=("$s")
  ratios+=("$(awk -v b="$b" -v s="$s" 'BEGIN { printf "%.4f", b / s }')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "Bullet benchmark: $rounds rounds of $rolls whole rolls at 0,0,0 on one thread"
printf 'Bullet built here (static, -O3, LTO, no profiler)  %8.1f rolls/s\n' "$(median "${builtRates[@]}")"
printf "the system's shared Bullet                         %8.1f rolls/s\n" "$(median "${systemRates[@]}")"
printf 'built / system, median of the rounds               %8.3f  (target >= 1.2)\n' "$(median "${ratios[@]}")"
