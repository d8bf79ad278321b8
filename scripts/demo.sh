#!/usr/bin/env bash
# The demo: builds the launcher and a sample game package, serves the package
# with nginx on 127.0.0.1 (slowly enough to watch the download), and runs the
# launcher from a fresh install folder pointed at that server. The whole flow
# plays: download, verify, extract, shortcuts, game started, launcher closed.
# Everything it writes stays under build/demo/ (shortcuts included).
#
#   scripts/demo.sh [ARGS...]            the Linux launcher
#   scripts/demo.sh --windows [ARGS...]  the 64-bit Windows launcher under
#                                        Wine, with a Windows sample game
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
windows=false
if [ "${1:-}" = "--windows" ]; then
  windows=true
  shift
fi
bash scripts/setup-deps.sh
if $windows; then
  bash scripts/windows/deps.sh x86_64-w64-mingw32 >/dev/null
  cmake --preset windows-x64 >/dev/null
  cmake --build --preset windows-x64 --target lorn_launcher sample_game
  built=build/windows-x64/launcher
  game=(build/windows-x64/test-programs/sample_game.exe)
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target lorn_launcher
  built=build/release/launcher
  game=()
fi

demo="$top/build/demo"
rm -rf "$demo"
mkdir -p "$demo/www/vivizizov/1982" "$demo/nginx" "$demo/Desktop" "$demo/data" "$demo/install"

digest=$(python3 tests/support/make_package.py sample "$demo/www/vivizizov/1982/lorn_20230317.zip" $((6 * 1024 * 1024)) "${game[@]}")
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

user_line=""
if [ "$(id -u)" -eq 0 ]; then user_line="user root root;"; fi
cat > "$demo/nginx/nginx.conf" <<CONF
$user_line
daemon off;
master_process off;
worker_processes 1;
pid $demo/nginx/nginx.pid;
error_log $demo/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $demo/nginx/access.log;
  client_body_temp_path $demo/nginx/body;
  proxy_temp_path $demo/nginx/proxy;
  fastcgi_temp_path $demo/nginx/fastcgi;
  uwsgi_temp_path $demo/nginx/uwsgi;
  scgi_temp_path $demo/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $demo/www;
    limit_rate 1m;
  }
}
CONF
/usr/sbin/nginx -p "$demo/nginx" -c "$demo/nginx/nginx.conf" &
nginx_pid=$!
trap 'kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if curl -s -o /dev/null "http://127.0.0.1:$port/"; then break; fi
  sleep 0.05
done

cp -r "$built" "$demo/install/Lornfell"
echo "demo: package served at http://127.0.0.1:$port/vivizizov/1982/lorn_20230317.zip (sha256 $digest)"
echo "demo: launcher installed in $demo/install/Lornfell"

export LORNFELL_PACKAGE_HOST="127.0.0.1:$port"
export LORNFELL_PACKAGE_SHA256="$digest"
export XDG_DESKTOP_DIR="$demo/Desktop"
export XDG_DATA_HOME="$demo/data"
status=0
if $windows; then
  # A Wine prefix of the demo's own: the shortcuts land in its desktop and
  # Start menu, under build/demo/wine/.
  bash scripts/with-display.sh scripts/windows/wine-run.sh "$demo/wine" \
    "$demo/install/Lornfell/lorn_launcher_zizez.exe" --token=demo-token --source=demo "$@" || status=$?
else
  bash scripts/with-display.sh "$demo/install/Lornfell/lorn_launcher_zizez.exe" --token=demo-token --source=demo "$@" ||
    status=$?
fi

sleep 0.5  # the game runs detached; let it finish writing
echo
echo "demo: launcher exited with status $status"
echo "demo: the game recorded these arguments:"
sed 's/^/  /' "$demo/install/Lornfell/lorn/arguments.txt" 2>/dev/null || echo "  (the game did not run)"
echo "demo: shortcuts written:"
if $windows; then
  find "$demo/wine" -name 'Lornfell.lnk' 2>/dev/null | sed 's/^/  /' || true
else
  ls -1 "$demo/Desktop"/*.desktop "$demo/data/applications"/*.desktop 2>/dev/null | sed 's/^/  /' || true
fi
echo "demo: requests nginx served:"
awk '{print "  " $6, $7, $9}' "$demo/nginx/access.log" | tr -d '"'
exit $status
