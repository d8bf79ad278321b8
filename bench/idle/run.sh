#!/usr/bin/env bash
# Idle benchmark: CPU time per second of the launcher showing its full scene
# in three states - its download held at 40% by a stalled server, a final
# failure on screen, its download moving the bar at 1 MB/s (bench/idle/
# stalled_server.py serves both downloads) - side by side with a minimal GLFW
# program that shows the same background as one textured quad, drawn every
# frame at 60 frames per second, in the same X display. Prints medians and
# each state's ratio to the minimal program (see measure.sh).
#   BUILD_DIR        build folder (default: the release preset's build/release)
#   MEASURE_SECONDS  steady-state seconds measured per program and round (10)
#   ROUNDS           alternating rounds (3); the figures are their medians
#   WARMUP_SECONDS   seconds each program runs before measuring starts (3)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build lorn_launcher bench_idle_minimal_background
bench_workdir idle
bash scripts/with-display.sh bash bench/idle/measure.sh \
    "$bench_build_dir/launcher" \
    "$bench_build_dir/bench/idle/bench_idle_minimal_background" \
    "$work" "${MEASURE_SECONDS:-10}" "${ROUNDS:-3}"
