#!/usr/bin/env bash
# Times whole rolls on one thread, two builds of the same program side by
# side (quorvel-bullet-check and a twin), the same rolls, the two taking
# turns round after round so that the machine's drifting speed falls on both
# alike. Prints each one's median rolls per second and the median of the
# rounds' ratios, for:
#   - the Bullet built here (patched, profile-guided) against the system's
#     shared Bullet (quorvel-bullet-check-system), both with the program's
#     scene and roll code, target >= 1.8;
#   - the portable math functions every program uses against the C
#     library's own (quorvel-bullet-check-libm, built here on demand; its
#     faces are not the program's), target >= 0.97.
# Usage: scripts/bullet_bench.sh [ROLLS_A_ROUND [ROUNDS]], on the programs of
# build-bench/ (QUORVEL_BENCH_BUILD=FOLDER for another build)
set -euo pipefail
cd "$(dirname "$0")/.."
rolls=${1:-300}
rounds=${2:-9}
build=${QUORVEL_BENCH_BUILD:-build-bench}  # scripts/bench.sh builds it
built=$build/quorvel-bullet-check

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { "$1" bench "$rolls" | awk '{ print $1 }'; }

# compare A B NAME_A NAME_B TARGET
compare() {
  local a=$1 b=$2 ra rb aRates=() bRates=() ratios=()
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then ra=$(rate "$a"); rb=$(rate "$b")
    else rb=$(rate "$b"); ra=$(rate "$a"); fi
    aRates+=("$ra") bRates+=("$rb")
    ratios+=("$(awk -v a="$ra" -v b="$rb" 'BEGIN { printf "%.4f", a / b }')")
  done
  printf '%-52s %8.1f rolls/s\n' "$3" "$(median "${aRates[@]}")"
  printf '%-52s %8.1f rolls/s\n' "$4" "$(median "${bRates[@]}")"
  printf '%-52s %8.3f  (target >= %s)\n' "ratio, median of the rounds" "$(median "${ratios[@]}")" "$5"
}

echo "Roll benchmark: $rounds rounds of $rolls whole rolls at 0,0,0 on one thread"
if [ -x "$build"/quorvel-bullet-check-system ]; then
  if [ -x "$build"/quorvel-bullet-check-training ]; then
    label="Bullet built here (-O3, LTO, profile-guided, patched)"
  else
    label="Bullet built here (-O3, LTO, patched; no profile)"
  fi
  compare "$built" "$build"/quorvel-bullet-check-system "$label" "the system's shared Bullet" 1.8
else
  echo "(this build links the system's Bullet: no built Bullet to compare it with)"
fi
cmake --build "$build" --target quorvel-bullet-check-libm > /dev/null
compare "$built" "$build"/quorvel-bullet-check-libm "portable math functions (the program's)" \
        "the C library's math functions" 0.97
