#!/usr/bin/env bash
# The Windows build, unpacked from its zip and run under Wine: the batch
# runner's reports and usage errors, its faces and a traced roll against
# the Linux build's (identical, byte for byte), and the desktop program driven as a person
# would (run inside xvfb-run).
# Usage: tests/windows/wine_test.sh ZIP LINUX_QUORVEL_BATCH X_CLOSE_WINDOW
set -euo pipefail
ZIP=$1
LINUX_BATCH=$2
X_CLOSE=$3
here=$(cd "$(dirname "$0")" && pwd)

export WINEDEBUG=-all
# No .NET or HTML engine to offer to download when the prefix is made, and
# no debugger started on a crash (it waited for input and held the test
# until CI's time ran out): a crashed program fails its check at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/quorvel-wine}
unpacked=$(mktemp -d /tmp/quorvel-windows-XXXXXX)
trap 'wineserver -k 2>/dev/null; rm -rf "$unpacked"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A first start of Wine makes its prefix, which takes a while.
wineboot -i > /dev/null 2>&1 || true
# One server for the whole test: by default it ends a few seconds after its
# last client, and a client starting just then loses its connection
# ("wine client error: recvmsg: Connection reset by peer").
wineserver -w
wineserver -p
(cd "$unpacked" && unzip -q "$ZIP")
dir=$(echo "$unpacked"/quorvel-*-win64)
for file in quorvel.exe quorvel-batch.exe README-Windows.txt assets/README.txt \
            assets/textures/one_side.jpg assets/textures/six_side.jpg; do
  [ -f "$dir/$file" ] || fail "the zip has no $file"
done
batch() { (cd "$dir" && wine quorvel-batch.exe "$@"); }

# ---------------------------------------------------------------------------
# The batch runner: a table of arguments, the exit status, and a pattern
# that its standard output (status 0) or standard error (otherwise) holds.
while IFS='|' read -r args status pattern; do
  [ -n "$args" ] || continue
  out=$(mktemp) err=$(mktemp)
  code=0
  # shellcheck disable=SC2086  # the table's arguments split on spaces
  batch $args > "$out" 2> "$err" || code=$?
  tr -d '\r' < "$out" > "$out.lf"
  [ "$code" -eq "$status" ] || fail "quorvel-batch $args: exit $code, expected $status: $(head -c 300 "$err")"
  where=$out.lf
  [ "$status" -eq 0 ] || where=$err
  grep -Eq -- "$pattern" "$where" || fail "quorvel-batch $args: no '$pattern' in: $(head -c 300 "$where")"
  if [ "$status" -eq 2 ]; then
    [ "$(grep -c . "$err")" -eq 1 ] || fail "quorvel-batch $args: the usage error is not one line"
  fi
  rm -f "$out" "$out.lf" "$err"
done <<'TABLE'
--rolls 200 --position 9,0,0 --seed 7|0|^200 rolls, seed 7, position 9\.000, 0\.000, 0\.000 mm
--rolls 200 --position 9,0,0 --seed 7|0|^chi-square vs fair die: [0-9.]+ \(5 degrees of freedom\)
--rolls 40 --position 0,0,-9 --seed 3 --format json|0|"rolls": 40,
--rolls 40 --position 0,0,-9 --seed 3 --format json|0|"counts": \{"1": [0-9]+, "2": [0-9]+, "3": [0-9]+, "4": [0-9]+, "5": [0-9]+, "6": [0-9]+\}
--rolls 20 --sweep x=-9:9:3 --seed 5 --format csv|0|^-9(\.0+)?,0(\.0+)?,0(\.0+)?,20,
--help|0|This Windows build draws no plots
--version|0|^quorvel-batch 1\.4
--rolls 0 --position 0,0,0|2|--rolls takes a whole number from 1 to 1000000000, got '0'
--rolls 10 --position 1,2|2|--position takes three numbers X,Y,Z
--rolls 10 --position 0,0,0 --format xml|2|--format takes text, json or csv
--rolls 10 --sweep x=0:1:2 --plot bias.svg|2|this Windows build draws no plots
--rolls 10 --position 0,0,0 --threads 0|2|--threads
--position 0,0,0|2|--rolls
TABLE

# The report's counts add up, and a faces file holds one face a line with
# "\n" line ends, as the Linux build writes it.
batch --rolls 300 --position -4.5,3,7 --seed 11 --faces 'faces.txt' > /dev/null ||
  fail "a run with --faces failed"
[ "$(grep -c '^[1-6]$' "$dir/faces.txt")" -eq 300 ] || fail "faces.txt does not hold 300 faces"
grep -q $'\r' "$dir/faces.txt" && fail "faces.txt has Windows line ends"

# A run that keeps a checkpoint (replaced every second, its faces written in
# place into a part file) gives the faces of a plain run, and leaves no
# checkpoint or part file behind.
batch --rolls 1500 --position 2,0,-1 --seed 12 --faces plain.txt > /dev/null
batch --rolls 1500 --position 2,0,-1 --seed 12 --faces kept.txt --checkpoint run.ck \
  --checkpoint-every 1 > /dev/null || fail "a run with --checkpoint failed"
