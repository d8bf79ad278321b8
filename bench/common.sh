# Shared by the benchmark scripts: builds the named targets optimised and
# says where the build folder is.
#   BUILD_DIR  build folder (default: the release preset's build/release)
# Usage (from the repository root): source bench/common.sh; bench_build TARGET...
# sets bench_build_dir to the absolute build folder.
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

# Generates the realistic ~300 MB game package (bench/extract/make_package.py,
# zipped by Info-ZIP zip) as WORK/lorn.zip, with its tree in WORK/source,
# unless it is there already.
bench_package() {
    local work=$1
    if [ ! -f "$work/lorn.zip" ]; then
        echo "generating the package in $work ..."
        rm -rf "$work/source"
        python3 bench/extract/make_package.py "$work/source"
        (cd "$work/source" && zip -q -r "$work/lorn.zip" lorn)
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
