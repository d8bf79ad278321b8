#!/usr/bin/env bash
# Runs a Windows program of the 64-bit build under Debian's wine64, in the
# build folder's own Wine prefix: wine-run.sh WINE_FOLDER PROGRAM [ARGS...].
# The prefix (WINE_FOLDER/prefix, with HOME at WINE_FOLDER/home, since Wine
# links the user's desktop and documents to HOME) is made on first use, one
# maker at a time; a wineserver kept for a minute after its last program makes
# every later start quick. CMake's emulator for the windows-x64 preset.
set -euo pipefail
folder=$1
shift
export WINEPREFIX=${WINEPREFIX:-$folder/prefix}
export HOME=$folder/home
export WINEDEBUG=${WINEDEBUG:--all}
# No browser engine or .NET to install, no menu entries written for the
# machine's own desktop.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
mkdir -p "$HOME"

if [ ! -e "$WINEPREFIX/system.reg" ]; then
  (
    flock 9
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
      # wineboot returns before the registry is on disk; the server's exit says it is.
      "$WINELOADER" wineboot --init </dev/null >/dev/null 2>&1 || true
      "$WINESERVER" -w
    fi
  ) 9>"$folder/prefix.lock"
fi
# Whether this prefix's wineserver runs (it carries the prefix in its
# environment).
server_running() {
  local pid
  for pid in $(pgrep -x wineserver64 || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then return 0; fi
  done
  return 1
}

# Wine's background programs (services, the desktop) start with the first
# program and inherit its standard output: started by the program a caller
# reads (ctest listing a test's cases, say), they would hold that pipe open
# for a minute after the program ended. So the server and its background are
# started here first, from a program whose output goes nowhere.
if ! server_running; then
  (
    flock 9
    if ! server_running; then
      "$WINESERVER" -p60 </dev/null >/dev/null 2>&1 || true
      "$WINELOADER" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
    fi
  ) 9>"$folder/server.lock"
fi
exec "$WINELOADER" "$@"
