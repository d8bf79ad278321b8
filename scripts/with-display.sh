#!/usr/bin/env bash
# Runs a command with an X display. When DISPLAY is unset (CI, a fresh
# server) it starts its own Xvfb screen of 1920 x 1080, with no window
# manager, for the lifetime of the command.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
done
Xvfb ":${n}" -screen 0 1920x1080x24 -nolisten tcp -noreset >/tmp/lornfell-xvfb-${n}.log 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":${n}"
for _ in $(seq 1 100); do
  if xdpyinfo >/dev/null 2>&1; then break; fi
  sleep 0.05
done
xdpyinfo >/dev/null 2>&1 || { echo "with-display: Xvfb did not start" >&2; exit 1; }
"$@"
