#!/usr/bin/env bash
# Builds and runs the whole test suite: everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded tests under ThreadSanitizer.
# Installs what it needs first and starts its own X display when none is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh

# run_preset <preset> [build target]: each preset builds only what it tests.
run_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
  bash scripts/with-display.sh ctest --preset "$preset"
}

status=0
run_preset tsan --target lornfell_threads_tests || status=1
run_preset asan || status=1
exit $status
