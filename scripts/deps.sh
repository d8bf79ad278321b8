#!/usr/bin/env bash
# Builds the launcher's third-party libraries as static libraries into one
# prefix per target, from Debian's source packages (`apt-get source`) and
# nothing else. One recipe for every target: the same sources, the same
# options (libcurl for HTTP alone without TLS, libcrypto alone, GLEW static,
# GLFW for the target's window system ...), so what ships for Linux and for
# Windows is built alike.
#
#   scripts/deps.sh x86_64-linux-gnu|x86_64-w64-mingw32|i686-w64-mingw32 [LIBRARY...]
#
# With LIBRARY names (see `libraries` below) only those are built, into the
# same prefix; the prefix is complete once every library is in it.
#
# The prefix is ${XDG_CACHE_HOME:-~/.cache}/lornfell/<system>/<target>-<key>
# (<system> is linux or windows), where the key hashes what decides its
# contents: the Debian source versions, the toolchain's package versions,
# this script (which holds every flag) and the toolchain files. A run whose
# prefix is complete only checks and prints it. <target>.prefix beside the
# prefixes names the last complete one; the Windows toolchain files and the
# ship preset read it when no prefix is given.
#
# scripts/windows/setup.sh installs the compilers and the deb-src entry;
# scripts/setup-deps.sh the Linux compilers and the X11 headers GLFW needs.
set -euo pipefail

usage() {
  echo "usage: $0 x86_64-linux-gnu|x86_64-w64-mingw32|i686-w64-mingw32 [LIBRARY...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
target=$1
shift
case "$target" in
  x86_64-linux-gnu) system=linux toolchain_name= openssl_platform=linux-x86_64 arch=amd64 ;;
  x86_64-w64-mingw32) system=windows toolchain_name=toolchain-windows-x64.cmake openssl_platform=mingw64 arch=x86-64 ;;
  i686-w64-mingw32) system=windows toolchain_name=toolchain-windows-x86.cmake openssl_platform=mingw arch=i686 ;;
  *) usage ;;
esac
if [ "$system" = linux ] && [ "$(gcc -dumpmachine)" != "$target" ]; then
  echo "deps: $target is built with this machine's own compiler, which builds for $(gcc -dumpmachine)" >&2
  exit 2
fi

# Build order; each library finds the ones before it in the prefix.
libraries=(zlib libpng libjpeg-turbo libwebp freetype glfw glew curl openssl
  tinyxml pugixml tinyxml2 xxhash uthash googletest)
declare -A source_package=(
  [zlib]=zlib [libpng]=libpng1.6 [libjpeg-turbo]=libjpeg-turbo [libwebp]=libwebp
  [freetype]=freetype [glfw]=glfw3 [glew]=glew [curl]=curl [openssl]=openssl
  [tinyxml]=tinyxml [pugixml]=pugixml [tinyxml2]=tinyxml2 [xxhash]=xxhash
  [uthash]=uthash [googletest]=googletest)
# What each library must have put in the prefix (a build that "succeeds"
# but installs elsewhere is caught here, not at the project's link).
declare -A installs=(
  [zlib]="lib/libz.a include/zlib.h lib/libminizip.a include/minizip/unzip.h"
  [libpng]="lib/libpng16.a include/png.h"
  [libjpeg-turbo]="lib/libjpeg.a include/jpeglib.h include/jconfig.h"
  [libwebp]="lib/libwebp.a include/webp/decode.h"
  [freetype]="lib/libfreetype.a include/freetype2/ft2build.h"
  [glfw]="lib/libglfw3.a include/GLFW/glfw3.h"
  [glew]="include/GL/glew.h"
  [curl]="lib/libcurl.a include/curl/curl.h"
  [openssl]="lib/libcrypto.a include/openssl/evp.h"
  [tinyxml]="lib/libtinyxml.a include/tinyxml.h"
  [pugixml]="lib/libpugixml.a include/pugixml.hpp"
  [tinyxml2]="lib/libtinyxml2.a include/tinyxml2.h"
  [xxhash]="lib/libxxhash.a include/xxhash.h"
  [uthash]="include/uthash.h"
  [googletest]="lib/libgtest.a lib/libgtest_main.a lib/libgmock.a include/gtest/gtest.h include/gmock/gmock.h")
