#!/usr/bin/env bash
# Verify-and-extract benchmark: the package manager's SHA-256 check plus
# extraction of the generated ~300 MB package (tests/support/make_package.py
# bench) against `openssl dgst -sha256` followed by `bsdtar -xf`, each into a
# fresh folder, in alternating rounds. Prints median wall times and their ratio
# (package manager / tools; below 1 means faster).
#   BUILD_DIR, WORK_DIR, ROUNDS as in bench/extract/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build bench_verify_extract
program="$bench_build_dir/bench/verify_extract/bench_verify_extract"
rounds=${ROUNDS:-5}

bench_workdir verify
bench_package "$work"
digest=$(openssl dgst -sha256 -r "$work/lorn.zip" | cut -d' ' -f1)
echo "package: $(du -m "$work/lorn.zip" | cut -f1) MB archive, $(( $(du -sb "$work/source" | cut -f1) / 1000000 )) MB extracted"

# Microseconds of one run of "$@" on a fresh folder holding (a hard link to)
# the archive; the previous output is removed and flushed first.
time_run() {
    local out=$1
    shift
    rm -rf "$out"
    mkdir -p "$out"
    ln "$work/lorn.zip" "$out/lorn.zip"
    sync
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))"
}
tools() { openssl dgst -sha256 "$1/lorn.zip" && bsdtar -xf "$1/lorn.zip" -C "$1"; }

ours=()
theirs=()
for ((round = 0; round < rounds; round++)); do
    if ((round % 2 == 0)); then
        ours+=("$(time_run "$work/ours" "$program" "$work/ours/" "$digest")")
        theirs+=("$(time_run "$work/theirs" tools "$work/theirs")")
    else
        theirs+=("$(time_run "$work/theirs" tools "$work/theirs")")
        ours+=("$(time_run "$work/ours" "$program" "$work/ours/" "$digest")")
    fi
done

# The manager deletes the archive after a success; the tools leave it.
[ ! -e "$work/ours/lorn.zip" ] || { echo "the package manager did not finish" >&2; exit 1; }
rm -f "$work/theirs/lorn.zip"
diff -r "$work/ours" "$work/theirs" >/dev/null || { echo "outputs differ" >&2; exit 1; }
rm -rf "$work/ours" "$work/theirs"

ours_us=$(bench_median "${ours[@]}")
theirs_us=$(bench_median "${theirs[@]}")
awk -v o="$ours_us" -v t="$theirs_us" -v r="$rounds" 'BEGIN {
    printf "package manager verify+extract:      %.3f s (median of %d)\n", o / 1e6, r
    printf "openssl dgst -sha256 + bsdtar -xf:   %.3f s (median of %d)\n", t / 1e6, r
    printf "ratio (package manager / tools): %.2f\n", o / t
}'
