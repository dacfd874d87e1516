# Helpers for driving the real program under Xvfb with xdotool, as a person
# would. Sourced by the end-to-end tests, which CTest runs inside xvfb-run.
# Arguments of every test: QUORVEL X_CLOSE_WINDOW ASSETS_DIR; without
# ASSETS_DIR the program starts in a folder without assets/ (APP_DIR, the
# work folder unless the test sets it).
set -euo pipefail

QUORVEL=$1
X_CLOSE_WINDOW=$2
ASSETS=${3:-}

WORK=$(mktemp -d /tmp/quorvel-e2e-XXXXXX)
APP_DIR=$WORK
if [ -n "$ASSETS" ]; then
  cp -r "$ASSETS" "$WORK/assets"
  rm -f "$WORK/assets/settings.txt" "$WORK/assets/gsettings.txt"
fi
APP_PID=""

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

start_app() {
  (cd "$APP_DIR" && exec "$QUORVEL") &
  APP_PID=$!
  MAIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel v1\.4$' | head -1)
  [ -n "$MAIN" ] || fail "the main window did not appear"
  sleep 0.5
}

# Waits for a dialog by its title (a regular expression) and sets DIALOG.
wait_for_dialog() {
  DIALOG=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1)
  [ -n "$DIALOG" ] || fail "no dialog titled $1 appeared"
  sleep 0.2
}

click_at() {  # window-relative x y
  xdotool mousemove --window "$MAIN" "$1" "$2"
  sleep 0.1
  xdotool click 1
  sleep 0.2
}

# Replaces the text of the field at x y and leaves it with Tab.
type_into() {
  click_at "$1" "$2"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$3"
  xdotool key Tab
  sleep 0.3
}

close_main_window() {
  "$X_CLOSE_WINDOW" "$MAIN"
}

answer() {  # title, then Yes or No
  wait_for_dialog "$1"
  shift
  if [ "$1" = Yes ]; then
    # The box closes on the key press; the release then finds no window.
    xdotool key --window "$DIALOG" Return 2>/dev/null || true
  else
    xdotool key --window "$DIALOG" Escape 2>/dev/null || true
  fi
  sleep 0.5
}

# Closes the main window, answers Yes, and fails unless the program then
# ends with status 0; WHAT names the close in the failure.
close_with_yes() {
  local status=0
  close_main_window
  answer '^Close Quorvel$' Yes
  wait_for_exit || status=$?
  [ "$status" -eq 0 ] || fail "${1:-the close} ended with status $status"
}

# Whether FILE holds exactly TEXT, line ends at its end included.
has_text() {
  [ "$(cat "$1"; echo x)" = "$2"x ]
}

wait_for_exit() {
  local status=0
  timeout 20 tail --pid="$APP_PID" -f /dev/null || fail "the program did not exit"
  wait "$APP_PID" || status=$?
  APP_PID=""
  return "$status"
}

# Clicks Save Results until its dialog opens (the button is greyed out until
# the run has finished).
open_save_chooser() {
  local i
  for i in $(seq 1 60); do
    click_at 290 478
    CHOOSER=$(xdotool search --onlyvisible --name '^Save Results As$' 2>/dev/null | head -1 || true)
    [ -n "$CHOOSER" ] && return 0
    sleep 1
  done
  fail "the save dialog did not open"
}

# Types a name or path at a person's pace over the proposed name, which the
# dialog shows selected, and confirms with Return.
save_as() {
  xdotool type --delay 20 "$1"
  sleep 0.2
  xdotool key Return
  sleep 0.5
}

# Waits up to ten seconds for a shell condition to hold.
wait_until() {
  local i
  for i in $(seq 1 100); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}
