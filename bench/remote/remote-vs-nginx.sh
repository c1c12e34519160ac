#!/usr/bin/env bash
# remote-vs-nginx.sh BUILD: the web server (the fixture host) against nginx
# serving the same bytes, side by side on loopback in a network namespace of
# their own: wrk with "Connection: close" on /api/state and /api/song at 1, 10
# and 50 connections (requests/s, p50, p99, socket errors, listen overflows),
# then a curl's latency with 1, 8 and 100 idle clients connected.
# Goals: requests/s at least nginx's at 10 connections, p99 at 50 at most
# 1.5 x nginx's, idle clients adding under 50 ms.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
host=$(cd "$build" && pwd)/tests/remote/tavro_remote_host
seconds=${TAVRO_BENCH_SECONDS:-5}

for tool in wrk nginx curl nstat python3; do
  command -v $tool >/dev/null || { echo "remote-vs-nginx: skipped: $tool is not installed (scripts/install-deps.sh)"; exit 0; }
done
[ -x "$host" ] || { echo "remote-vs-nginx: $host is not built" >&2; exit 1; }

if [ -z "${TAVRO_BENCH_IN_NETNS:-}" ]; then
  export TAVRO_BENCH_IN_NETNS=1
  exec "$root/scripts/in-netns.sh" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

ours=18080 theirs=18081
"$host" --port 0 --dump "$work" >/dev/null
# wrk opens up to 50 connections from one address: above the per-address limit a
# phone needs, so that limit is raised here as nginx has none.
"$host" --port $ours --per-address 64 >"$work/host.log" 2>&1 &
pids+=($!)

mkdir -p "$work/nginx/logs" "$work/www/api"
cp "$work/state.json" "$work/www/api/state"
cp "$work/song.json" "$work/www/api/song"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  server {
    listen 127.0.0.1:$theirs;
    root $work/www;
    location /api/ {
      default_type "application/json; charset=utf-8";
      add_header Cache-Control no-cache;
    }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$ours/api/state" && curl -s -o /dev/null "http://127.0.0.1:$theirs/api/state" && break
  sleep 0.1
done

echo "remote-vs-nginx: bodies: state $(stat -c %s "$work/state.json") bytes, song $(stat -c %s "$work/song.json") bytes; ${seconds} s per run"

overflows() { nstat -az TcpExtListenOverflows 2>/dev/null | awk '/ListenOverflows/ {print $2}'; }

# Prints requests/s, p50 ms, p99 ms, socket errors for one wrk run.
measure() {
  local url=$1 connections=$2 threads=1
  [ "$connections" -ge 10 ] && threads=2
  wrk -t$threads -c"$connections" -d"${seconds}s" --latency -H "Connection: close" "$url" >"$work/wrk.txt" 2>&1 || true
  python3 - "$work/wrk.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
def ms(v):
    m = re.match(r"([\d.]+)(us|ms|s)", v)
    return float(m.group(1)) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[m.group(2)] if m else float("nan")
rps = re.search(r"Requests/sec:\s+([\d.]+)", text)
p50 = re.search(r"^\s+50%\s+(\S+)", text, re.M)
p99 = re.search(r"^\s+99%\s+(\S+)", text, re.M)
err = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", text)
errors = sum(int(x) for x in err.groups()) if err else 0
print("%.0f %.3f %.3f %d" % (float(rps.group(1)) if rps else 0.0, ms(p50.group(1)) if p50 else float("nan"),
                             ms(p99.group(1)) if p99 else float("nan"), errors))
PY
}

printf "%-12s %5s | %10s %9s %9s %6s | %10s %9s %9s %6s | %6s %6s | %s\n" path conns "ours req/s" "p50 ms" "p99 ms" errors \
  "nginx req/s" "p50 ms" "p99 ms" errors "req x" "p99 x" "listen overflows (ours, nginx)"
for path in /api/state /api/song; do
  for c in 1 10 50; do
    o0=$(overflows); read -r orps op50 op99 oerr <<<"$(measure "http://127.0.0.1:$ours$path" $c)"
    o1=$(overflows); read -r nrps np50 np99 nerr <<<"$(measure "http://127.0.0.1:$theirs$path" $c)"
    o2=$(overflows)
    python3 -c "
import sys
o, n = float('$orps'), float('$nrps')
op99, np99 = float('$op99'), float('$np99')
print('%-12s %5s | %10.0f %9.3f %9.3f %6s | %10.0f %9.3f %9.3f %6s | %6.2f %6.2f | %s, %s' % ('$path', '$c', o, float('$op50'), op99, '$oerr',
      n, float('$np50'), np99, '$nerr', o / n if n else 0, op99 / np99 if np99 else 0, $o1 - $o0, $o2 - $o1))"
  done
done

# A curl's time to the state document with idle clients holding connections open.
python3 - $ours <<'PY'
import socket, statistics, subprocess, sys, time
port = int(sys.argv[1])
def curl_ms():
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{time_total}", "http://127.0.0.1:%d/api/state" % port],
                         capture_output=True, text=True).stdout
    return float(out) * 1000.0
base = statistics.median(curl_ms() for _ in range(20))
print("idle clients: none: curl median %.2f ms" % base)
for n in (1, 8, 100):
    idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(n)]
    time.sleep(0.1)
    t = statistics.median(curl_ms() for _ in range(20))
    print("idle clients: %3d: curl median %.2f ms (adds %.2f ms)" % (n, t, t - base))
    for s in idle:
        s.close()
    time.sleep(2.2)   # the server closes what stayed silent
PY
