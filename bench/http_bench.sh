#!/usr/bin/env bash
# Requests per second of the local HTTP server for one 10 KiB file over keep-alive connections,
# against nginx serving the same file on the same machine, both on loopback, both measured by
# wrk with the same load. Expects the build folder in TAVRIN_BUILD.
set -euo pipefail

: "${TAVRIN_BUILD:?set TAVRIN_BUILD to the build folder}"
serve="$TAVRIN_BUILD/bin/http_serve"
[ -x "$serve" ] || { echo "http_bench: $serve is missing; build first" >&2; exit 1; }
for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "http_bench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

connections=64
threads=4
duration=5s

work=$(mktemp -d)
server_pid=
nginx_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# nginx's workers may run as another user: they must be able to read the file.
chmod 755 "$work"
mkdir -p "$work/public"
head -c 10240 /dev/urandom >"$work/public/file.bin"

wait_for() {  # URL
  for _ in $(seq 100); do
    curl -sf -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "http_bench: nothing answers at $1" >&2
  return 1
}

requests_per_second() {  # URL
  wrk -t"$threads" -c"$connections" -d"$duration" "$1" | awk '/^Requests\/sec:/ { printf "%d", $2 }'
}

"$serve" "$work/public" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
ours="http://127.0.0.1:$(cat "$work/port")/file.bin"
wait_for "$ours"
http_rps=$(requests_per_second "$ours")
kill "$server_pid" && wait "$server_pid" 2>/dev/null || true
server_pid=

nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes auto;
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
EOF
nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
theirs="http://127.0.0.1:$nginx_port/file.bin"
wait_for "$theirs"
nginx_rps=$(requests_per_second "$theirs")

echo "bench: http_rps $http_rps"
echo "bench: nginx_rps $nginx_rps"
echo "bench: http_ratio $(awk -v a="$http_rps" -v b="$nginx_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
