#!/usr/bin/env bash
# Extraction benchmark: unpacks the same generated ~300 MB game package with
# the launcher's installer (staged extraction, checks, moves into place) and
# with bsdtar, each into a fresh folder, in alternating rounds, and prints the
# median wall times, the output rate of each and their ratio (installer /
# bsdtar; below 1 means faster).
#   BUILD_DIR   build folder (default: the release preset's build/release)
#   WORK_DIR    where the package and the output folders go (default: a
#               temporary folder, removed at the end)
#   ROUNDS      rounds per tool (default 5)
#   WORKERS     threads the installer inflates with (default: one per core)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build bench_extract
extractor="$bench_build_dir/bench/extract/bench_extract"
rounds=${ROUNDS:-5}
workers=${WORKERS:-}

bench_workdir extract

bench_package "$work"
archive_mb=$(du -m "$work/lorn.zip" | cut -f1)
output_bytes=$(du -sb "$work/source" | cut -f1)
files=$(find "$work/source" -type f | wc -l)
echo "package: ${archive_mb} MB archive, $((output_bytes / 1000000)) MB in $files files"

# Microseconds of one run of "$@" into a fresh folder holding (a hard link
# to) the archive, where the installer expects it; the previous output is
# removed and flushed first, outside the measurement.
time_run() {
    local out=$1
    shift
    rm -rf "$out"
    mkdir -p "$out"
    ln "$work/lorn.zip" "$out/lorn.zip"
    sync
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))"
}

ours=()
theirs=()
for ((round = 0; round < rounds; round++)); do
    if ((round % 2 == 0)); then
        ours+=("$(time_run "$work/ours" "$extractor" "$work/ours/" ${workers:+"$workers"})")
        theirs+=("$(time_run "$work/theirs" bsdtar -xf "$work/lorn.zip" -C "$work/theirs")")
    else
        theirs+=("$(time_run "$work/theirs" bsdtar -xf "$work/lorn.zip" -C "$work/theirs")")
        ours+=("$(time_run "$work/ours" "$extractor" "$work/ours/" ${workers:+"$workers"})")
    fi
done

# Same bytes and the same tree from both.
rm -f "$work/ours/lorn.zip" "$work/theirs/lorn.zip"
diff -r "$work/ours" "$work/theirs" >/dev/null || { echo "outputs differ" >&2; exit 1; }
rm -rf "$work/ours" "$work/theirs"

ours_us=$(bench_median "${ours[@]}")
theirs_us=$(bench_median "${theirs[@]}")
awk -v o="$ours_us" -v t="$theirs_us" -v b="$output_bytes" -v r="$rounds" 'BEGIN {
    printf "extractPackage: %.3f s  %.0f MB/s (median of %d)\n", o / 1e6, b / o, r
    printf "bsdtar -xf:     %.3f s  %.0f MB/s (median of %d)\n", t / 1e6, b / t, r
    printf "ratio (extractPackage / bsdtar): %.2f\n", o / t
}'
