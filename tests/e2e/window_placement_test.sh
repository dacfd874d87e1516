#!/usr/bin/env bash
# Help, Statistics, Bias Map and Find the Weight each open wholly on a
# 1024 x 768 screen, frame and all, and Statistics beside the main window
# where there is room for it: first with no window manager, then under
# openbox, which frames the windows and centres the main one, leaving room
# on neither side.
# Runs on a screen of that size (with_xvfb.sh --screen 1024x768x24).
source "$(dirname "$0")/lib.sh"

[ "$(xdotool getdisplaygeometry)" = "1024 768" ] || fail "the screen is not 1024 x 768"
command -v openbox > /dev/null || fail "openbox is not installed (scripts/packages.sh tests)"
WM_PID=""
stop_wm() {
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
}
trap 'stop_wm; cleanup' EXIT

# The window's frame on the screen: x0 y0 x1 y1, from where its contents
# are and what the window manager says its frame adds (nothing without one).
frame_of() {
  local x y w h extents left=0 right=0 top=0 bottom=0
  read -r x y w h < <(xwininfo -id "$1" |
    awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
         /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
  [ -n "$extents" ] && read -r left right top bottom <<< "$extents"
  echo $((x - left)) $((y - top)) $((x + w + right)) $((y + h + bottom))
}

on_screen() {  # name window
  local x0 y0 x1 y1
  read -r x0 y0 x1 y1 < <(frame_of "$2")
  [ "$x0" -ge 0 ] && [ "$y0" -ge 0 ] && [ "$x1" -le 1024 ] && [ "$y1" -le 768 ] ||
    fail "$1 is not wholly on the screen: its frame runs from $x0,$y0 to $x1,$y1 ($WHERE)"
}

# Opens the window with a person's means (a click or a shortcut in the main
# window) and sets OPENED to it.
open_window() {  # title, then the click or key
  xdotool windowactivate --sync "$MAIN" 2>/dev/null || true
  xdotool mousemove --window "$MAIN" 200 400
  sleep 0.2
  if [ "$2" = help ]; then
    click_at 238 15
  else
    xdotool key "$2"
  fi
  OPENED=$(timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -1)
  [ -n "$OPENED" ] || fail "$1 did not open ($WHERE)"
  sleep 0.5
}

check_windows() {
  start_app
  open_window "Quorvel Help" help
  on_screen Help "$OPENED"
  open_window "Quorvel Statistics" ctrl+g
  on_screen Statistics "$OPENED"
  STATS=$OPENED
  open_window "Quorvel Bias Map" ctrl+b
  on_screen "Bias Map" "$OPENED"
  open_window "Find the Weight" ctrl+f
  on_screen "Find the Weight" "$OPENED"
  MAIN_FRAME=$(frame_of "$MAIN")
  STATS_FRAME=$(frame_of "$STATS")
  close_with_yes "the close ($WHERE)"
}

WHERE="no window manager"
check_windows
# The main window stands at the left: Statistics has room on its right.
read -r _ _ main_right _ <<< "$MAIN_FRAME"
read -r stats_left _ _ _ <<< "$STATS_FRAME"
[ "$stats_left" -ge "$main_right" ] ||
  fail "Statistics is over the main window ($stats_left < $main_right) with room beside it"

WHERE="openbox"
openbox > /dev/null 2>&1 &
WM_PID=$!
wait_until 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"
check_windows
echo "PASS"
