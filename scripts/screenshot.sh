#!/usr/bin/env bash
# Makes the README's screenshot: runs the demo on a private Xvfb screen and
# captures the launcher's window a few seconds into the download.
#   OUT     where the picture goes (default docs/launcher.png)
#   DELAY   seconds after the window appears (default 3)
# Arguments go to the demo: --windows shows the Windows launcher under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${OUT:-docs/launcher.png}
mkdir -p "$(dirname "$out")"

for n in $(seq 150 200); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
done
Xvfb ":${n}" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$demo_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":${n}"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

bash scripts/demo.sh "$@" > build/screenshot-demo.log 2>&1 &
demo_pid=$!

window=""
for _ in $(seq 1 1200); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Lornfell"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the launcher window never appeared (see build/screenshot-demo.log)" >&2; exit 1; }
sleep "${DELAY:-3}"
import -window "$window" "$out"
echo "screenshot: $out"
wait "$demo_pid" || true
