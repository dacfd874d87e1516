#!/usr/bin/env bash
# A session as a person has it: the menu's keys right after start-up and
# over the view, a count typed and started without leaving the field, full
# paths typed into both save dialogs, a roll watched from its results line
# and another at five times real time to its end, a one-pixel drag, then
# close.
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
# The run is seeded with the second it starts in.
seed_from=$(date +%s)
xdotool key ctrl+t
seed_to=$(($(date +%s) + 1))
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
xdotool mousemove --window "$STATS" 475 329  # Save Statistics...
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

# Speed x5 plays a roll to its end within 10 s. The roll is one that rests
# within 40 s of the roll's time whichever second seeded the run (a roll
# takes 15 to 60 s), so that x5 plays it in 8 s; and in no less than 3/4
# of the shortest of them over 5.
BATCH=$(dirname "$QUORVEL")/quorvel-batch
[ -x "$BATCH" ] || fail "no quorvel-batch beside the program to find a short roll with"
roll_steps() {  # seed roll
  "$BATCH" --rolls 60 --position 0,0,0 --seed "$1" --trace "$2" --format csv | tail -1 | cut -d, -f1
}
short_roll="" least_steps=""
for roll in $(seq 1 60); do
  most=0 least=1000000
  for seed in $(seq "$seed_from" "$seed_to"); do
    steps=$(roll_steps "$seed" "$roll")
    [ "$steps" -gt "$most" ] && most=$steps
    [ "$steps" -lt "$least" ] && least=$steps
  done
  if [ "$most" -le 2400 ]; then
    short_roll=$roll least_steps=$least
    break
  fi
done
[ -n "$short_roll" ] || fail "no roll of the run rests within 40 s"
# Window-relative places in Watch Roll at its first size, 640 x 640.
xdotool mousemove --window "$WATCH" 470 491  # the Speed list
sleep 0.1
xdotool click 1
sleep 0.5
xdotool key Down Down Return  # from real time past x2 to x5
sleep 0.3
time_shown() {  # the picture of the roll's time shown beside the slider
  import -window "$WATCH" -crop 170x25+460+444 +repage png:- | md5sum
}
xdotool mousemove --window "$WATCH" 100 22  # the Roll field
sleep 0.1
xdotool click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$short_roll"
begun=$(date +%s.%N)
xdotool key Return  # plays it from the launch
sleep 0.5
ended=""
previous=$(time_shown)
while awk -v b="$begun" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - b < 10) }'; do
  sleep 0.5
  now=$(time_shown)
  if [ "$now" = "$previous" ]; then
    ended=$(date +%s.%N)
    break
  fi
  previous=$now
done
[ -n "$ended" ] || fail "roll $short_roll at x5 had not ended 10 s after it started"
# At its end a step forward moves nothing; before it, it would.
xdotool mousemove --window "$WATCH" 305 491  # Step >
sleep 0.1
xdotool click 1
sleep 0.5
[ "$(time_shown)" = "$previous" ] || fail "roll $short_roll at x5 stood still before its end"
awk -v b="$begun" -v e="$ended" -v s="$least_steps" 'BEGIN { exit !(e - b >= 0.75 * s / 60 / 5) }' ||
  fail "roll $short_roll ($least_steps steps or more) ended after $(awk -v b="$begun" -v e="$ended" 'BEGIN { print e - b }') s: faster than x5"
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
