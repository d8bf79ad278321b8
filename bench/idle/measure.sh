#!/usr/bin/env bash
# Runs inside an X display (see run.sh): CPU time per second, in the steady
# state, of the minimal background program and of the launcher in three
# states, in alternating rounds, read from /proc/<pid>/stat (all threads: the
# downloader's and the GL driver's count too):
#   stalled  its download held at 40% by the stalled server
#   failed   showing a final failure ("安装失败:3": a lorn.zip in its folder
#            that matches its digest but holds no game)
#   moving   its download moving the bar at 1 MB/s (the paced server)
# Each launcher run starts from a fresh copy of the deployed folder; its log
# must show the state it was meant to be in, or the run stops. Medians over
# the rounds, and each launcher state's ratio to the minimal program.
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
stalled_host=$LORNFELL_PACKAGE_HOST

python3 "$bench_dir/idle/stalled_server.py" --rate 1000000 "$work/paced-port" &
paced_server_pid=$!
trap 'kill "$bench_server_pid" "$paced_server_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
bench_wait_for_file "$work/paced-port" 5 || { echo "the paced server named no port" >&2; exit 1; }
paced_host="127.0.0.1:$(cat "$work/paced-port")"

# A package that passes its digest check and fails for good: no lorn/lorn.exe.
python3 - "$work/no-game.zip" <<'EOF'
import sys
import zipfile
with zipfile.ZipFile(sys.argv[1], "w") as package:
    package.writestr("readme.txt", "no game in here\n")
EOF
no_game_digest=$(sha256sum "$work/no-game.zip" | cut -d' ' -f1)

# measure NAME FOLDER PROGRAM [VARIABLE=VALUE...]: runs PROGRAM in FOLDER with
# those variables and sets cpu (CPU s/s over the measured window); its output
# stays in $work/NAME.log.
measure() {
    local name=$1 folder=$2 program=$3 pid t0 t1 w0 w1
    shift 3
    (cd "$folder" && exec env "$@" "$program") >"$work/$name.log" 2>&1 &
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

# expect_log NAME PRESENT [ABSENT]: the run's log must hold PRESENT (a grep
# pattern) and not ABSENT.
expect_log() {
    local name=$1 present=$2 absent=${3:-}
    if ! grep -q "$present" "$work/$name.log" || { [ -n "$absent" ] && grep -q "$absent" "$work/$name.log"; }; then
        echo "round $round: the $name launcher's log does not show '$present'${absent:+ without '$absent'}:" >&2
        tail -n 20 "$work/$name.log" >&2
        exit 1
    fi
}

# fresh_install: a new copy of the deployed folder in install.
fresh_install() {
    install="$work/install-$round"
    rm -rf "$install"
    cp -r "$launcher_dir" "$install"
}

minimal_cpu=()
stalled_cpu=()
failed_cpu=()
moving_cpu=()
for round in $(seq 1 "$rounds"); do
    fresh_install
    measure minimal "$install" "$minimal"
    minimal_cpu+=("$cpu")

    measure stalled "$install" "$install/lorn_launcher_zizez.exe" LORNFELL_PACKAGE_HOST="$stalled_host"
    stalled_cpu+=("$cpu")
    expect_log stalled '正在下载:40%' '安装失败'

    fresh_install
    cp "$work/no-game.zip" "$install/lorn.zip"
    measure failed "$install" "$install/lorn_launcher_zizez.exe" LORNFELL_PACKAGE_HOST="$stalled_host" \
        LORNFELL_PACKAGE_SHA256="$no_game_digest"
    failed_cpu+=("$cpu")
    expect_log failed '安装失败:3'

    fresh_install
    measure moving "$install" "$install/lorn_launcher_zizez.exe" LORNFELL_PACKAGE_HOST="$paced_host"
    moving_cpu+=("$cpu")
    expect_log moving '正在下载:[1-9]' '安装失败'

    echo "round $round: minimal ${minimal_cpu[-1]}" \
        "($(sed -n 's/.*, \([0-9.]*\) frames per second/\1/p' "$work/minimal.log") fps)," \
        "stalled ${stalled_cpu[-1]}, failed ${failed_cpu[-1]}, moving ${moving_cpu[-1]} CPU s/s"
    rm -rf "$install"
done

minimal_median=$(bench_median "${minimal_cpu[@]}")
report() {
    local label=$1 median goal=${3:-}
    median=$(bench_median $2)
    awk -v l="$label" -v c="$median" -v m="$minimal_median" -v g="$goal" 'BEGIN {
        printf "%-44s %.4f CPU s/s, %.3fx the minimal loop%s\n", l, c, (m > 0 ? c / m : 0), g
    }'
}
echo "medians of $rounds rounds of $measure_seconds s each (the machine may be shared: compare within a run)"
printf "%-44s %.4f CPU s/s\n" "minimal background loop (60 fps):" "$minimal_median"
report "launcher, download held at 40%:" "${stalled_cpu[*]}" " (goal <= 0.1x)"
report "launcher, final failure shown:" "${failed_cpu[*]}" " (goal <= 0.1x)"
report "launcher, download moving at 1 MB/s:" "${moving_cpu[*]}"
