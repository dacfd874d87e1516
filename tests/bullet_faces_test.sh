#!/usr/bin/env bash
# The Bullet built here against the system's: byte-identical faces, step
# counts and settling over 500 rolls at each of four positions (2000 rolls),
# and the pinned faces of seed 99 at the centre from both.
# Arguments: BUILT_CHECK SYSTEM_CHECK (quorvel-bullet-check and its -system twin).
set -euo pipefail
built=$1
system=$2
work=$(mktemp -d /tmp/quorvel-bullet-XXXXXX)
trap 'rm -rf "$work"' EXIT
positions=(0,0,0 9,0,0 -4.5,3,7 2,-9,-1.25)

"$built" faces 2026 500 "${positions[@]}" > "$work/built.txt" &
"$system" faces 2026 500 "${positions[@]}" > "$work/system.txt"
wait $!
[ "$(wc -l < "$work/built.txt")" -eq 2000 ] || { echo "FAIL: the built Bullet rolled $(wc -l < "$work/built.txt") rolls" >&2; exit 1; }
if ! cmp -s "$work/built.txt" "$work/system.txt"; then
  echo "FAIL: the two Bullets differ; first differing roll (face steps settled):" >&2
  diff "$work/built.txt" "$work/system.txt" | head -4 >&2
  exit 1
fi

pinned=6632143442132444612155263136652261665523
for check in "$built" "$system"; do
  faces=$("$check" faces 99 40 0,0,0 | cut -c1 | tr -d '\n')
  [ "$faces" = "$pinned" ] || { echo "FAIL: $check rolled $faces for seed 99" >&2; exit 1; }
done
echo "PASS: 2000 rolls alike, pinned faces alike"
