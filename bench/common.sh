# Shared by the benchmark scripts: builds the named targets optimised and
# says where the build folder is.
#   BUILD_DIR  build folder (default: the release preset's build/release)
# Usage (from the repository root): source bench/common.sh; bench_build TARGET...
# sets bench_build_dir to the absolute build folder.
# The bench folder, wherever the sourcing script runs from.
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bench_build() {
    local dir=${BUILD_DIR:-build/release}
    if [ "$dir" = build/release ]; then
        cmake --preset release >/dev/null
    else
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORNFELL_BUILD_BENCH=ON >/dev/null
    fi
    cmake --build "$dir" --target "$@" >/dev/null
    bench_build_dir=$(cd "$dir" && pwd)
}

# Median of the numbers given as arguments.
bench_median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Generates the realistic ~300 MB game package (tests/support/make_package.py
# bench, zipped by Info-ZIP zip) as WORK/lorn.zip, with its tree in
# WORK/source, unless it is there already.
bench_package() {
    local work=$1
    if [ ! -f "$work/lorn.zip" ]; then
        echo "generating the package in $work ..."
        rm -rf "$work/source"
        python3 tests/support/make_package.py bench "$work"
    fi
}

# Sets work to WORK_DIR (kept, so a generated package is reused) or to a new
# temporary folder removed when the script exits. Call it from the script
# itself, not a subshell, so the clean-up trap belongs to the script.
bench_workdir() {
    if [ -n "${WORK_DIR:-}" ]; then
        work=$WORK_DIR
        mkdir -p "$work"
    else
        work=$(mktemp -d "/tmp/lornfell-bench-$1-XXXXXX")
        trap 'rm -rf "$work"' EXIT
    fi
}

# utime + stime of process PID, in clock ticks. The command name in field 2 may
# hold spaces, so fields are counted after its closing parenthesis.
bench_cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat")
    stat=${stat##*) }
    set -- $stat
    echo $((${12} + ${13}))
}

# Starts bench/idle/stalled_server.py (a package host whose download never
# gets past 40 %) for the script's lifetime, with its port file in WORK, and
# points the launcher at it: package host and digest, a low-speed window
# longer than any measurement, desktop and data folders under WORK.
bench_stalled_server() {
    local work=$1
    python3 "$bench_dir/idle/stalled_server.py" "$work/port" &
    bench_server_pid=$!
    trap 'kill "$bench_server_pid" 2>/dev/null || true; wait "$bench_server_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do
        [ -f "$work/port" ] && break
        sleep 0.05
    done
    export LORNFELL_PACKAGE_HOST="127.0.0.1:$(cat "$work/port")"
    # Any well-formed digest: the stalled download never reaches the check.
    export LORNFELL_PACKAGE_SHA256=0000000000000000000000000000000000000000000000000000000000000000
    # Its trickle is below the downloader's low-speed limit: a long window
    # keeps the transfer from being given up and retried while it is measured.
    export LORNFELL_LOW_SPEED_TIME=3600
    export XDG_DESKTOP_DIR="$work/Desktop"
    export XDG_DATA_HOME="$work/data"
}
