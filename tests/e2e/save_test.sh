#!/usr/bin/env bash
# Run 30 rolls with Start Sim, save them under a new name, then save again to
# the same file: the overwrite question appears and Yes replaces the file.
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
wait_for_dialog '^Replace File\?$'
xdotool key --window "$DIALOG" Return 2>/dev/null || true  # Yes: overwrite
wait_until 'cmp -s "$file" "$WORK/first.txt"' || fail "Yes did not replace the file with the faces"

close_with_yes
echo PASS
