#!/usr/bin/env bash
# The bias map as a person uses it: opened with its shortcut while typing in
# X, a five-point sweep of 20 rolls along X, a click on the fourth point,
# the X input showing that point, and the sweep saved as CSV.
source "$(dirname "$0")/lib.sh"

click_in() {  # window, window-relative x y
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.1
  xdotool click 1
  sleep 0.2
}

# Replaces a field's text in the bias map window and leaves it with Tab.
type_in_map() {
  click_in "$MAP" "$1" "$2"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$3"
  xdotool key Tab
  sleep 0.2
}

# The text of the main window's X input, selected and copied as a person
# would copy it (Ctrl+C copies the selection while the input has the keyboard).
# The first copy makes the program the clipboard's owner; until it has
# handled the key there is none and xclip prints nothing, so it is asked
# again for up to 5 s.
x_input_text() {
  click_at 110 82
  xdotool key --clearmodifiers ctrl+a
  xdotool key --clearmodifiers ctrl+c
  local text="" attempt
  for attempt in $(seq 1 50); do
    sleep 0.1
    text=$(xclip -o -selection clipboard 2>/dev/null) && [ -n "$text" ] && break
  done
  printf '%s\n' "$text"
}

start_app

# Ctrl+B with the keyboard in the X input.
click_at 110 82
xdotool key --clearmodifiers ctrl+b
MAP=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quorvel Bias Map$' | head -1)
[ -n "$MAP" ] || fail "Ctrl+B did not open the bias map"
xdotool windowmove "$MAP" 420 0
sleep 0.5
[ "$(x_input_text)" = "0.00" ] || fail "Ctrl+B changed the X input to '$(x_input_text)'"

# X from -9 to 9 in 5 steps, 20 rolls a point, then Start.
type_in_map 500 22 5
type_in_map 700 22 20
click_in "$MAP" 50 57

# Save CSV is greyed out until the sweep is over; then its chooser opens.
out="$WORK/map.csv"
for i in $(seq 1 60); do
  click_in "$MAP" 160 57
  CHOOSER=$(xdotool search --onlyvisible --name '^Save Bias Map As$' 2>/dev/null | head -1 || true)
  [ -n "$CHOOSER" ] && break
  sleep 1
done
[ -n "$CHOOSER" ] || fail "the sweep did not end, or Save CSV did not open its chooser"
save_as "$out"
wait_until '[ -f "$out" ]' || fail "the bias map was not saved"
[ "$(wc -l < "$out")" -eq 6 ] || fail "map.csv has $(wc -l < "$out") lines, not a header and 5 points"
awk -F, 'NR > 1 && $4 != 20 { exit 1 }' "$out" || fail "a point of map.csv was not rolled 20 times"
[ "$(awk -F, 'NR > 1 { printf "%s ", $1 }' "$out")" = \
  "-9.000000 -4.500000 0.000000 4.500000 9.000000 " ] || fail "map.csv has other points"

# The fourth point (X 4.5) is drawn at x 514 of the window, in the chart's middle.
xdotool mousemove --window "$MAP" 514 330
sleep 0.5
click_in "$MAP" 514 330
[ "$(x_input_text)" = "4.50" ] || fail "after the click the X input shows '$(x_input_text)', not 4.50"

close_with_yes
awk '$1 == "XPOS" { exit !($3 == 4.5) }' "$WORK/assets/settings.txt" ||
  fail "X was not stored as 4.5"
echo PASS
