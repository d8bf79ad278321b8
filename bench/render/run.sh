#!/usr/bin/env bash
# Render benchmark: CPU time per second of the engine drawing 2,000 textured
# 16 x 16 quads at 60 frames per second through its director and renderer,
# side by side with a hand-written OpenGL program that uploads the same
# precomputed quads and draws them with one call, in the same X display.
# Prints both, their ratio, and the engine's draw calls per frame with one
# shared texture and with two alternating ones.
#   BUILD_DIR        build folder (default: the release preset's build/release)
#   MEASURE_SECONDS  steady-state seconds measured per program and round (10)
#   ROUNDS           alternating rounds (3)
#   WARMUP_SECONDS   seconds each program runs before measuring starts (3)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build bench_render_engine bench_render_minimal
bash scripts/with-display.sh bash bench/render/measure.sh \
    "$bench_build_dir/bench/render/bench_render_engine" \
    "$bench_build_dir/bench/render/bench_render_minimal" \
    "${MEASURE_SECONDS:-10}" "${ROUNDS:-3}"
