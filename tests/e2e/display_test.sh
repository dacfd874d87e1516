#!/usr/bin/env bash
# Displays the program cannot use or loses, each on an Xvfb of this test's
# own: the X server dies under the program, or another client destroys one of
# its windows, idle and during a run; a server without GLX; an 8-bit one.
# Each time the program ends within seconds with status 1 and one line on
# stderr. SIGTERM and SIGINT end it too. And -display names the display.
# Arguments: QUORVEL ASSETS_DIR
set -euo pipefail
QUORVEL=$(realpath "$1")
ASSETS=$(realpath "$2")
WORK=$(mktemp -d /tmp/quorvel-lost-XXXXXX)
SERVER=""
APP=""
cleanup() {
  [ -n "$APP" ] && kill -9 "$APP" 2>/dev/null || true
  [ -n "$SERVER" ] && kill -9 "$SERVER" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

start_server() {  # extra Xvfb options, e.g. -extension GLX
  local n i depth=${DEPTH:-24}
  for i in $(seq 1 30); do
    n=$((RANDOM % 5000 + 5300))
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "1280x1024x$depth" -nolisten tcp "$@" >/dev/null 2>&1 &
    SERVER=$!
    for _ in $(seq 1 100); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$SERVER" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  fail "Xvfb did not start"
}

# One case: the program is started (and a run begun when RUN is yes), then
# ended from outside by HOW:
#   server      the X server dies under it;
#   statistics  another client destroys its Statistics window, which makes
#               the display refuse the program's next request on it;
#   TERM, INT   the signal (a shell hands a background job SIGINT ignored).
# It must end within seconds with a non-zero status and, for the display,
# one line on stderr matching LINE (for a signal, nothing).
end_program() {
  local what=$1 rolls=$2 run=$3 how=$4 line=${5:-}
  rm -rf "$WORK/case" && mkdir -p "$WORK/case" && cp -r "$ASSETS" "$WORK/case/assets"
  printf 'SIGDIGIT : 2\nNUMTIMES : %s\nXPOS : 0\nYPOS : 0\nZPOS : 0\nZACTIVE : 0' "$rolls" \
    > "$WORK/case/assets/settings.txt"
  start_server
  (cd "$WORK/case" && exec "$QUORVEL" 2> "$WORK/case/stderr") &
  APP=$!
  local main
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel v1\.4$' | head -1)
  [ -n "$main" ] || fail "$what: the window did not appear"
  sleep 0.5
  if [ "$run" = yes ]; then
    xdotool mousemove --window "$main" 200 400
    xdotool key ctrl+t
    timeout 20 xdotool search --sync --name 'rolls/s' > /dev/null ||
      fail "$what: the run did not start"
  fi
  case $how in
    server)
      kill -9 "$SERVER"
      wait "$SERVER" 2>/dev/null || true
      SERVER="" ;;
    statistics)
      xdotool mousemove --window "$main" 200 400
      xdotool key ctrl+g
      local stats
      stats=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quorvel Statistics$' | head -1)
      [ -n "$stats" ] || fail "$what: the Statistics window did not open"
      sleep 0.5
      xdotool windowclose "$stats" ;;
    *) kill -"$how" "$APP" ;;
  esac
  local status=0
  local began=$(date +%s%N)
  # A sanitizer build does its exit checks first, which takes a few seconds.
  timeout 6 tail --pid="$APP" -f /dev/null || fail "$what: still running 6 s after it was ended"
  local took=$((($(date +%s%N) - began) / 1000000))
  wait "$APP" || status=$?
  APP=""
  [ -z "$SERVER" ] || { kill -9 "$SERVER"; wait "$SERVER" 2>/dev/null || true; SERVER=""; }
  [ "$status" -ne 0 ] || fail "$what: exit status 0"
  if [ -n "$line" ]; then
    [ "$(wc -l < "$WORK/case/stderr")" -eq 1 ] && grep -q "$line" "$WORK/case/stderr" ||
      fail "$what: stderr was: $(cat "$WORK/case/stderr")"
  else
    [ ! -s "$WORK/case/stderr" ] || fail "$what: stderr was: $(cat "$WORK/case/stderr")"
  fi
  echo "ok: $what (status $status, ended after $took ms)"
}

# A display without what the view needs: one line, status 1, quickly.
unusable_display() {
  local what=$1
  shift
  start_server "$@"
  local status=0
  (cd "$WORK" && timeout 10 "$QUORVEL") 2> "$WORK/stderr" || status=$?
  kill -9 "$SERVER"
  wait "$SERVER" 2>/dev/null || true
  SERVER=""
  [ "$status" -eq 1 ] || fail "$what: exit status $status"
  [ "$(wc -l < "$WORK/stderr")" -eq 1 ] || fail "$what: stderr was: $(cat "$WORK/stderr")"
  grep -q 'has no OpenGL' "$WORK/stderr" || fail "$what: stderr was: $(cat "$WORK/stderr")"
  echo "ok: $what"
}

lost='lost the connection to the X display'
refused='the X display refused a request'
end_program "X server dies, idle" 10 no server "$lost"
end_program "X server dies during a run" 1000000 yes server "$lost"
end_program "Statistics window destroyed, idle" 10 no statistics "$refused"
end_program "Statistics window destroyed during a run" 1000000 yes statistics "$refused"
end_program "SIGTERM during a run" 1000000 yes TERM
end_program "SIGINT during a run" 1000000 yes INT
unusable_display "no GLX" -extension GLX
DEPTH=8 unusable_display "8-bit display"

# -display, abbreviated as the toolkit allows, names the display, whatever
# DISPLAY says.
start_server
named=$DISPLAY
mkdir -p "$WORK/named" && cp -r "$ASSETS" "$WORK/named/assets"
(cd "$WORK/named" && DISPLAY=:1 exec "$QUORVEL" -dis "$named") &
APP=$!
DISPLAY=$named timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel v1\.4$' > /dev/null ||
  fail "-display $named: no window there"
echo "ok: -display"
echo PASS
