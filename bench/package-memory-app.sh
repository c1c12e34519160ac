#!/usr/bin/env bash
# package-memory-app.sh BUILD [ROUNDS]: the resident size of the real program
# while packages of 32 and 8 five-minute FLAC stems replace each other through
# the remote command playnow (web server on loopback, jackd's dummy driver,
# Xvfb, a network namespace of its own). Runs bench_package's in-process
# figures first, which also makes the packages. Goal: the last load at most the
# first 32-stem load + 200 MB.
set -u
build=$(cd "${1:-build}" && pwd)
rounds=${2:-8}
here=$(cd "$(dirname "$0")/.." && pwd)
app="$build/app/Tavro"
bench=$(find "$build/bench" -type f -name bench_package -perm -u+x | head -n1)
[ -x "$app" ] && [ -n "$bench" ] || { echo "package-memory-app: build Tavro and bench_package in $build" >&2; exit 1; }
export TAVRO_BENCH_DIR="$build/bench-packages"
mkdir -p "$TAVRO_BENCH_DIR"

if [ -z "${TAVRO_BENCH_INSIDE:-}" ]; then
  echo "== in process (bench_package) =="
  "$bench" --benchmark_filter=BM_PackageReplaceMemory || exit 1
  echo "== the program, through playnow =="
  export TAVRO_BENCH_INSIDE=1
  exec "$here/scripts/in-netns.sh" "$here/scripts/with-xvfb.sh" "$here/scripts/with-jackd.sh" bash "$0" "$@"
fi

big="$TAVRO_BENCH_DIR/bench-stored-flac-32x300s.tavro"
small="$TAVRO_BENCH_DIR/bench-stored-flac-8x300s.tavro"
[ -f "$big" ] && [ -f "$small" ] || { echo "package-memory-app: the packages are missing" >&2; exit 1; }
home=$(mktemp -d)
trap 'kill -INT $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
name=TavroBench
key=bench-key
port=$(( 20000 + $$ % 20000 ))
mkdir -p "$home/.config/$name"
cat > "$home/.config/$name/$name.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="webControlKey" val="$key"/>
  <VALUE name="checkForUpdates" val="0"/>
  <VALUE name="setlistCount" val="1"/>
  <VALUE name="selectedSetlist" val="0"/>
  <VALUE name="setlist.0.name" val="Bench"/>
  <VALUE name="setlist.0.songsXml"><songs><s file="$big"/><s file="$small"/></songs></VALUE>
  <VALUE name="audioDeviceState">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML

HOME="$home" XDG_CONFIG_HOME="$home/.config" TAVRO_SETTINGS_NAME=$name TAVRO_WEB_PORT=$port \
  "$app" >"$home/output.txt" 2>&1 &
pid=$!
api="http://127.0.0.1:$port/api"
for _ in $(seq 300); do
  curl -s "$api/state?key=$key" 2>/dev/null | grep -q '"control":true' && break
  kill -0 $pid 2>/dev/null || { echo "package-memory-app: Tavro ended:" >&2; cat "$home/output.txt" >&2; exit 1; }
  sleep 0.1
done
rss() { awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/$pid/status"; }
songrev() { curl -s "$api/state" | sed -n 's/.*"songRev":\([0-9]*\).*/\1/p'; }
echo "resident before any package: $(rss) MB"
first=0; last=0
for load in $(seq $(( 2 * rounds ))); do
  row=$(( (load - 1) % 2 ))
  before=$(songrev)
  started=$(date +%s%N)
  curl -s -X POST "$api/control?cmd=playnow:0:$row&key=$key" >/dev/null
  for _ in $(seq 600); do
    state=$(curl -s "$api/state")
    [ "$(songrev)" != "$before" ] && echo "$state" | grep -q '"playing":true' && break
    sleep 0.05
  done
  ms=$(( ($(date +%s%N) - started) / 1000000 ))
  sleep 2
  now=$(rss)
  [ $load -eq 1 ] && first=$now
  last=$now
  echo "load $load ($([ $row -eq 0 ] && echo 32 || echo ' 8') stems): playing after $ms ms, resident $now MB"
done
echo "first 32-stem load $first MB, last $last MB: goal last <= $(( first + 200 )) MB: $([ $last -le $(( first + 200 )) ] && echo met || echo NOT met)"