# What a library needs in the prefix before it builds.
# GLEW's library is named as each system's own build names it.
if [ "$system" = windows ]; then glew_library=glew32 gl_library=opengl32; else glew_library=GLEW gl_library=GL; fi
installs[glew]+=" lib/lib$glew_library.a"
declare -A needs=([libpng]=zlib [freetype]="zlib libpng" [curl]=zlib)

selected=()
if [ $# -eq 0 ]; then
  selected=("${libraries[@]}")
else
  declare -A wanted=()
  for name in "$@"; do
    [ -n "${source_package[$name]:-}" ] || { echo "deps: unknown library '$name' (known: ${libraries[*]})" >&2; exit 2; }
    wanted[$name]=1
    for need in ${needs[$name]:-}; do wanted[$need]=1; done
  done
  for name in "${libraries[@]}"; do
    if [ -n "${wanted[$name]:-}" ]; then selected+=("$name"); fi
  done
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/lornfell
cache=$cache_root/$system
# The sources serve every target. Earlier runs kept them under windows/:
# linked across once rather than downloaded again.
sources=$cache_root/sources
if [ ! -d "$sources" ] && [ -d "$cache_root/windows/sources" ]; then
  cp -al "$cache_root/windows/sources" "$sources.partial" && mv "$sources.partial" "$sources"
fi
njobs=${LORNFELL_DEPS_JOBS:-$(nproc)}
mkdir -p "$sources" "$cache"

if [ "$system" = windows ]; then
  toolchain=$repo/cmake/$toolchain_name
  cc=$target-gcc-posix cxx=$target-g++-posix ar=$target-ar
  tools=("$cc" "$cxx" "$target-windres")
  setup=scripts/windows/setup.sh
else
  toolchain=
  cc=gcc cxx=g++ ar=ar
  tools=("$cc" "$cxx" pkg-config)
  setup=scripts/setup-deps.sh
fi
for tool in apt-get apt-cache dpkg-source cmake ninja make perl patch "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "deps: '$tool' is missing: run $setup" >&2; exit 1; }
done

# --- Sources -----------------------------------------------------------------
# The newest version apt knows whose source can be had: one already in the
# source cache, or one that downloads. A mirror may lag behind the index (a
# security update listed but not served yet); such a version is remembered as
# unavailable for a day, so later runs need no network to skip it.
#
# uthash is headers only, and Debian's extra tarballs for it are not always
# served: its main tarball is enough.
orig_only=" uthash "

strip_epoch() { echo "${1#*:}"; }

source_usable() {
  local package=$1 version=$2 dsc
  dsc=$sources/${package}_$(strip_epoch "$version").dsc
  [ -f "$dsc" ] || return 1
  if [[ "$orig_only" == *" $package "* ]]; then
    compgen -G "$sources/${package}_$(strip_epoch "${version%-*}").orig.tar.*" >/dev/null
  else
    # Every file the .dsc lists must be here (a download can stop halfway).
    local file
    for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$dsc"); do
      [ -f "$sources/$file" ] || return 1
    done
  fi
}

declare -A chosen_dsc=()
declare -A package_versions=()
while read -r package version; do
  package_versions[$package]+="$version "
done < <(apt-cache showsrc --only-source "${source_package[@]}" 2>/dev/null |
  awk '/^Package:/ { p = $2 } /^Version:/ { print p, $2 }' | sort -u)

mkdir -p "$sources/.unavailable"
for name in "${libraries[@]}"; do
  package=${source_package[$name]}
  versions=${package_versions[$package]:-}
  [ -n "$versions" ] || { echo "deps: apt knows no source of '$package': run scripts/windows/setup.sh (it adds a deb-src entry)" >&2; exit 1; }
  # Newest first, in Debian's version order.
  sorted=()
  for version in $versions; do
    i=${#sorted[@]}
    sorted+=("$version")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[$((i - 1))]}" lt "$version"; do
      sorted[$i]=${sorted[$((i - 1))]}
      sorted[$((i - 1))]=$version
      i=$((i - 1))
    done
  done
  for version in "${sorted[@]}"; do
    dsc_name=${package}_$(strip_epoch "$version").dsc
    if source_usable "$package" "$version"; then
      chosen_dsc[$name]=$sources/$dsc_name
      break
    fi
    marker=$sources/.unavailable/$dsc_name
    if [ -n "$(find "$marker" -mmin -1440 2>/dev/null)" ]; then continue; fi
    echo "deps: downloading the source of $package $version"
    (cd "$sources" && apt-get source --download-only -qq "$package=$version" >/dev/null 2>"$sources/.download.log") || true
    if source_usable "$package" "$version"; then
      chosen_dsc[$name]=$sources/$dsc_name
      break
    fi
    echo "deps: $package $version is not served ($(grep -m1 '^E:' "$sources/.download.log" || echo 'download failed')); trying an older version"
    touch "$marker"
  done
  [ -n "${chosen_dsc[$name]:-}" ] || { echo "deps: no version of the source of '$package' could be downloaded" >&2; exit 1; }
done

# --- Key and prefix ----------------------------------------------------------
if [ "$system" = windows ]; then
  toolchain_packages=("gcc-mingw-w64-$arch-posix" "g++-mingw-w64-$arch-posix" "binutils-mingw-w64-$arch"
    "mingw-w64-$arch-dev" cmake ninja-build)
  toolchain_files=("$toolchain" "$repo/cmake/WindowsToolchain.cmake")
else
  # The compiler, the C library and the window system's headers GLFW and
  # GLEW compile against (they load the libraries themselves at run time or
  # link the desktop's own).
  toolchain_packages=("gcc-12" "g++-12" binutils libc6-dev cmake ninja-build libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxi-dev libxext-dev libgl-dev)
  toolchain_files=()
fi
key=$(
  {
    echo "$target"
    for name in "${libraries[@]}"; do
      echo "$name $(basename "${chosen_dsc[$name]}") $(sha256sum <"${chosen_dsc[$name]}" | cut -c1-64)"
    done
    dpkg-query -W -f='${Package} ${Version}\n' "${toolchain_packages[@]}" 2>&1
    sha256sum <"${BASH_SOURCE[0]}"
    for file in "${toolchain_files[@]}"; do sha256sum <"$file"; done
  } | sha256sum | cut -c1-12
)
prefix=$cache/$target-$key
state=$prefix/.lornfell
work=$cache/work/$target-$key

finish() {
  echo "deps: prefix for $target: $prefix"
  local preset=windows-x64 variable=LORNFELL_WINDOWS_X64_PREFIX cache_variable=LORNFELL_WINDOWS_PREFIX
  if [ "$target" = i686-w64-mingw32 ]; then preset=windows-x86 variable=LORNFELL_WINDOWS_X86_PREFIX; fi
  if [ "$system" = linux ]; then preset=ship variable=LORNFELL_LINUX_PREFIX cache_variable=LORNFELL_THIRD_PARTY_PREFIX; fi
  if [ -f "$state/complete" ]; then
    # The pointer names the prefix of this run, cached or built, so a
    # configure without an explicit prefix takes the one that matches.
    echo "$prefix" >"$cache/$target.prefix"
    echo "deps: use it with: cmake --preset $preset -D$cache_variable=$prefix"
    echo "deps:          or: export $variable=$prefix"
  fi
}

all_built() {
  local name
  for name in "${selected[@]}"; do [ -f "$state/$name.done" ] || return 1; done
}
if all_built; then
  finish
  exit 0
fi

mkdir -p "$state" "$prefix/lib/pkgconfig" "$prefix/include" "$work"
{
  echo "target $target"
  for name in "${libraries[@]}"; do echo "$name $(basename "${chosen_dsc[$name]}" .dsc)"; done
  dpkg-query -W -f='${Package} ${Version}\n' "${toolchain_packages[@]}"
} >"$state/manifest"

# Build paths stay out of the objects (assertion texts, __FILE__): the work
# folder reads as "deps" and the prefix as "prefix".
cflags="-O2 -ffile-prefix-map=$work=deps -ffile-prefix-map=$prefix=prefix"
# Position-independent throughout: the Linux launcher is a PIE (Windows
# code is relocatable as it is).
if [ "$system" = linux ]; then cflags+=" -fPIC"; fi
export CFLAGS="$cflags" CXXFLAGS="$cflags"

# A fresh tree of the library's Debian source (its patches applied).
unpack() {
  local name=$1 dsc=${chosen_dsc[$1]} dir=$work/$1
  rm -rf "$dir"
  if [[ "$orig_only" == *" ${source_package[$name]} "* ]]; then
    local version orig
    mkdir -p "$dir"
    version=$(sed -n 's/^Version: //p' "$dsc")
    orig=$(compgen -G "$sources/${source_package[$name]}_$(strip_epoch "${version%-*}").orig.tar.*" | head -1)
    tar -xf "$orig" -C "$dir" --strip-components=1
  else
    # The archive keys are not on every machine; the .dsc checksums still are
    # checked against every file.
    (cd "$work" && dpkg-source -x "$dsc" "$dir" >"$work/$name.unpack.log" 2>&1) ||
      { cat "$work/$name.unpack.log" >&2; return 1; }
    rm -rf "$dir/.pc"
  fi
  src=$dir
}

cmake_build() {
  local source=$1 build=$2
  shift 2
  local platform=()
  if [ "$system" = windows ]; then
    platform=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DLORNFELL_WINDOWS_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR=)
  else
    # This machine's compiler; the prefix is searched before the system, and
    # each library names the ones it takes from the prefix explicitly.
    platform=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix"
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  fi
  cmake -S "$source" -B "$build" -G Ninja \
    "${platform[@]}" \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@"
  cmake --build "$build" -j "$njobs"
  cmake --install "$build"
}

