#!/usr/bin/env bash
# Without a display the program says so in one line and fails.
set -u
QUORVEL=$1
err=$(mktemp)
status=0
env -u DISPLAY "$QUORVEL" 2>"$err" >/dev/null || status=$?
lines=$(wc -l < "$err")
cat "$err"
rm -f "$err"
[ "$status" -ne 0 ] || { echo "FAIL: exit status 0 without a display"; exit 1; }
[ "$lines" -eq 1 ] || { echo "FAIL: expected one line on stderr, got $lines"; exit 1; }
echo PASS
