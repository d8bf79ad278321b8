#!/usr/bin/env bash
# Start-up benchmark: the time from exec to the first presented frame of the
# launcher (its full scene, the download held at 40% by bench/idle's stalled
# server) side by side with the minimal GLFW program that shows the same
# background (bench/idle/minimal_background.cpp), in the same X display.
# Both print the CLOCK_MONOTONIC time right after their first swap when
# LORNFELL_REPORT_FIRST_FRAME is set; the time just before exec is taken by
# the wrapper that starts them. Prints the medians and their ratio.
#   BUILD_DIR  build folder (default: the release preset's build/release)
#   RUNS       alternating runs of each program (10)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build lorn_launcher bench_idle_minimal_background
bench_workdir startup
bash scripts/with-display.sh bash bench/startup/measure.sh \
    "$bench_build_dir/launcher" \
    "$bench_build_dir/bench/idle/bench_idle_minimal_background" \
    "$work" "${RUNS:-10}"
