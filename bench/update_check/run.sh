#!/usr/bin/env bash
# What the update check adds to the start of an installed game: the time
# from exec to the game's first instruction (the package's game writes the
# clock) of a launcher without an update key, with a key and the package host
# online (a signed manifest of the installed version: nothing to update), and
# with a key and the host offline (nothing listens at its port), alternating,
# medians of RUNS each.
#   BUILD_DIR  build folder (default: the release preset's build/release)
#   RUNS       runs of each kind (default 10)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
bench_build lorn_launcher
bench_workdir update-check
runs=${RUNS:-10}
package_path=vivizizov/1982/lorn_20230317.zip
manifest_path=vivizizov/1982/lorn_update.txt

# The game: records the clock first thing.
cat >"$work/game.sh" <<'GAME'
#!/bin/sh
date +%s.%N > "$(dirname "$0")/started"
GAME
mkdir -p "$work/www/$(dirname "$package_path")"
sha256=$(python3 tests/support/make_package.py sample "$work/www/$package_path" 65536 "$work/game.sh")
key=$(bash scripts/sign-update.sh keygen "$work/studio.pem" | tail -n 1)
bash scripts/sign-update.sh manifest "$work/studio.pem" 1 "$work/www/$package_path" "/$package_path" 30 \
    "$work/www/$manifest_path" >/dev/null

bench_start_nginx "$work"
port=$bench_nginx_port
trap 'bench_stop_nginx; [ -z "${WORK_DIR:-}" ] && rm -rf "$work"' EXIT

folder="$work/install"
cp -r "$bench_build_dir/launcher" "$folder"
export HOME="$work/home" XDG_DESKTOP_DIR="$work/home/Desktop" XDG_DATA_HOME="$work/home/data" \
    XDG_STATE_HOME="$work/home/state" LORNFELL_PACKAGE_SHA256="$sha256"

# Milliseconds from exec to the game's clock, for one start with the given
# host and key.
start_ms() {
    rm -f "$folder/lorn/started"
    local before
    before=$(date +%s.%N)
    LORNFELL_PACKAGE_HOST=$1 LORNFELL_UPDATE_KEY=$2 "$folder/lorn_launcher_zizez.exe" >"$work/launcher.log" 2>&1 ||
        { cat "$work/launcher.log" >&2; exit 1; }
    bench_wait_for_file "$folder/lorn/started" 4 ||
        { echo "the game did not start" >&2; cat "$work/launcher.log" >&2; exit 1; }
    python3 -c "print(round(($(cat "$folder/lorn/started") - $before) * 1000, 1))"
}

# The first start installs version 1 from the manifest and records it.
start_ms "127.0.0.1:$port" "$key" >/dev/null
grep -q "version 1" "$folder/.lornfell-installed" || { echo "version 1 was not recorded" >&2; exit 1; }

plain=()
online=()
offline=()
for ((i = 0; i < runs; i++)); do
    plain+=("$(start_ms "127.0.0.1:$port" "")")
    online+=("$(start_ms "127.0.0.1:$port" "$key")")
    offline+=("$(start_ms "127.0.0.1:1" "$key")")
done
p=$(bench_median "${plain[@]}")
on=$(bench_median "${online[@]}")
off=$(bench_median "${offline[@]}")
echo "exec to the game's first instruction, medians of $runs:"
echo "  without an update key:          $p ms"
echo "  with a key, host online:        $on ms (+$(python3 -c "print(round($on - $p, 1))") ms)"
echo "  with a key, host offline:       $off ms (+$(python3 -c "print(round($off - $p, 1))") ms)"
