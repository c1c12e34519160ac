#!/usr/bin/env bash
# remote-playback-jack.sh BUILD [SECONDS]: the real program plays a 20-song
# setlist of dense 16-channel songs with FluidR3_GM on jackd's dummy driver
# (real-time when the system grants it, else without; BENCH_FRAMES frames,
# default 512) while this script sends it one remote command a second through
# its web server (playnow, next, stop, play, seek, queue, jump, family changes,
# search, reads) and hostile clients hit the server (connections held open,
# garbage, oversized requests, wrong keys, bursts). First BENCH_PLAIN_SECONDS
# (default 30) of plain playback, then SECONDS (default 120) of commands.
# Prints the xruns of each phase (counted by a JACK client of its own), the
# command sent last before each xrun, and the longest hold of the Mixer's lock
# by each caller, in wall-clock and thread CPU time, and the longest wait of
# render for it (the program's own report at its exit). In a network
# namespace of its own with only loopback up, under a private Xvfb.
set -euo pipefail
build=$(cd "${1:?usage: remote-playback-jack.sh BUILD [SECONDS]}" && pwd)
seconds=${2:-${BENCH_SECONDS:-120}}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ "${TAVRO_BENCH_INSIDE:-}" != 1 ]; then
  cmake --build "$build" --target Tavro bench_engine tavro_jack_xrun_counter -j 6 >/dev/null
  export TAVRO_BENCH_INSIDE=1
  exec "$root/scripts/in-netns.sh" "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

frames=${BENCH_FRAMES:-512}
plain=${BENCH_PLAIN_SECONDS:-30}
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -f "$font" ] || { echo "remote-playback-jack: needs $font (fluid-soundfont-gm)" >&2; exit 1; }
key=bench-Key
port=18931
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Four dense songs of 1 to 2.5 minutes, five copies each: the setlist.
songs=""
for i in 0 1 2 3; do
  TAVRO_DENSE_SONG_OUT="$work/dense$i.mid" TAVRO_DENSE_SONG_SECONDS=$((60 + 30 * i)) \
    TAVRO_DENSE_SONG_ALL_CHANNELS=1 TAVRO_DENSE_SONG_WRITE_ONLY=1 "$build/bench/engine/bench_engine"
done
for n in $(seq 0 19); do
  cp "$work/dense$((n % 4)).mid" "$work/Song $n.mid"
  songs="$songs<s file=\"$work/Song $n.mid\"/>"
done

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TAVRO_SETTINGS_NAME=TavroBench
mkdir -p "$XDG_CONFIG_HOME/TavroBench"
cat >"$XDG_CONFIG_HOME/TavroBench/TavroBench.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="soundFontPath" val="$font"/>
  <VALUE name="webControlKey" val="$key"/>
  <VALUE name="webHostName" val="bench"/>
  <VALUE name="checkForUpdates" val="0"/>
  <VALUE name="setlistCount" val="1"/>
  <VALUE name="selectedSetlist" val="0"/>
  <VALUE name="setlist.0.name" val="Show"/>
  <VALUE name="setlist.0.songsXml"><songs>$songs</songs></VALUE>
  <VALUE name="audioDeviceState">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="$frames"/>
  </VALUE>
</PROPERTIES>
EOF

# jackd: real-time when granted.
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="tavro-bench-$$"
mode=real-time
jackd -R -P 70 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$frames" -C 2 -P 8 >"$work/jackd.log" 2>&1 &
jpid=$!
sleep 1
if ! kill -0 $jpid 2>/dev/null || grep -qi "cannot use real-time\|cannot lock down\|operation not permitted" "$work/jackd.log"; then
  kill $jpid 2>/dev/null || true
  mode=non-real-time
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$frames" -C 2 -P 8 >"$work/jackd.log" 2>&1 &
  jpid=$!
fi
pids+=($jpid)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

TAVRO_DEV=1 TAVRO_WEB_PORT=$port TAVRO_LOCK_REPORT=1 "$build/app/Tavro" >"$work/tavro.log" 2>&1 &
tavro=$!
pids+=($tavro)

ask() { curl -s -m 5 "http://127.0.0.1:$port$1" >/dev/null 2>&1 || true; }
command() { curl -s -m 5 -X POST "http://127.0.0.1:$port/api/control?cmd=$1&key=$key" >/dev/null 2>&1 || true; }