# Compiles C or C++ files into one static library in the prefix.
archive() {
  local compiler=$1 library=$2 objects=$work/objects-$2
  shift 2
  rm -rf "$objects"
  mkdir -p "$objects"
  local file flags=() running=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  for file in "$@"; do
    "$compiler" $cflags "${flags[@]}" -c "$file" -o "$objects/$(basename "${file%.*}").o" &
    running+=($!)
    # As many at a time as -j would run; each one's status is checked.
    if [ ${#running[@]} -ge "$njobs" ]; then
      wait "${running[0]}"
      running=("${running[@]:1}")
    fi
  done
  for file in "${running[@]}"; do wait "$file"; done
  rm -f "$prefix/lib/lib$library.a"
  "$ar" rcs "$prefix/lib/lib$library.a" "$objects"/*.o
}

pc_file() {
  local name=$1 description=$2 version=$3 libs=$4 cflags_pc=${5:-} extra=${6:-}
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $description
Version: $version
Libs: -L\${libdir} $libs
Cflags: -I\${includedir}$cflags_pc
$extra
PC
}

upstream_version() { local v; v=$(sed -n 's/^Version: //p' "${chosen_dsc[$1]}"); v=$(strip_epoch "$v"); v=${v%-*}; echo "${v%+dfsg}" | sed 's/\.dfsg$//'; }

# --- The libraries -------------------------------------------------------------
build_zlib() {
  # The Debian tarball has no win32/ makefile; the library is its .c files.
  local file zsrc=()
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    zsrc+=("$src/$file.c")
  done
  archive "$cc" z -I"$src" -- "${zsrc[@]}"
  install -m644 "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  pc_file zlib "zlib compression library" "$(upstream_version zlib)" "-lz"
  # minizip (contrib/) from the same source, its headers in include/minizip
  # as Debian installs them.
  local m=$src/contrib/minizip
  # iowin32 is the Win32 file API's half of minizip's I/O.
  local msrc=("$m/ioapi.c" "$m/unzip.c" "$m/zip.c" "$m/mztools.c") mheaders=()
  if [ "$system" = windows ]; then msrc+=("$m/iowin32.c") mheaders+=("$m/iowin32.h"); fi
  archive "$cc" minizip -I"$src" -I"$m" -- "${msrc[@]}"
  mkdir -p "$prefix/include/minizip"
  install -m644 "$m/ioapi.h" "$m/unzip.h" "$m/zip.h" "${mheaders[@]}" "$m/mztools.h" "$m/crypt.h" "$prefix/include/minizip/"
  cat >"$prefix/lib/pkgconfig/minizip.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/minizip

Name: minizip
Description: Minizip zip file manipulation library
Version: 1.1
Requires.private: zlib
Libs: -L\${libdir} -lminizip
Libs.private: -lz
Cflags: -I\${includedir}
PC
}

build_libpng() {
  cmake_build "$src" "$work/libpng-build" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}

build_libjpeg_turbo() {
  cmake_build "$src" "$work/libjpeg-turbo-build" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_CRT_DLL=ON
}

build_libwebp() {
  local tool tools=()
  for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS WEBP_JS; do
    tools+=("-DWEBP_BUILD_$tool=OFF")
  done
  cmake_build "$src" "$work/libwebp-build" "${tools[@]}"
}

build_freetype() {
  cmake_build "$src" "$work/freetype-build" \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON \
    -DPNG_PNG_INCLUDE_DIR="$prefix/include" -DPNG_LIBRARY="$prefix/lib/libpng16.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}

build_glfw() {
  cmake_build "$src" "$work/glfw-build" \
    -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
}

build_glew() {
  # The generated glew.c alone; no GLU (the launcher draws with shaders).
  archive "$cc" "$glew_library" -DGLEW_STATIC -DGLEW_NO_GLU -I"$src/include" -- "$src/src/glew.c"
  mkdir -p "$prefix/include/GL"
  install -m644 "$src/include/GL/glew.h" "$src/include/GL/wglew.h" "$src/include/GL/glxew.h" "$prefix/include/GL/"
  pc_file glew "The OpenGL Extension Wrangler library" "$(upstream_version glew)" "-l$glew_library -l$gl_library" " -DGLEW_STATIC -DGLEW_NO_GLU"
}

build_curl() {
  cmake_build "$src" "$work/curl-build" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_ENABLE_SSL=OFF -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
    -DENABLE_THREADED_RESOLVER=ON -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DPICKY_COMPILER=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
  # The static library needs CURL_STATICLIB in its users; pkg-config users
  # get it too (CMake users get it from the CURL::libcurl target).
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DCURL_STATICLIB/' "$prefix/lib/pkgconfig/libcurl.pc"
}

# OpenSSL: libcrypto alone, for SHA-256 and the Ed25519 signatures of
# update manifests. The first line is OpenSSL's "no-bulk" set (its list is in
# OpenSSL's Configure: the ciphers, digests and protocols nothing here uses)
# without "ec", which holds Ed25519: "no-bulk" itself cannot be combined
# with "enable-ec", its cascade wins. The rest drops the curves' other uses,
# the TLS/DTLS protocols, sockets, loadable modules and engines, config
# autoloading and the deprecated API. LORNFELL_OPENSSL_OPTIONS replaces the
# list, to measure another one.
openssl_options=(${LORNFELL_OPENSSL_OPTIONS:-no-dso no-aria no-async no-autoload-config no-blake2 no-bf
  no-camellia no-cast no-chacha no-cmac no-cms no-cmp no-comp no-ct no-des no-dgram no-dh no-dsa no-engine
  no-filenames no-idea no-ktls no-md4 no-multiblock no-nextprotoneg no-ocsp no-ocb no-poly1305 no-psk no-rc2
  no-rc4 no-rmd160 no-seed no-siphash no-siv no-sm3 no-sm4 no-srp no-srtp no-ssl3-method no-ssl-trace no-ts
  no-ui-console no-whirlpool no-fips-securitychecks
  no-ec2m no-ecdh no-ecdsa no-tls no-dtls no-sock no-module no-legacy no-deprecated no-gost no-sm2 no-mdc2
  no-scrypt no-rfc3779 no-tests})
build_openssl() {
  if [ "$target" = i686-w64-mingw32 ]; then
    # Debian's pic.patch breaks the 32-bit assembly ("cannot represent
    # relocation type BFD_RELOC_386_GOTPC"); the original is what Windows needs.
    patch -d "$src" -R -p1 -s <"$src/debian/patches/pic.patch"
  fi
  # Neutral directories: OPENSSLDIR, ENGINESDIR and MODULESDIR are written
  # into libcrypto, and nothing is loaded from them here (no modules, no
  # engines, no config autoloading), so they name the system's usual place
  # rather than this machine's build prefix. OpenSSL's own optimisation flags,
  # and no file-prefix maps: its version text quotes the compiler flags, and
  # with no-filenames and NDEBUG no source path is compiled in.
  local platform=()
  if [ "$system" = windows ]; then
    platform=(CC=gcc-posix CXX=g++-posix ./Configure "$openssl_platform" --cross-compile-prefix="$target-"
      --prefix="C:/Program Files/Common Files" --openssldir=SSL)
  else
    platform=(CC="$cc" CXX="$cxx" ./Configure "$openssl_platform" -fPIC --prefix=/usr/local --openssldir=/usr/local/ssl)
  fi
  (cd "$src" && env -u CFLAGS -u CXXFLAGS "${platform[@]}" no-shared "${openssl_options[@]}" --libdir=lib)
  make -C "$src" -j "$njobs" build_generated
  make -C "$src" -j "$njobs" libcrypto.a
  install -m644 "$src/libcrypto.a" "$prefix/lib/"
  mkdir -p "$prefix/include/openssl"
  install -m644 "$src"/include/openssl/*.h "$prefix/include/openssl/"
  local version ex_libs
  version=$(sed -n 's/^VERSION=//p' "$src/Makefile")
  ex_libs=$(sed -n 's/^CNF_EX_LIBS=//p' "$src/Makefile")
  pc_file libcrypto "OpenSSL cryptography library" "$version" "-lcrypto" "" "Libs.private: $ex_libs"
}

build_tinyxml() {
  archive "$cxx" tinyxml -DTIXML_USE_STL -- "$src/tinyxml.cpp" "$src/tinystr.cpp" "$src/tinyxmlerror.cpp" "$src/tinyxmlparser.cpp"
  install -m644 "$src/tinyxml.h" "$src/tinystr.h" "$prefix/include/"
  pc_file tinyxml "simple, small, C++ XML parser" "$(upstream_version tinyxml)" "-ltinyxml" " -DTIXML_USE_STL"
}

build_pugixml() {
  cmake_build "$src" "$work/pugixml-build" -DPUGIXML_BUILD_TESTS=OFF
}

build_tinyxml2() {
  cmake_build "$src" "$work/tinyxml2-build" -Dtinyxml2_BUILD_TESTING=OFF
}

build_xxhash() {
  archive "$cc" xxhash -- "$src/xxhash.c"
  install -m644 "$src/xxhash.h" "$src/xxh3.h" "$prefix/include/"
  pc_file libxxhash "extremely fast hash algorithm" "$(upstream_version xxhash)" "-lxxhash"
}

build_uthash() {
  install -m644 "$src"/src/*.h "$prefix/include/"
}

build_googletest() {
  cmake_build "$src" "$work/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# --- Run -----------------------------------------------------------------------
echo "deps: building ${selected[*]} for $target into $prefix ($njobs jobs)"
# Milliseconds since the epoch, and seconds with a tenth between two of them.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_since() { local ms=$(($(now_ms) - $1)); printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)); }
total_start=$(now_ms)
for name in "${selected[@]}"; do
  if [ -f "$state/$name.done" ]; then
    echo "deps: $name is already in the prefix"
    continue
  fi
  start=$(now_ms)
  log=$work/$name.log
  if ! (unpack "$name" && "build_${name//-/_}") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "deps: building $name ($(basename "${chosen_dsc[$name]}" .dsc)) for $target failed; the whole log is $log" >&2
    exit 1
  fi
  missing=()
  for file in ${installs[$name]}; do [ -e "$prefix/$file" ] || missing+=("$file"); done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "deps: building $name for $target left ${missing[*]} out of $prefix; the log is $log" >&2
    exit 1
  fi
  touch "$state/$name.done"
  printf 'deps: %-14s %7s s  (%s)\n' "$name" "$(seconds_since "$start")" "$(basename "${chosen_dsc[$name]}" .dsc)"
done
echo "deps: built in $(seconds_since "$total_start") s"

if [ ! -f "$state/complete" ] && (selected=("${libraries[@]}"); all_built); then
  # Programs and documentation the libraries install are of no use here.
  rm -rf "$prefix/bin" "$prefix/share/man" "$prefix/share/doc"
  touch "$state/complete"
  rm -rf "$work"
fi
finish
