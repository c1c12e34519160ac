#!/usr/bin/env bash
# app-startup.sh BUILD: the time from starting Tavro to its first painted
# window, and its resident memory once started, with TimGM6mb loaded.
# Goals: under 1 s and under 100 MB. Runs under a private Xvfb when there is
# no display.
set -u
build=${1:-build}
app="$build/app/Tavro"
[ -x "$app" ] || { echo "app-startup: $app is not built" >&2; exit 1; }

if [ -z "${TAVRO_BENCH_IN_DISPLAY:-}" ]; then
  export TAVRO_BENCH_IN_DISPLAY=1
  # The program announces itself on the network: only loopback for it.
  exec "$(dirname "$0")/../scripts/in-netns.sh" "$(dirname "$0")/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/TavroBench"
if [ -f "$soundfont" ]; then
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="soundFontPath" val="%s"/>\n</PROPERTIES>\n' \
    "$soundfont" > "$home/.config/TavroBench/TavroBench.settings"
else
  echo "app-startup: $soundfont is missing (timgm6mb-soundfont): measuring without a SoundFont"
fi

# A fresh window is mapped with nothing drawn in it (transparent); the first
# paint fills the main window's margin, here its top-left corner, with the
# palette's background (17,18,22). The middle of the window is the song
# panel's, in another colour.
painted() {
  timeout 0.5 import -window "$1" -crop 1x1+3+3 -depth 8 txt:- 2>/dev/null | grep -q '(17,18,22)'
}

runs=${RUNS:-3}
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  HOME="$home" XDG_CONFIG_HOME="$home/.config" TAVRO_SETTINGS_NAME=TavroBench "$app" >/dev/null 2>&1 &
  pid=$!
  ms=""
  for _ in $(seq 2000); do
    w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    if [ -n "$w" ] && painted "$w"; then
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  sleep 1
  rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  kill -INT "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "run $run: first painted window ${ms:-never} ms, resident memory $(( ${rss_kb:-0} / 1024 )) MB"
done
