#!/usr/bin/env bash
# The Windows desktop program under Wine, as a person uses it: started from
# a folder without assets\ (so it keeps its files in the assets\ beside
# quorvel.exe), a screenshot of its window, a 30-roll run saved to a file,
# then closed with Yes, which writes both settings files.
# Usage: gui_test.sh LAUNCHER X_CLOSE_WINDOW EXE_ASSETS [SCREENSHOT]
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$2"
EXE_ASSETS=$3
SHOT=${4:-$WORK/window.png}
rm -f "$EXE_ASSETS/settings.txt" "$EXE_ASSETS/gsettings.txt"

start_app
# The window is drawn: its controls give the picture many colours. The
# view is a child OpenGL window, and Wine 8 on Xvfb does not show those (a
# top-level OpenGL window of the same toolkit does show): its square
# (window-relative 217,70 to 379,232) is created but stays black, so its
# colours are reported, not required. Under Wine on a busy machine the
# first drawing takes a while: the picture is taken again until it is
# drawn, for up to 30 s.
geometry=$(xdotool getwindowgeometry "$MAIN" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
read -r wx wy <<< "$geometry"
colours() {  # width height x y, window-relative
  convert "$SHOT" -crop "$1x$2+$((wx + $3))+$((wy + $4))" -unique-colors txt:- | grep -c '^[0-9]' || true
}
for attempt in $(seq 1 30); do
  sleep 1
  import -window root "$SHOT"
  window_colours=$(colours 400 500 0 0)
  [ "$window_colours" -gt 20 ] && break
done
[ "$window_colours" -gt 20 ] || fail "the window is not drawn (colours: $window_colours)"
view_colours=$(colours 130 130 233 86)
echo "colours in the window: $window_colours; in the view's square: $view_colours"

type_into 147 217 "30"
click_at 70 478  # Start Sim
open_save_chooser
save_as "rolls30.txt"
file="$WORK/rolls30.txt"
wait_until '[ -f "$file" ] && [ "$(grep -c . "$file")" -eq 30 ]' || fail "no file of 30 faces was written"
[ "$(grep -c $'^[1-6]\r$' "$file")" -eq 30 ] || fail "the saved faces are not one a line with Windows line ends"

# A full Windows path typed into the dialog, with its drive and
# backslashes: Wine's Z: drive is the machine's root folder.
open_save_chooser
save_as "Z:${WORK//\//\\}\\typed.txt"
wait_until 'cmp -s "$file" "$WORK/typed.txt"' || fail "the typed Windows path was not saved to: $(ls "$WORK")"

# Help shows the guide in a window of its own, with no shell or editor.
click_at 237 14
wait_for_dialog '^Quorvel Help$'
import -window root "${SHOT%.png}-help.png"
"$X_CLOSE_WINDOW" "$DIALOG"
sleep 0.5

close_with_yes

expected=$'SIGDIGIT : 2\r\nNUMTIMES : 30\r\nXPOS : 0.000000\r\nYPOS : 0.000000\r\nZPOS : 0.000000\r\nZACTIVE : 0'
has_text "$EXE_ASSETS/settings.txt" "$expected" || fail "settings.txt written at close: '$(od -c "$EXE_ASSETS/settings.txt" | head)'"
expected=$'EYE : 0.000000 0.000000 3.000000\r\nCENTER : 0.000000 0.000000 0.000000\r\nUP : 0.000000 1.000000 0.000000\r\nLOOK : 0.000000 0.000000 -1.000000\r\nRIGHT : 1.000000 0.000000 0.000000'
has_text "$EXE_ASSETS/gsettings.txt" "$expected" || fail "gsettings.txt written at close: '$(od -c "$EXE_ASSETS/gsettings.txt" | head)'"

# Started again, it reads those files back, Windows line ends and all, and
# a second close replaces them with the same text.
start_app
close_with_yes "the second close"
has_text "$EXE_ASSETS/gsettings.txt" "$expected" || fail "gsettings.txt after the second close: '$(od -c "$EXE_ASSETS/gsettings.txt" | head)'"
grep -q $'^NUMTIMES : 30\r$' "$EXE_ASSETS/settings.txt" || fail "the second start did not read NUMTIMES 30 back"
echo PASS
