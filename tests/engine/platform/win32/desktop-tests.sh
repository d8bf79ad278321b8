#!/usr/bin/env bash
# Builds the Win32 desktop-window tests by hand for x86_64 (static, against
# the third-party prefix named in $LORNFELL_WIN_PREFIX) and runs them under
# wine64 with a private Wine prefix and home inside the build folder, on a
# private Xvfb when DISPLAY is unset. Until the Windows CMake build runs
# them, this is how they run:
#   LORNFELL_WIN_PREFIX=<prefix> tests/engine/platform/win32/desktop-tests.sh [gtest arguments]
# The desktop window test needs GLFW in the prefix; without it the test is
# left out, with a line saying so.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/../../../.."
root=$(pwd)
prefix=${LORNFELL_WIN_PREFIX:?set LORNFELL_WIN_PREFIX to the x86_64 third-party prefix}
out=$root/build/win32-desktop-tests
mkdir -p "$out/obj"

cxx=x86_64-w64-mingw32-g++-posix
flags=(-std=c++17 -Wall -Wextra -Werror -O1 -I"$root" -isystem "$prefix/include")
system_libs=(-luser32 -lgdi32 -lshell32 -lole32 -ladvapi32)

compile() {  # compile <source>: the object's path on stdout
    local object="$out/obj/$(echo "$1" | tr / _).o"
    if [ ! -e "$object" ] || [ "$1" -nt "$object" ]; then
        "$cxx" "${flags[@]}" -c "$1" -o "$object"
    fi
    echo "$object"
}

engine_sources=(engine/base/Log.cpp engine/base/Utf8.cpp engine/platform/ScreenGeometry.cpp
                engine/platform/win32/WideText.cpp engine/platform/win32/ClientWindowMessageWin32.cpp
                engine/platform/win32/InstalledFontWin32.cpp engine/platform/win32/UrlOpenerWin32.cpp
                engine/platform/win32/DesktopWindowWin32.cpp engine/platform/win32/WindowBackdropWin32.cpp
                engine/platform/win32/WindowIconWin32.cpp)
tests=(client_window_message installed_font url_opener)
if [ -e "$prefix/lib/libglfw3.a" ]; then
    tests+=(desktop_window)
else
    echo "desktop-tests: no GLFW in $prefix; desktop_window_win32_test left out"
fi

engine_objects=()
for source in "${engine_sources[@]}"; do
    # The window calls need GLFW's header even where GLFW is not linked.
    if [[ $source == *DesktopWindowWin32* || $source == *WindowBackdropWin32* || $source == *WindowIconWin32* ]] &&
       [ ! -e "$prefix/lib/libglfw3.a" ]; then
        continue
    fi
    engine_objects+=("$(compile "$source")")
done
# An archive: each test takes only the objects it calls into.
rm -f "$out/engine.a"
x86_64-w64-mingw32-ar rcs "$out/engine.a" "${engine_objects[@]}"

executables=()
for test in "${tests[@]}"; do
    object=$(compile "tests/engine/platform/win32/${test}_win32_test.cpp")
    executable="$out/${test}_win32_test.exe"
    extra=()
    if [ "$test" = desktop_window ]; then extra=(-lglfw3 -lopengl32); fi
    "$cxx" -static -o "$executable" "$object" "$out/engine.a" -L"$prefix/lib" -lgtest_main -lgtest \
        "${extra[@]}" "${system_libs[@]}"
    executables+=("$executable")
done

export WINEPREFIX=$out/wineprefix HOME=$out/home WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
mkdir -p "$HOME"

run_all() {
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
        "$WINELOADER" wineboot --init >/dev/null 2>&1 || true
        "$WINESERVER" -w
    fi
    "$WINESERVER" -p 60
    local status=0
    for executable in "${executables[@]}"; do
        echo "== $(basename "$executable")"
        "$WINELOADER" "$executable" "$@" || status=1
    done
    "$WINESERVER" -k || true
    "$WINESERVER" -w || true
    return $status
}
export -f run_all
export executables_text="${executables[*]}"
scripts/with-display.sh bash -c 'read -ra executables <<<"$executables_text"; run_all "$@"' _ "$@"
