#!/usr/bin/env bash
# Measures the CPU time the desktop program takes while it sits idle for
# five seconds. Needs a display (run it through tests/with_xvfb.sh).
set -euo pipefail
quorvel=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/quorvel-idle-XXXXXX)
cp -r "$root/assets" "$work/assets"
(cd "$work" && exec "$quorvel") &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
sleep 2  # let it start and draw
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 5
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" \
  'BEGIN { printf "idle desktop program over 5 s: %.2f%% of one core  (target < 2%%)\n", 100 * t / hz / 5 }'
