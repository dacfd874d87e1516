#!/usr/bin/env bash
# Measures the CPU time the desktop program takes while its Watch Roll
# window plays a roll at real time (60 frames a second at most), and once
# it is paused, five seconds each. Needs a display (run it through
# tests/with_xvfb.sh) and xdotool.
set -euo pipefail
quorvel=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/quorvel-watch-XXXXXX)
cp -r "$root/assets" "$work/assets"
(cd "$work" && XDG_CONFIG_HOME="$work/config" exec "$quorvel") &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel v' | head -1)
xdotool key --window "$main" ctrl+t  # a run of the default 10 rolls
sleep 2
xdotool key --window "$main" ctrl+w  # opens on the last roll and plays it
watch=$(timeout 20 xdotool search --sync --onlyvisible --name '^Watch Roll$' | head -1)
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
share() {  # ticks over 5 s as a share of one core
  awk -v t="$1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f%%", 100 * t / hz / 5 }'
}
before=$(ticks); sleep 5; after=$(ticks)
echo "Watch Roll playing at real time, over 5 s: $(share $((after - before))) of one core  (target < 25%)"
xdotool key --window "$watch" space
sleep 0.5
before=$(ticks); sleep 5; after=$(ticks)
echo "Watch Roll paused, over 5 s: $(share $((after - before))) of one core  (the idle program: < 2%)"
