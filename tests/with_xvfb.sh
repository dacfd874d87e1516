#!/usr/bin/env bash
# Runs a command under a private Xvfb server on a display number picked at
# random from a wide range: a number just freed by another test's server is
# unlikely to come up again while that server is still cleaning up.
# Usage: with_xvfb.sh [--screen WxHxDEPTH] COMMAND...  (default 1280x1024x24)
set -u
screen=1280x1024x24
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi
server=""
for attempt in $(seq 1 30); do
  n=$((RANDOM % 5000 + 200))
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
  server=$!
  # Ours once the display's lock names our server: another test's server
  # that took the same number a moment before has a socket there too, and
  # ours then ends, finding the display taken.
  owned() {
    [ -S "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null)" = "$server" ]
  }
  for i in $(seq 1 100); do
    owned && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$server" 2>/dev/null && owned; then
    break
  fi
  server=""
done
if [ -z "$server" ]; then
  echo "with_xvfb: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$n"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
