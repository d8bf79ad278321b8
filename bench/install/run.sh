#!/usr/bin/env bash
# Whole-install benchmark: the launcher installing a generated ~120 MB game
# package (tests/support/make_package.py whole: 40 MB random data, the rest
# text) from nginx on 127.0.0.1, from its first request to the game's first
# instruction, against `curl -o` of the same URL, in alternating rounds, at a
# limited rate and at full loopback speed. The start of a request is nginx's
# $msec less $request_time; the game writes the clock first thing; curl's
# end is the clock after it exits. Also the launcher's peak resident size.
#   BUILD_DIR  build folder (default: the release preset's build/release)
#   LAUNCHER_DIR  a built launcher folder to measure instead (another
#              revision's, for a before-and-after figure)
#   WORK_DIR   where the package is made (kept, so it is reused) and the
#              installs go (default: a temporary folder, removed at the end)
#   RATES      nginx limit_rate values, "0" for none (default: "50m 0")
#   ROUNDS     rounds per tool and rate (default 3)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
if [ -n "${LAUNCHER_DIR:-}" ]; then
    launcher_dir=$(cd "$LAUNCHER_DIR" && pwd)
else
    bench_build lorn_launcher
    launcher_dir=$bench_build_dir/launcher
fi
bench_workdir install
rounds=${ROUNDS:-3}
rates=${RATES:-50m 0}
package_path=vivizizov/1982/lorn_20230317.zip

if [ ! -f "$work/package/lorn.zip" ]; then
    echo "generating the package in $work/package ..."
    python3 tests/support/make_package.py whole "$work/package" >/dev/null
fi
mkdir -p "$work/www/$(dirname "$package_path")"
ln -f "$work/package/lorn.zip" "$work/www/$package_path"
sha256=$(cat "$work/package/lorn.zip.sha256")
bytes=$(stat -c %s "$work/package/lorn.zip")
echo "package: $((bytes / 1000000)) MB"

trap 'bench_stop_nginx; [ -z "${WORK_DIR:-}" ] && rm -rf "$work"' EXIT

# Start of the first request logged after line $1 of the access log.
first_request_start() {
    awk -v skip="$1" 'NR > skip { printf "%.3f\n", $1 - $2; exit }' "$work/access.log"
}

# Seconds from the launcher's first request to the game's first
# instruction, and the launcher's peak resident size in KiB.
run_launcher() {
    local folder="$work/install" before
    rm -rf "$folder" "$work/home"
    mkdir -p "$folder" "$work/home"
    cp -r "$launcher_dir/." "$folder/"
    rm -f "$folder/.lornfell.lock"
    sync
    before=$(wc -l <"$work/access.log")
    HOME="$work/home" XDG_DESKTOP_DIR="$work/home/Desktop" XDG_DATA_HOME="$work/home/data" \
        XDG_STATE_HOME="$work/home/state" \
        LORNFELL_PACKAGE_HOST="127.0.0.1:$port" LORNFELL_PACKAGE_SHA256="$sha256" \
        /usr/bin/time -f %M -o "$work/rss" "$folder/lorn_launcher_zizez.exe" >"$work/launcher.log" 2>&1 ||
        { cat "$work/launcher.log" >&2; exit 1; }
    bench_wait_for_file "$folder/lorn/started" 10 ||
        { echo "the game did not start" >&2; cat "$work/launcher.log" >&2; exit 1; }
    local start
    start=$(first_request_start "$before")
    echo "$(python3 -c "print(f'{$(cat "$folder/lorn/started") - $start:.3f}')") $(cat "$work/rss")"
}

run_curl() {
    local before start end
    rm -f "$work/curl.zip"
    sync
    before=$(wc -l <"$work/access.log")
    curl -s -o "$work/curl.zip" "http://127.0.0.1:$port/$package_path"
    end=$(date +%s.%N)
    [ "$(stat -c %s "$work/curl.zip")" = "$bytes" ] || { echo "curl: short file" >&2; exit 1; }
    start=$(first_request_start "$before")
    python3 -c "print(f'{$end - $start:.3f}')"
}

for rate in $rates; do
    # nginx at one rate for the rounds of that rate; its access log says
    # when each request started.
    bench_start_nginx "$work" "$rate" timed
    port=$bench_nginx_port
    ours=()
    theirs=()
    rss=()
    for ((round = 1; round <= rounds; round++)); do
        read -r seconds kib < <(run_launcher)
        ours+=("$seconds")
        rss+=("$kib")
        theirs+=("$(run_curl)")
        echo "rate ${rate/#0/unlimited}, round $round: launcher ${ours[-1]} s (peak ${rss[-1]} KiB), curl ${theirs[-1]} s"
    done
    bench_stop_nginx
    python3 - "${rate/#0/unlimited}" "${ours[*]}" "${theirs[*]}" "${rss[*]}" <<'PY'
import statistics, sys
rate = sys.argv[1]
ours = [float(x) for x in sys.argv[2].split()]
theirs = [float(x) for x in sys.argv[3].split()]
rss = [int(x) for x in sys.argv[4].split()]
o, t = statistics.median(ours), statistics.median(theirs)
print(f"rate {rate}: launcher first request to game start {o:.2f} s, curl -o {t:.2f} s, "
      f"ratio {o / t:.2f} (medians); launcher peak RSS {max(rss) / 1024:.0f} MiB")
PY
done
