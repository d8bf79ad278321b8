#!/usr/bin/env bash
# Runs inside an X display (see run.sh): measures the CPU time per second of
# each program in its steady state, read from /proc/<pid>/stat.
set -euo pipefail
launcher=$1
minimal=$2
measure_seconds=$3
rounds=$4
warmup_seconds=3
ticks_per_second=$(getconf CLK_TCK)
source "$(dirname "$0")/../common.sh"

# Prints the CPU seconds per wall-clock second of one program.
measure() {
    local program=$1 pid t0 t1 w0 w1
    (cd "$(dirname "$program")" && exec "$program") >/dev/null 2>&1 &
    pid=$!
    sleep "$warmup_seconds"
    t0=$(bench_cpu_ticks "$pid"); w0=$(date +%s.%N)
    sleep "$measure_seconds"
    t1=$(bench_cpu_ticks "$pid"); w1=$(date +%s.%N)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v dt=$((t1 - t0)) -v hz="$ticks_per_second" -v w0="$w0" -v w1="$w1" 'BEGIN { printf "%.4f", dt / hz / (w1 - w0) }'
}

launcher_total=0
minimal_total=0
for round in $(seq 1 "$rounds"); do
    m=$(measure "$minimal")
    l=$(measure "$launcher")
    echo "round $round: launcher $l CPU s/s, minimal loop $m CPU s/s"
    launcher_total=$(awk -v a="$launcher_total" -v b="$l" 'BEGIN { print a + b }')
    minimal_total=$(awk -v a="$minimal_total" -v b="$m" 'BEGIN { print a + b }')
done
awk -v l="$launcher_total" -v m="$minimal_total" -v r="$rounds" 'BEGIN {
    printf "launcher:     %.4f CPU seconds per second (mean of %d)\n", l / r, r
    printf "minimal loop: %.4f CPU seconds per second (mean of %d)\n", m / r, r
    if (m > 0) printf "ratio launcher / minimal loop: %.2f (goal <= 1.3)\n", l / m
}'