cmp -s "$dir/plain.txt" "$dir/kept.txt" || fail "the checkpointed run's faces differ from the plain run's"
ls "$dir" | grep -q 'run\.ck\|kept\.txt\.' && fail "a checkpoint or part file was left: $(ls "$dir")"

# A second run on a checkpoint in use is refused at once; the lock (Windows'
# LockFileEx) goes with the first run, which finishes as if alone.
batch --rolls 1500 --position 2,0,-1 --seed 12 --threads 1 --faces held.txt --checkpoint held.ck \
  > /dev/null &
first=$!
for _ in $(seq 300); do [ -e "$dir/held.ck" ] && break; sleep 0.1; done
code=0
batch --rolls 1500 --position 2,0,-1 --seed 12 --threads 1 --faces held.txt --checkpoint held.ck \
  > /dev/null 2> "$dir/second.err" || code=$?
[ "$code" -eq 2 ] && grep -q "is in use by another run" "$dir/second.err" ||
  fail "a second run on a checkpoint in use was not refused ($code): $(cat "$dir/second.err")"
wait "$first" || fail "the first run on the checkpoint failed"
cmp -s "$dir/plain.txt" "$dir/held.txt" || fail "the first run's faces differ from the plain run's"
ls "$dir" | grep -q 'held\.ck' && fail "a checkpoint or its lock was left: $(ls "$dir")"

# ---------------------------------------------------------------------------
# Faces against the Linux build: byte for byte, 3000 rolls at each of three
# positions, one of them off every axis, and a sweep of two points.
for position in 0,0,0 9,0,0 -4.5,3,-7; do
  batch --rolls 3000 --position "$position" --seed 2026 --faces 'w.txt' > /dev/null
  "$LINUX_BATCH" --rolls 3000 --position "$position" --seed 2026 --faces "$unpacked/l.txt" > /dev/null
  if cmp -s "$dir/w.txt" "$unpacked/l.txt"; then
    echo "faces at $position: 3000 rolls, identical to the Linux build's"
  else
    fail "at $position the faces differ from the Linux build's: $(cmp "$dir/w.txt" "$unpacked/l.txt" 2>&1)"
  fi
done
batch --rolls 100 --sweep y=-9:9:2 --seed 31 --faces 'w.txt' --format csv > "$unpacked/w.csv"
"$LINUX_BATCH" --rolls 100 --sweep y=-9:9:2 --seed 31 --faces "$unpacked/l.txt" --format csv > "$unpacked/l.csv"
cmp -s "$dir/w.txt" "$unpacked/l.txt" || fail "a sweep's faces differ from the Linux build's"
# Positions, rolls and counts; the p-values are the C runtimes' own
# double-precision arithmetic, not a roll's.
cmp -s <(tr -d '\r' < "$unpacked/w.csv" | cut -d, -f1-10) <(cut -d, -f1-10 "$unpacked/l.csv") ||
  fail "a sweep's counts differ from the Linux build's"

# A roll step by step: every state of every step, as the Linux build's.
batch --rolls 20 --position -4.5,3,-7 --seed 7 --trace 13 | tr -d '\r' > "$unpacked/w-trace.csv"
"$LINUX_BATCH" --rolls 20 --position -4.5,3,-7 --seed 7 --trace 13 > "$unpacked/l-trace.csv"
cmp -s "$unpacked/w-trace.csv" "$unpacked/l-trace.csv" ||
  fail "a traced roll differs from the Linux build's: $(cmp "$unpacked/w-trace.csv" "$unpacked/l-trace.csv" 2>&1)"
echo "a traced roll: $(($(wc -l < "$unpacked/l-trace.csv") - 1)) states, identical to the Linux build's"
# A fit's every position: the same positions chosen from the same rolls.
fit=(--fit 30,12,14,40,16,8 --rolls 2 --seed 3 --format csv)
batch "${fit[@]}" 2>/dev/null | tr -d '\r' > "$unpacked/w-fit.csv"
"$LINUX_BATCH" "${fit[@]}" 2>/dev/null > "$unpacked/l-fit.csv"
cmp -s "$unpacked/w-fit.csv" "$unpacked/l-fit.csv" ||
  fail "a fit differs from the Linux build's: $(cmp "$unpacked/w-fit.csv" "$unpacked/l-fit.csv" 2>&1)"
echo "a fit: $(($(wc -l < "$unpacked/l-fit.csv") - 1)) positions, identical to the Linux build's"

# ---------------------------------------------------------------------------
# The desktop program, driven with the same helpers as the Linux build's
# end-to-end tests, through a wrapper that starts it under Wine.
launcher="$unpacked/quorvel-under-wine"
printf '#!/bin/sh\nexec wine "%s/quorvel.exe"\n' "$dir" > "$launcher"
chmod +x "$launcher"
"$here/gui_test.sh" "$launcher" "$X_CLOSE" "$dir/assets" ${QUORVEL_SCREENSHOT:-} || fail "the desktop program under Wine"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo PASS