for _ in $(seq 300); do curl -s -m 1 "http://127.0.0.1:$port/api/state" >/dev/null 2>&1 && break; sleep 0.2; done
# The device opens a little after the server: play until the state says so.
for _ in $(seq 60); do
  command "playnow:0:0"
  sleep 1
  curl -s -m 2 "http://127.0.0.1:$port/api/state" | grep -q '"playing":true' && break
done

"$build/bench/engine/tavro_jack_xrun_counter" >"$work/xruns.log" 2>&1 &
counter=$!
pids+=($counter)
start=$(date +%s.%N)
stamp() { echo "$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }') $1" >>"$work/commands.log"; }
stamp "plain playback"
sleep "$plain"

# Hostile clients for the whole command phase.
hostile() {
  local end=$1 i=0
  while [ "$(date +%s)" -lt "$end" ]; do
    i=$((i + 1))
    # Connections held open, a byte now and then.
    for _ in 1 2 3 4 5; do
      ( exec 3<>/dev/tcp/127.0.0.1/$port || exit 0
        printf 'GET /api/state HTTP/1.1\r\nHost: x\r\n' >&3
        for _ in 1 2 3 4; do sleep 2; printf 'X-a: b\r\n' >&3 || exit 0; done ) 2>/dev/null &
    done
    # Garbage, an oversized request, a wrong key, a burst of reads.
    head -c 8192 /dev/urandom >/dev/tcp/127.0.0.1/$port 2>/dev/null || true
    curl -s -m 3 -H "X-Big: $(head -c 60000 /dev/zero | tr '\0' a)" "http://127.0.0.1:$port/api/state" >/dev/null 2>&1 || true
    curl -s -m 3 -X POST "http://127.0.0.1:$port/api/control?cmd=stop&key=wrong" >/dev/null 2>&1 || true
    curl -s -m 3 "http://127.0.0.1:$port/api/control?cmd=play" >/dev/null 2>&1 || true
    for _ in $(seq 20); do ask "/api/state" & done
    wait
    sleep 0.5
  done
}
end=$(( $(date +%s) + seconds ))
hostile "$end" &
pids+=($!)

# One command a second.
n=0
while [ "$(date +%s)" -lt "$end" ]; do
  r=$((RANDOM % 20)); f=$((RANDOM % 8)); v=$((RANDOM % 128))
  case $((n % 14)) in
    0) c="playnow:0:$r"; command "$c" ;;
    1) c="seek:$((RANDOM % 50))"; command "$c" ;;
    2) c="family $f $v"; ask "/api/family?family=$f&volume=$v&enabled=$((RANDOM % 2))&key=$key" ;;
    3) c="next"; command next ;;
    4) c="search"; ask "/api/search?q=song%20$r&key=$key" ;;
    5) c="seek:$((RANDOM % 50))"; command "$c" ;;
    6) c="stop"; command stop ;;
    7) c="play"; command play ;;
    8) c="family $f 127"; ask "/api/family?family=$f&volume=127&enabled=1&key=$key" ;;
    9) c="queue:0:$r"; command "$c" ;;
    10) c="jump:0:$r"; command "$c" ;;
    11) c="reads"; ask "/api/setlist?key=$key"; ask "/api/song"; ask "/api/families" ;;
    12) c="jumpnext:0:$r"; command "$c" ;;
    13) c="play (if stopped)"; curl -s -m 2 "http://127.0.0.1:$port/api/state" | grep -q '"playing":true' || command play ;;
  esac
  stamp "$c"
  n=$((n + 1))
  sleep 1
done
wait "${pids[-1]}" 2>/dev/null || true

kill -INT $counter 2>/dev/null || true
wait $counter 2>/dev/null || true
kill -INT $tavro 2>/dev/null || true
for _ in $(seq 100); do kill -0 $tavro 2>/dev/null || break; sleep 0.2; done

echo "jackd: $mode, $frames frames at 48000 Hz; $plain s plain playback, then $seconds s with $n commands and hostile clients"
awk -v plain="$plain" '
  FNR == NR { t[NR] = $1; $1 = ""; c[NR] = $0; count = NR; next }
  /^xrun / {
    at = $4; last = "(none)"
    for (i = 1; i <= count; ++i) if (t[i] <= at) last = c[i]
    if (at < plain) ++before; else ++during
    printf "  xrun at %7.2f s, delayed %s us, after:%s\n", at, $7, last
  }
  END { printf "xruns: %d in plain playback, %d with commands\n", before, during }' \
  "$work/commands.log" "$work/xruns.log"
grep "^\[Mixer\] longest lock hold" "$work/tavro.log" || { echo "no lock report from the program:"; tail -20 "$work/tavro.log"; }
