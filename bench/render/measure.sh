#!/usr/bin/env bash
# Runs inside an X display (see run.sh): CPU time per second of the engine
# quads program and of the minimal OpenGL program in their steady state, in
# alternating rounds, read from /proc/<pid>/stat (all threads, so the GL
# driver's rasteriser threads count too). Then one run of the engine program
# with two alternating textures. Each program stops by itself; its report
# (frames, draw calls per frame, layout checksum) is read from its output.
set -euo pipefail
engine=$1
minimal=$2
measure_seconds=$3
rounds=$4
warmup_seconds=${WARMUP_SECONDS:-3}
run_seconds=$((warmup_seconds + measure_seconds + 1))
ticks_per_second=$(getconf CLK_TCK)
source "$(dirname "$0")/../common.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/bench-render.XXXXXX")
trap 'rm -rf "$out"' EXIT

# measure NAME PROGRAM ARGS...: sets cpu (CPU s/s over the measured window)
# and leaves the program's report in $out/NAME.
measure() {
    local name=$1 pid t0 t1 w0 w1 status=0
    shift
    "$@" >"$out/$name" 2>"$out/$name.err" &
    pid=$!
    sleep "$warmup_seconds"
    t0=$(bench_cpu_ticks "$pid"); w0=$(date +%s.%N)
    sleep "$measure_seconds"
    t1=$(bench_cpu_ticks "$pid"); w1=$(date +%s.%N)
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$name exited with status $status:" >&2
        cat "$out/$name.err" >&2
        exit 1
    fi
    cpu=$(awk -v dt=$((t1 - t0)) -v hz="$ticks_per_second" -v w0="$w0" -v w1="$w1" \
        'BEGIN { printf "%.4f", dt / hz / (w1 - w0) }')
}

# report_value NAME PATTERN: the number after "PATTERN: " in NAME's report.
report_value() { sed -n "s/^$2: \([0-9.]*\).*/\1/p" "$out/$1" | head -n 1; }
fps() { sed -n 's/.*(\([0-9.]*\) frames per second).*/\1/p' "$out/$1" | head -n 1; }

engine_cpu=()
minimal_cpu=()
for round in $(seq 1 "$rounds"); do
    measure minimal "$minimal" "$run_seconds"; minimal_cpu+=("$cpu")
    measure engine "$engine" "$run_seconds"; engine_cpu+=("$cpu")
    echo "round $round: engine $cpu CPU s/s ($(fps engine) fps, $(report_value engine 'draw calls per frame') draw calls)," \
        "minimal ${minimal_cpu[-1]} CPU s/s ($(fps minimal) fps)"
done
one_texture_calls=$(report_value engine 'draw calls per frame')
one_texture_range=$(sed -n 's/^draw calls per frame: .*(\(.*\))/\1/p' "$out/engine")

measure two "$engine" "$run_seconds" --two-textures
two_texture_cpu=$cpu
two_texture_calls=$(report_value two 'draw calls per frame')
two_texture_range=$(sed -n 's/^draw calls per frame: .*(\(.*\))/\1/p' "$out/two")

if [ "$(report_value engine 'layout checksum')" != "$(report_value minimal 'layout checksum')" ]; then
    echo "the two programs drew different layouts" >&2
    exit 1
fi

awk -v e="${engine_cpu[*]}" -v m="${minimal_cpu[*]}" -v r="$rounds" -v s="$measure_seconds" 'BEGIN {
    n = split(e, ev, " "); split(m, mv, " ")
    for (i = 1; i <= n; ++i) { et += ev[i]; mt += mv[i] }
    printf "engine (2000 quads, one texture): %.4f CPU seconds per second (mean of %d x %d s)\n", et / n, r, s
    printf "minimal OpenGL program:           %.4f CPU seconds per second (mean of %d x %d s)\n", mt / n, r, s
    if (mt > 0) printf "ratio engine / minimal: %.2f (goal <= 1.25)\n", et / mt
}'
echo "draw calls per frame, one texture:  $one_texture_calls ($one_texture_range; expected 1)"
echo "draw calls per frame, two textures: $two_texture_calls ($two_texture_range; expected 2000)" \
    "- engine $two_texture_cpu CPU s/s at $(fps two) fps"
