#!/usr/bin/env bash
# Download benchmark: a ~300 MB file from nginx on 127.0.0.1, fetched by the
# engine's Downloader (bench_download) and by `curl -o`, alternately, in the
# same run. Prints the best and median throughput of each and the ratio
# Downloader / curl (goal: at least 0.95).
#   BUILD_DIR  build folder (default: the release preset's build/release)
#   SIZE_MB    file size in MiB (300)
#   ROUNDS     rounds per tool (5)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build bench_download
bench="$bench_build_dir/bench/download/bench_download"
size_mb=${SIZE_MB:-300}
rounds=${ROUNDS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-download.XXXXXX")
cleanup() {
    bench_stop_nginx
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/temp" "$work/out"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/www/package.zip"
bench_start_nginx "$work"
url="http://127.0.0.1:$bench_nginx_port/package.zip"
bytes=$(stat -c %s "$work/www/package.zip")

ours=()
theirs=()
for round in $(seq 1 "$rounds"); do
    rm -f "$work/out/"*
    sync
    read -r seconds got < <("$bench" "$url" "$work/out/engine.zip")
    [ "$got" = "$bytes" ] || { echo "bench_download received $got of $bytes bytes" >&2; exit 1; }
    cmp -s "$work/www/package.zip" "$work/out/engine.zip" || { echo "bench_download: file differs" >&2; exit 1; }
    ours+=("$seconds")
    rm -f "$work/out/"*
    sync
    seconds=$(curl -s -o "$work/out/curl.zip" -w '%{time_total}' "$url")
    [ "$(stat -c %s "$work/out/curl.zip")" = "$bytes" ] || { echo "curl: short file" >&2; exit 1; }
    theirs+=("$seconds")
    echo "round $round: Downloader ${ours[-1]} s, curl ${theirs[-1]} s"
done

python3 - "$bytes" "${ours[*]}" "${theirs[*]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
ours = [float(x) for x in sys.argv[2].split()]
theirs = [float(x) for x in sys.argv[3].split()]
mib = size / (1024 * 1024)
def rate(seconds): return mib / seconds
print(f"file: {mib:.0f} MiB over loopback from nginx, {len(ours)} rounds each")
print(f"Downloader: best {rate(min(ours)):8.1f} MiB/s  median {rate(statistics.median(ours)):8.1f} MiB/s")
print(f"curl -o   : best {rate(min(theirs)):8.1f} MiB/s  median {rate(statistics.median(theirs)):8.1f} MiB/s")
print(f"ratio Downloader/curl: best {min(theirs) / min(ours):.3f}  median {statistics.median(theirs) / statistics.median(ours):.3f}")
PY
