#!/usr/bin/env bash
# Requests per second of the local HTTP server for one 10 KiB file over keep-alive connections,
# against nginx serving the same file with as many worker processes as the server has event
# loops, both on loopback, both measured by wrk with the same load. The two servers take turns
# for a few rounds and the figures are the medians, so that load from elsewhere on the machine
# touches both alike. It runs once on every core and once with both servers held to two cores
# (taskset), wrk then running on other cores. Expects the build folder in TAVRIN_BUILD.
set -euo pipefail

: "${TAVRIN_BUILD:?set TAVRIN_BUILD to the build folder}"
serve="$TAVRIN_BUILD/bin/http_serve"
[ -x "$serve" ] || { echo "http_bench: $serve is missing; build first" >&2; exit 1; }
for tool in wrk nginx curl python3 taskset; do
  command -v "$tool" >/dev/null || { echo "http_bench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

connections=64
threads=4
duration=${HTTP_BENCH_SECONDS:-3}s
rounds=${HTTP_BENCH_ROUNDS:-3}
cores=$(nproc)

work=$(mktemp -d)
server_pid=
nginx_pid=
stop() {  # PID: asks it to end, and ends it when it has not within five seconds
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
stop_servers() {
  stop "$server_pid"
  stop "$nginx_pid"
  server_pid=
  nginx_pid=
}
cleanup() {
  stop_servers
  rm -rf "$work"
}
trap cleanup EXIT

# nginx's workers may run as another user: they must be able to read the file.
chmod 755 "$work"
mkdir -p "$work/public" "$work/nginx"
head -c "${HTTP_BENCH_BYTES:-10240}" /dev/urandom >"$work/public/file.bin"

wait_for() {  # URL
  for _ in $(seq 100); do
    curl -sf -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "http_bench: nothing answers at $1" >&2
  return 1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

requests_per_second() {  # URL [taskset cores for wrk]
  local pin=()
  [ -n "${2:-}" ] && pin=(taskset -c "$2")
  "${pin[@]}" wrk -t"$threads" -c"$connections" -d"$duration" "$1" | awk '/^Requests\/sec:/ { printf "%d", $2 }'
}

start_servers() {  # WORKERS [taskset cores for the servers]
  local workers=$1 pin=()
  [ -n "${2:-}" ] && pin=(taskset -c "$2")
  "${pin[@]}" "$serve" "$work/public" >"$work/port" &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  ours="http://127.0.0.1:$(cat "$work/port")/file.bin"
  rm -f "$work/port"
  nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes $workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 65;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/public;
  }
}
CONF
  "${pin[@]}" nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" \
    </dev/null >/dev/null 2>&1 &
  nginx_pid=$!
  theirs="http://127.0.0.1:$nginx_port/file.bin"
  wait_for "$ours"
  wait_for "$theirs"
}

# Runs the rounds and prints the figures named with PREFIX.
measure() {  # PREFIX WORKERS DESCRIPTION [server cores] [wrk cores]
  local prefix=$1 workers=$2 description=$3 server_cores=${4:-} wrk_cores=${5:-}
  start_servers "$workers" "$server_cores"
  : >"$work/ours" && : >"$work/theirs" && : >"$work/ratios"
  for _ in $(seq "$rounds"); do
    a=$(requests_per_second "$ours" "$wrk_cores")
    b=$(requests_per_second "$theirs" "$wrk_cores")
    [ -n "${HTTP_BENCH_VERBOSE:-}" ] && echo "round: ours $a nginx $b" >&2
    echo "$a" >>"$work/ours"
    echo "$b" >>"$work/theirs"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f\n", (b > 0 ? a / b : 0) }' >>"$work/ratios"
  done
  stop_servers
  echo "bench: ${prefix}_rps $(median <"$work/ours") requests/s ($description, $workers event loops; median of $rounds rounds)"
  echo "bench: nginx_${prefix#http}_rps $(median <"$work/theirs") requests/s (nginx, $workers workers)" | sed 's/nginx__/nginx_/'
  echo "bench: ${prefix}_ratio $(median <"$work/ratios" | awk '{ printf "%.2f", $1 }') (median of the rounds' ratios; goal >= 0.9)"
}

measure http "$cores" "10 KiB file, $connections keep-alive connections, all $cores cores"
if [ "$cores" -ge 4 ]; then
  measure http_2core 2 "the same, both servers held to cores 0 and 1, wrk on cores 2-$((cores - 1))" 0,1 "2-$((cores - 1))"
else
  echo "bench: http_2core_ratio skipped (fewer than 4 cores: wrk would share the servers' cores)"
fi
