#!/usr/bin/env bash
# Runs inside an X display (see run.sh): starts each program RUNS times,
# alternating, from a fresh copy of the deployed launcher folder (the
# minimal program reads Resources/background.png from it too), and takes
# the first frame's timestamp minus the one read just before exec. The
# launcher is pointed at the stalled server so its flow sits in
# Downloading; whether the status line was already set when its first frame
# was drawn is read from the order of its log lines.
set -euo pipefail
launcher_dir=$1
minimal=$2
work=$3
runs=$4
timeout_seconds=20
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"

bench_stalled_server "$work"
export LORNFELL_REPORT_FIRST_FRAME=1

# first_frame NAME FOLDER PROGRAM: runs PROGRAM in FOLDER until it reports
# its first frame, stops it, and sets ms to the milliseconds from exec to
# that frame. The wrapper reads CLOCK_MONOTONIC (Python's monotonic_ns) as
# its last step before exec, so interpreter start-up is not counted.
first_frame() {
    local name=$1 folder=$2 program=$3 log="$work/$1.log" pid started presented
    (cd "$folder" && exec python3 -c '
import os, sys, time
print("started at", time.monotonic_ns(), flush=True)
os.execv(sys.argv[1], sys.argv[1:])' "$program") >"$log" 2>&1 &
    pid=$!
    presented=""
    for _ in $(seq 1 $((timeout_seconds * 200))); do
        presented=$(sed -n 's/^first frame presented at \([0-9]*\)$/\1/p' "$log")
        [ -n "$presented" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.005
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -z "$presented" ]; then
        echo "$name reported no first frame; its output:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    started=$(sed -n 's/^started at \([0-9]*\)$/\1/p' "$log")
    ms=$(awk -v a="$started" -v b="$presented" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
}

launcher_ms=()
minimal_ms=()
status_before=0
for run in $(seq 1 "$runs"); do
    install="$work/install-$run"
    rm -rf "$install"
    cp -r "$launcher_dir" "$install"
    first_frame minimal "$install" "$minimal"
    minimal_ms+=("$ms")
    first_frame launcher "$install" "$install/lorn_launcher_zizez.exe"
    launcher_ms+=("$ms")
    status=$(awk '/^HelloWorld: status / { print "set"; exit } /^first frame presented at / { print "unset"; exit }' \
        "$work/launcher.log")
    [ "$status" = set ] && status_before=$((status_before + 1))
    echo "run $run: launcher ${launcher_ms[-1]} ms (status line ${status:-unset}), minimal ${minimal_ms[-1]} ms"
    rm -rf "$install"
done

launcher_median=$(bench_median "${launcher_ms[@]}")
minimal_median=$(bench_median "${minimal_ms[@]}")
echo "launcher, exec to first presented frame:           $launcher_median ms (median of $runs)"
echo "minimal background, exec to first presented frame: $minimal_median ms (median of $runs)"
echo "launcher runs whose first frame had the status line set: $status_before of $runs"
awk -v l="$launcher_median" -v m="$minimal_median" \
    'BEGIN { if (m > 0) printf "ratio launcher / minimal: %.2f (goal <= 1.3)\n", l / m }'
