#!/usr/bin/env bash
# Runs inside an X display (see run.sh): CPU time per second of the launcher
# and of the minimal background program in their steady state, in
# alternating rounds, read from /proc/<pid>/stat (all threads: the
# downloader's and the GL driver's count too). Each launcher run starts from
# a fresh copy of the deployed folder, pointed at the stalled server; its log
# must show the download at 40% and no failure, or the round does not count.
set -euo pipefail
launcher_dir=$1
minimal=$2
work=$3
measure_seconds=$4
rounds=$5
warmup_seconds=${WARMUP_SECONDS:-3}
ticks_per_second=$(getconf CLK_TCK)
source "$(dirname "$0")/../common.sh"

bench_stalled_server "$work"

# measure NAME FOLDER PROGRAM: runs PROGRAM in FOLDER and sets cpu (CPU s/s
# over the measured window); its output stays in $work/NAME.log.
measure() {
    local name=$1 folder=$2 program=$3 pid t0 t1 w0 w1
    (cd "$folder" && exec "$program") >"$work/$name.log" 2>&1 &
    pid=$!
    sleep "$warmup_seconds"
    t0=$(bench_cpu_ticks "$pid")
    w0=$(date +%s.%N)
    sleep "$measure_seconds"
    t1=$(bench_cpu_ticks "$pid")
    w1=$(date +%s.%N)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    cpu=$(awk -v dt=$((t1 - t0)) -v hz="$ticks_per_second" -v w0="$w0" -v w1="$w1" \
        'BEGIN { printf "%.4f", dt / hz / (w1 - w0) }')
}

launcher_cpu=()
minimal_cpu=()
for round in $(seq 1 "$rounds"); do
    install="$work/install-$round"
    rm -rf "$install"
    cp -r "$launcher_dir" "$install"
    measure minimal "$install" "$minimal"
    minimal_cpu+=("$cpu")
    measure launcher "$install" "$install/lorn_launcher_zizez.exe"
    launcher_cpu+=("$cpu")
    if ! grep -q '正在下载:40%' "$work/launcher.log" || grep -q '安装失败' "$work/launcher.log"; then
        echo "round $round: the launcher's download did not sit at 40%; its log:" >&2
        tail -n 20 "$work/launcher.log" >&2
        exit 1
    fi
    echo "round $round: launcher ${launcher_cpu[-1]} CPU s/s, minimal background ${minimal_cpu[-1]} CPU s/s" \
        "($(sed -n 's/.*, \([0-9.]*\) frames per second/\1/p' "$work/minimal.log") fps)"
    rm -rf "$install"
done

awk -v l="${launcher_cpu[*]}" -v m="${minimal_cpu[*]}" -v r="$rounds" -v s="$measure_seconds" 'BEGIN {
    n = split(l, lv, " "); split(m, mv, " ")
    for (i = 1; i <= n; ++i) { lt += lv[i]; mt += mv[i] }
    printf "launcher (download held at 40%%): %.4f CPU seconds per second (mean of %d x %d s)\n", lt / n, r, s
    printf "minimal background program:      %.4f CPU seconds per second (mean of %d x %d s)\n", mt / n, r, s
    if (mt > 0) printf "ratio launcher / minimal: %.2f (goal <= 1.2)\n", lt / mt
}'
