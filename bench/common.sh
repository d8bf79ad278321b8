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

# Waits until FILE exists and holds something (a port number, a time
# stamp), polling every 10 ms for at most SECONDS; false when it never did.
bench_wait_for_file() {
    local file=$1 seconds=$2
    for _ in $(seq 1 $((seconds * 100))); do
        [ -s "$file" ] && return 0
        sleep 0.01
    done
    [ -s "$file" ]
}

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
    bench_wait_for_file "$work/port" 5 || { echo "the stalled server named no port" >&2; exit 1; }
    export LORNFELL_PACKAGE_HOST="127.0.0.1:$(cat "$work/port")"
    # Any well-formed digest: the stalled download never reaches the check.
    export LORNFELL_PACKAGE_SHA256=0000000000000000000000000000000000000000000000000000000000000000
    # Its trickle is below the downloader's low-speed limit: a long window
    # keeps the transfer from being given up and retried while it is measured.
    export LORNFELL_LOW_SPEED_TIME=3600
    export XDG_DESKTOP_DIR="$work/Desktop"
    export XDG_DATA_HOME="$work/data"
}

# Starts the system's nginx serving WORK/www on a free port of 127.0.0.1,
# with its configuration, logs and temporary files in WORK, and waits until
# it answers. RATE: its limit_rate ("0": none). LOG: "timed" writes
# WORK/access.log with "$msec $request_time $request_method $status
# $body_bytes_sent" per request (emptied once nginx answers), anything else
# no access log. Sets bench_nginx_pid and bench_nginx_port; bench_stop_nginx
# stops it.
bench_start_nginx() {
    local work=$1 rate=${2:-0} log=${3:-} user_line="" access="access_log off;"
    [ "$(id -u)" -eq 0 ] && user_line="user root root;"
    if [ "$log" = timed ]; then
        access="log_format timed '\$msec \$request_time \$request_method \$status \$body_bytes_sent';
  access_log $work/access.log timed;"
    fi
    mkdir -p "$work/www" "$work/temp"
    bench_nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
$user_line
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  $access
  default_type application/octet-stream;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  sendfile on;
  tcp_nopush on;
  limit_rate $rate;
  server { listen 127.0.0.1:$bench_nginx_port; root $work/www; }
}
CONF
    /usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
    bench_nginx_pid=$!
    for _ in $(seq 1 500); do
        if curl -s -o /dev/null "http://127.0.0.1:$bench_nginx_port/"; then break; fi
        sleep 0.02
    done
    if [ "$log" = timed ]; then : >"$work/access.log"; fi
}

bench_stop_nginx() {
    if [ -n "${bench_nginx_pid:-}" ]; then
        kill "$bench_nginx_pid" 2>/dev/null || true
        wait "$bench_nginx_pid" 2>/dev/null || true
    fi
    bench_nginx_pid=""
}
