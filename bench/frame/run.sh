#!/usr/bin/env bash
# Frame benchmark: CPU time per second of the launcher idling at 60 frames per
# second, side by side with a minimal GLFW program that clears and presents
# at the same rate, in the same X display. Prints both and their ratio.
#   BUILD_DIR        build folder (default: the release preset's build/release)
#   MEASURE_SECONDS  steady-state seconds measured per program and round (10)
#   ROUNDS           alternating rounds (3)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${BUILD_DIR:-build/release}
if [ "$build_dir" = build/release ]; then
    cmake --preset release >/dev/null
else
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORNFELL_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build_dir" --target lorn_launcher bench_frame_minimal_loop >/dev/null
build_dir=$(cd "$build_dir" && pwd)
bash scripts/with-display.sh bash bench/frame/measure.sh \
    "$build_dir/launcher/lorn_launcher_zizez.exe" \
    "$build_dir/bench/frame/bench_frame_minimal_loop" \
    "${MEASURE_SECONDS:-10}" "${ROUNDS:-3}"
