#!/usr/bin/env bash
# Start with prepared settings, type a position, close: No keeps the program,
# Yes writes the settings and exits with status 0.
source "$(dirname "$0")/lib.sh"

printf 'SIGDIGIT : 3\nNUMTIMES : 77\nXPOS : 1.000000\nYPOS : -2.500000\nZPOS : 0.000000\nZACTIVE : 0' \
  > "$WORK/assets/settings.txt"
start_app

type_into 119 82 "4.5"

close_main_window
answer '^Close Quorvel$' No
kill -0 "$APP_PID" 2>/dev/null || fail "answering No ended the program"

close_main_window
answer '^Close Quorvel$' Yes
status=0
wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

expected=$'SIGDIGIT : 3\nNUMTIMES : 77\nXPOS : 4.500000\nYPOS : -2.500000\nZPOS : 0.000000\nZACTIVE : 0'
actual=$(cat "$WORK/assets/settings.txt"; echo x)
actual=${actual%x}
[ "$actual" = "$expected" ] || fail "settings written at close: '$actual'"
[ -f "$WORK/assets/gsettings.txt" ] || fail "the view settings were not written"
echo "PASS"
