#!/usr/bin/env bash
# A session as a person has it: the menu's keys right after start-up and
# over the view, a count typed and started without leaving the field, full
# paths typed into both save dialogs, a roll watched from its results line,
# a one-pixel drag, then close.
source "$(dirname "$0")/lib.sh"

out="$WORK/saved here"  # typed as absolute paths, space and all
mkdir -p "$out"

setting() {  # the value of a record in the settings written at close
  awk -v key="$1" '$1 == key { print $3 }' "$WORK/assets/settings.txt"
}

# Presses Ctrl+S until Save Results is available and its dialog opens.
ctrl_s_until_dialog() {
  local i
  for i in $(seq 1 60); do
    xdotool key ctrl+s
    sleep 0.3
    CHOOSER=$(xdotool search --onlyvisible --name '^Save Results As$' 2>/dev/null | head -1 || true)
    [ -n "$CHOOSER" ] && return 0
    sleep 0.5
  done
  fail "Ctrl+S did not open the save dialog after the run"
}

start_app

# Ctrl+T with the pointer over the results pane, right after start-up: the
# view has the keyboard, and passes the key on to the menu.
xdotool mousemove --window "$MAIN" 200 400
xdotool key ctrl+t

# Ctrl+S over the view saves (once the run of 10 is over) and moves nothing.
xdotool mousemove --window "$MAIN" 300 150
ctrl_s_until_dialog
save_as "$out/first.txt"
wait_until '[ -f "$out/first.txt" ]' || fail "the typed absolute path was not saved"
[ "$(wc -l < "$out/first.txt")" -eq 10 ] || fail "first.txt: $(wc -l < "$out/first.txt") lines, not 10"

# Reset Sim, keeping the settings.
xdotool key ctrl+e
answer '^Reset Sim$' Yes

# 60 typed into Num Rolls, then Ctrl+T without leaving the field.
click_at 147 217
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "60"
xdotool key ctrl+t
ctrl_s_until_dialog
save_as "$out/second.txt"
wait_until '[ -f "$out/second.txt" ]' || fail "the second save was not written"
lines=$(wc -l < "$out/second.txt")
[ "$lines" -eq 70 ] || fail "second.txt holds $lines faces, not 10 + 60"

# Statistics: its own save dialog, with a full path typed.
xdotool key ctrl+g
STATS=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quorvel Statistics$' | head -1)
[ -n "$STATS" ] || fail "Ctrl+G did not open the statistics window"
sleep 0.5
xdotool mousemove --window "$STATS" 475 291
sleep 0.1
xdotool click 1
wait_for_dialog '^Save Statistics As$'
save_as "$out/stats.csv"
wait_until '[ -f "$out/stats.csv" ]' || fail "the statistics were not saved at the typed path"
head -1 "$out/stats.csv" | grep -q '^face,count,frequency' || fail "stats.csv has no header"
total=$(awk -F, 'NR > 1 { n += $2 } END { print n }' "$out/stats.csv")
[ "$total" -eq 60 ] || fail "stats.csv counts $total rolls, not the run's 60"
"$X_CLOSE_WINDOW" "$STATS"
sleep 0.5

# A double-click on a line of the results plays that roll in a window of
# its own.
xdotool mousemove --window "$MAIN" 60 300
sleep 0.2
xdotool click --repeat 2 --delay 80 1
WATCH=$(timeout 10 xdotool search --sync --onlyvisible --name '^Watch Roll$' | head -1)
[ -n "$WATCH" ] || fail "a double-click on a result line did not open Watch Roll"
sleep 0.5
"$X_CLOSE_WINDOW" "$WATCH"
wait_until '! xdotool search --onlyvisible --name "^Watch Roll\$" > /dev/null 2>&1' ||
  fail "Watch Roll did not close"

# A one-pixel drag to the left in the view moves the point by one pixel's
# worth (2 x 163 / 1280 mm on this screen), not from where a drag last ended.
xdotool mousemove --window "$MAIN" 297 150
sleep 0.2
xdotool mousedown 1
sleep 0.1
xdotool mousemove --window "$MAIN" 296 150
sleep 0.1
xdotool mouseup 1
sleep 0.3

close_with_yes

[ "$(setting NUMTIMES)" = 60 ] || fail "NUMTIMES is $(setting NUMTIMES)"
[ "$(setting YPOS)" = 0.000000 ] || fail "the keys moved Y to $(setting YPOS)"
awk -v x="$(setting XPOS)" 'BEGIN { exit !(x > 0.2 && x < 0.3) }' ||
  fail "a one-pixel drag moved X to $(setting XPOS)"
echo PASS
