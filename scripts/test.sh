#!/usr/bin/env bash
# Builds and runs the whole test suite: the threaded tests under
# ThreadSanitizer, then everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, after checking that the portable code compiles
# with the Windows cross compiler. Installs what it needs first and starts its own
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
  timings+=("$(printf '%-15s %4d s%s' "$name" $((SECONDS - start)) "$([ $result -eq 0 ] || echo '  (failed)')")")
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
run_preset tsan --target lornfell_threads_tests || status=1
run_preset asan || status=1

echo "Stage times:"
printf '  %s\n' "${timings[@]}"
exit $status
