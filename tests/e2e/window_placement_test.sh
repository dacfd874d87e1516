#!/usr/bin/env bash
# Statistics, Bias Map, Find the Weight, then Help, opened in turn, each
# open wholly on the screen, frame and all; Statistics beside the main
# window where there is room for it; each later one clear of every window
# before it where there is room, else a step down and right of the last,
# never at the spot of another: first with no window manager, then under
# openbox, which frames the windows and centres the main one.
# Runs on a screen of 1024 x 768 (no room beside the main window under
# openbox) or 2560 x 1440 (room for all three with no window manager),
# given by with_xvfb.sh --screen.
source "$(dirname "$0")/lib.sh"

read -r SCREEN_W SCREEN_H < <(xdotool getdisplaygeometry)
case "$SCREEN_W x $SCREEN_H" in
  "1024 x 768" | "2560 x 1440") ;;
  *) fail "the screen is $SCREEN_W x $SCREEN_H, neither 1024 x 768 nor 2560 x 1440" ;;
esac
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
  [ "$x0" -ge 0 ] && [ "$y0" -ge 0 ] && [ "$x1" -le "$SCREEN_W" ] && [ "$y1" -le "$SCREEN_H" ] ||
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

# Whether two frames (x0 y0 x1 y1 each) share any pixel.
overlap() {
  local a b
  read -r -a a <<< "$1"
  read -r -a b <<< "$2"
  [ "${a[0]}" -lt "${b[2]}" ] && [ "${b[0]}" -lt "${a[2]}" ] &&
    [ "${a[1]}" -lt "${b[3]}" ] && [ "${b[1]}" -lt "${a[3]}" ]
}

# Opens the window, checks it is on the screen and, when ROOM says there is
# room for it, clear of every frame opened before; it never stands at the
# spot of another (its title bar would hide that one's). Adds its frame to
# FRAMES.
open_in_turn() {  # name title key
  local frame other x0 y0 ox oy
  open_window "$2" "$3"
  on_screen "$1" "$OPENED"
  frame=$(frame_of "$OPENED")
  read -r x0 y0 _ _ <<< "$frame"
  for other in "${FRAMES[@]}"; do
    if [ "$ROOM" = yes ] && overlap "$frame" "$other"; then
      fail "$1 ($frame) is over another window ($other) with room elsewhere ($WHERE)"
    fi
    read -r ox oy _ _ <<< "$other"
    [ $(((x0 - ox) * (x0 - ox) + (y0 - oy) * (y0 - oy))) -ge 400 ] ||
      fail "$1 ($frame) opened at the spot of another window ($other) ($WHERE)"
  done
  FRAMES+=("$frame")
  echo "$WHERE: $1 at $frame"
}

check_windows() {
  start_app
  FRAMES=("$(frame_of "$MAIN")")
  MAIN_FRAME=${FRAMES[0]}
  open_in_turn Statistics "Quorvel Statistics" ctrl+g
  STATS_FRAME=${FRAMES[1]}
  open_in_turn "Bias Map" "Quorvel Bias Map" ctrl+b
  open_in_turn "Find the Weight" "Find the Weight" ctrl+f
  ROOM=no
  open_in_turn Help "Quorvel Help" help
  close_with_yes "the close ($WHERE)"
}

WHERE="no window manager"
# The main window stands at the top left: on the large screen all three
# fit beside it and each other.
ROOM=$([ "$SCREEN_W" -ge 2560 ] && echo yes || echo no)
check_windows
# Statistics has room on the main window's right.
read -r _ _ main_right _ <<< "$MAIN_FRAME"
read -r stats_left _ _ _ <<< "$STATS_FRAME"
[ "$stats_left" -ge "$main_right" ] ||
  fail "Statistics is over the main window ($stats_left < $main_right) with room beside it"

WHERE="openbox"
openbox > /dev/null 2>&1 &
WM_PID=$!
wait_until 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"
# Centred, the main window leaves room for one beside it on the large
# screen, for none on the small one.
ROOM=no
check_windows
echo "PASS"
