#!/usr/bin/env bash
# Start with prepared settings, type a position; Escape alone asks nothing
# and the program goes on; close: No keeps the program, Yes writes the
# settings and exits with status 0.
source "$(dirname "$0")/lib.sh"

printf 'SIGDIGIT : 3\nNUMTIMES : 77\nXPOS : 1.000000\nYPOS : -2.500000\nZPOS : 0.000000\nZACTIVE : 0' \
  > "$WORK/assets/settings.txt"
start_app

type_into 119 82 "4.5"

# Escape in the field, then in the view: no question, no close.
for at in "119 82" "300 150"; do
  xdotool mousemove --window "$MAIN" $at
  sleep 0.2
  xdotool key Escape
  sleep 0.5
  [ -z "$(xdotool search --onlyvisible --name '^Close Quorvel$' 2>/dev/null || true)" ] ||
    fail "Escape at $at asked to close the program"
  kill -0 "$APP_PID" 2>/dev/null || fail "Escape at $at ended the program"
done

close_main_window
answer '^Close Quorvel$' No
kill -0 "$APP_PID" 2>/dev/null || fail "answering No ended the program"

close_with_yes

expected=$'SIGDIGIT : 3\nNUMTIMES : 77\nXPOS : 4.500000\nYPOS : -2.500000\nZPOS : 0.000000\nZACTIVE : 0'
has_text "$WORK/assets/settings.txt" "$expected" ||
  fail "settings written at close: '$(cat "$WORK/assets/settings.txt")'"
[ -f "$WORK/assets/gsettings.txt" ] || fail "the view settings were not written"
echo "PASS"
