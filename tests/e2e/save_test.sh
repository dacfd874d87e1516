#!/usr/bin/env bash
# Run 30 rolls with Start Sim, save them under a new name, then save again to
# the same file: the overwrite question appears, Return and Escape keep the
# file, and a click on Yes replaces it.
source "$(dirname "$0")/lib.sh"

start_app
type_into 147 217 "30"
click_at 70 478  # Start Sim

open_save_chooser
save_as "my_rolls.txt"
file="$WORK/my_rolls.txt"
wait_until '[ -f "$file" ] && [ "$(wc -l < "$file")" -eq 30 ]' || fail "no file of 30 lines was written"
lines=$(wc -l < "$file")
[ "$lines" -eq 30 ] || fail "expected 30 lines, got $lines"
grep -qvx '[1-6]' "$file" && fail "a line is not a face 1 to 6"
[ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\n' ] || fail "no line end after the last face"
cp "$file" "$WORK/first.txt"

echo "scribbled over" > "$file"
open_save_chooser
save_as "my_rolls.txt"
# A stray Return, then Escape, answer No: the file stays and the chooser
# opens again.
for key in Return Escape; do
  wait_for_dialog '^Replace File\?$'
  xdotool key --window "$DIALOG" "$key" 2>/dev/null || true
  CHOOSER=$(timeout 10 xdotool search --sync --onlyvisible --name '^Save Results As$' | head -1)
  [ -n "$CHOOSER" ] || fail "$key at the overwrite question did not go back to the chooser"
  [ "$(cat "$file")" = "scribbled over" ] || fail "$key at the overwrite question replaced the file"
  sleep 0.3
  save_as "my_rolls.txt"
done
# Yes takes a deliberate click; it sits left of No, at the window's foot.
wait_for_dialog '^Replace File\?$'
eval "$(xdotool getwindowgeometry --shell "$DIALOG")"
xdotool mousemove --window "$DIALOG" $((WIDTH - 125)) $((HEIGHT - 21)) click 1
wait_until 'cmp -s "$file" "$WORK/first.txt"' || fail "Yes did not replace the file with the faces"

close_with_yes
echo PASS
