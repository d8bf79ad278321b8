#!/usr/bin/env bash
# Portability check: every translation unit of engine/ and src/ that is not
# an operating system's own (the subfolders of engine/platform/, and files
# named *Linux.cpp, *Posix.cpp, *X11.cpp, *Win32.cpp) must compile for
# Windows. Each one is checked with the 32-bit MinGW-w64 compiler
# (-fsyntax-only), which sees the project, the compiler's own Windows headers
# and the third-party libraries' headers, but none of glibc's: a POSIX or
# Linux header included outside the OS folders fails here.
#
# Prints one line per failing translation unit with its first error, then
# "portable: N of M translation units compile for Windows"; exits non-zero
# when any fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

compiler=i686-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null; then
    echo "check-portable: $compiler is missing (scripts/setup-deps.sh installs g++-mingw-w64-i686-posix)" >&2
    exit 2
fi

work=$(mktemp -d /tmp/lornfell-portable-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The third-party headers, each linked on its own: /usr/include as a whole
# would bring glibc's along. Folders that the build adds to the include path
# itself (freetype2, minizip) are include folders here too.
include="$work/include"
mkdir -p "$include/GL" "$include/openssl"
multiarch=$(gcc -print-multiarch)
for entry in GLFW freetype2 minizip png.h pngconf.h pnglibconf.h webp jpeglib.h jmorecfg.h jerror.h \
             tinyxml.h tinyxml2.h pugixml.hpp pugiconfig.hpp xxhash.h xxh3.h uthash.h utlist.h zlib.h zconf.h; do
    ln -s "/usr/include/$entry" "$include/$entry"
done
for entry in curl jconfig.h; do
    ln -s "/usr/include/$multiarch/$entry" "$include/$entry"
done
# GLEW only: GL/gl.h and GL/glu.h are the compiler's own Windows ones.
ln -s /usr/include/GL/glew.h /usr/include/GL/wglew.h "$include/GL/"
# OpenSSL's headers with the configuration header of this machine's
# architecture beside them.
ln -s /usr/include/openssl/*.h "$include/openssl/"
ln -sf "/usr/include/$multiarch"/openssl/*.h "$include/openssl/"

version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
flags=(-std=c++17 -fsyntax-only -I"$root" -isystem "$include" -isystem "$include/freetype2"
       -isystem "$include/minizip" -DLORNFELL_VERSION_STRING="\"$version\""
       -DLORNFELL_PACKAGE_HOST='""' -DLORNFELL_PACKAGE_SHA256='""')

mapfile -t units < <(find engine src -name '*.cpp' -not -path 'engine/platform/*/*' \
    -not -name '*Linux.cpp' -not -name '*Posix.cpp' -not -name '*X11.cpp' -not -name '*Win32.cpp' | sort)

# check <unit>: compiles one unit; its first error goes to a file named after it.
check() {
    local unit=$1 log
    log="$work/results/${unit//\//_}"
    if "$compiler" "${flags[@]}" "$unit" >"$log.out" 2>&1; then
        : >"$log.ok"
    else
        local first
        first=$(grep -m1 -E ': (fatal )?error:' "$log.out" || head -n1 "$log.out")
        # An error in the unit itself names it already; one in a header is
        # put after the unit's name.
        if [[ $first != "$unit:"* ]]; then first="$unit: $first"; fi
        echo "$first" >"$log.failed"
    fi
}
mkdir -p "$work/results"
export -f check
export compiler work
export flags_text="${flags[*]@Q}"
printf '%s\0' "${units[@]}" |
    xargs -0 -n1 -P "$(nproc)" bash -c 'eval "flags=($flags_text)"; check "$1"' _

passed=$(find "$work/results" -name '*.ok' | wc -l)
cat "$work/results"/*.failed 2>/dev/null | sort || true
echo "portable: $passed of ${#units[@]} translation units compile for Windows"
[ "$passed" -eq "${#units[@]}" ]
