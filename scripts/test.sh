#!/usr/bin/env bash
# Builds and runs the whole test suite: the portable code compiled with the
# Windows cross compiler; the Windows builds (64-bit tested under Wine, 32-bit
# built and linked); the Linux folder a studio ships; the threaded tests under ThreadSanitizer; then everything
# under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# launcher's end-to-end tests under Wine included. Installs what it needs first and starts its own
# X display when none is set. Each stage's time is printed at the end; with
# CI=true, compiler warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
# stage <name> <command...>: runs the command and notes how long it took.
stage() {
  local name=$1
  shift
  local start=$SECONDS
  local result=0
  "$@" || result=$?
  timings+=("$(printf '%-22s %4d s%s' "$name" $((SECONDS - start)) "$([ $result -eq 0 ] || echo '  (failed)')")")
  return $result
}

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

stage setup bash scripts/setup-deps.sh

# run_preset <preset> [build target]: each preset builds only what it tests.
run_preset() {
  local preset=$1
  shift
  stage "$preset-configure" cmake --preset "$preset" -DLORNFELL_WERROR=$werror >/dev/null &&
    stage "$preset-build" cmake --build --preset "$preset" "$@" &&
    stage "$preset-test" bash scripts/with-display.sh ctest --preset "$preset"
}

status=0
# Everything outside the operating-system folders compiles for Windows too.
stage portable bash scripts/check-portable.sh || status=1

# Windows: the third-party libraries from Debian's sources (cached), the
# 64-bit build with its Win32 tests under Wine, the 32-bit launcher built and
# linked (these machines run no 32-bit code).
windows_build=$(pwd)/build/windows-x64
stage windows-deps bash -c 'scripts/windows/deps.sh x86_64-w64-mingw32 && scripts/windows/deps.sh i686-w64-mingw32' ||
  status=1
run_preset windows-x64 || status=1
{ stage windows-x86-configure cmake --preset windows-x86 -DLORNFELL_WERROR=$werror >/dev/null &&
    stage windows-x86-build cmake --build --preset windows-x86 --target lorn_launcher; } || status=1

# The Linux folder a studio ships: the static libraries from Debian's
# sources (cached by key like the Windows ones), the launcher linked against
# them, and its test with the -dev packages' libraries hidden.
stage linux-deps scripts/deps.sh x86_64-linux-gnu || status=1
run_preset ship --target lorn_launcher test_launcher_ship || status=1

run_preset tsan --target lornfell_threads_tests || status=1
# The Linux suite, with the Windows launcher's own end-to-end tests under Wine
# (label wine) driven by the same fixtures.
asan_options=(-DLORNFELL_WINDOWS_BUILD_DIR="$windows_build")
{ stage asan-configure cmake --preset asan -DLORNFELL_WERROR=$werror "${asan_options[@]}" >/dev/null &&
    stage asan-build cmake --build --preset asan &&
    stage asan-test bash scripts/with-display.sh ctest --preset asan; } || status=1

echo "Stage times:"
printf '  %s\n' "${timings[@]}"
exit $status
