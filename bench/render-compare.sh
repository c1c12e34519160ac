#!/usr/bin/env bash
# render-compare.sh BUILD: the headless render of a real multi-family song
# (fetched from Debian by scripts/fetch-debian-midi.sh) of about 3, 10 and 30
# minutes (the song played once, 4 and 12 times in a row) beside one
# `fluidsynth -F` pass of it with the same SoundFont and settings, in the same
# run, ROUNDS rounds each (default 3): the ratio and the job's peak resident
# size (GNU time). Then the time of the passes and of packaging, each pass's
# speed beside the estimate's 1/15; convertToFlac beside `flac -5` on one
# stem; and the peak memory of packing seven five-minute stems. Goals: the
# job, FLAC package included, at most 0.6 x one command-line pass and below
# 400 MB at every length; convertToFlac within 1.5 x the time and 2 % of the
# size of flac -5. TAVRO_APP names another Tavro to measure (an older build);
# BENCH_NICE=-5 runs fluidsynth and Tavro alike at that niceness (as root), so
# that other work on a shared machine weighs less on both.
set -eu -o pipefail
build=${1:-build}
rounds=${ROUNDS:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
font=${TAVRO_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
app=${TAVRO_APP:-"$build/app/Tavro"}
tool=$(find "$build/bench" -type f -name render_bench_tool -perm -u+x | head -n1)
[ -x "$app" ] && [ -n "$tool" ] || { echo "render-compare: Tavro or render_bench_tool is not built in $build" >&2; exit 1; }
for c in fluidsynth flac sox midicsv csvmidi /usr/bin/time; do
  command -v "$c" >/dev/null || { echo "render-compare: skipped, $c is missing"; exit 0; }
done

midi_dir="$build/debian-midi"
if ! "$here/scripts/fetch-debian-midi.sh" "$midi_dir"; then
  echo "render-compare: skipped, the Debian MIDI files cannot be fetched"
  exit 0
fi
song="$midi_dir/usr/share/games/openttd/baseset/openmsx/modern_motion.mid"
[ -f "$song" ] || { echo "render-compare: $song is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

niced() { if [ -n "${BENCH_NICE:-}" ]; then nice -n "$BENCH_NICE" "$@"; else "$@"; fi; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.6f", b - a }'; }

# Tavro runs in a network namespace of its own with only loopback up.
isolated() {
  if unshare --net true 2>/dev/null; then unshare --net sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "$@"; else "$@"; fi
}

# joined IN OUT N: the song IN played N times in a row, every track shifted by
# the song's length for each repetition.
joined() {
  midicsv "$1" | tr -d '\r' | awk -v n="$3" '
  {
    p = index ($0, ", "); track[NR] = substr ($0, 1, p - 1); rest = substr ($0, p + 2)
    q = index (rest, ", "); t = substr (rest, 1, q ? q - 1 : length (rest)) + 0; body[NR] = q ? substr (rest, q + 2) : ""
    time[NR] = t; if (t > len) len = t
    split (body[NR], w, ", "); kind[NR] = w[1]
  }
  END {
    for (i = 1; i <= NR; ++i) {
      if (kind[i] == "Header") print track[i] ", 0, " body[i]
      else if (kind[i] == "End_of_file") print "0, 0, End_of_file"
      else if (kind[i] == "Start_track") {
        print track[i] ", 0, Start_track"
        for (k = 0; k < n; ++k)
          for (j = i + 1; kind[j] != "End_track"; ++j) print track[j] ", " (time[j] + k * len) ", " body[j]
        print track[i] ", " (n * len) ", End_track"
      }
    }
  }' | csvmidi - "$2"
}

fluidsynth_pass() {
  niced fluidsynth -ni -q -C0 -R1 -g 0.5 -r 48000 -o synth.polyphony=256 -o synth.reverb.room-size=0.5 \
    -o synth.reverb.damp=0.5 -o synth.reverb.width=50 -o synth.reverb.level=0.1 -o synth.chorus.active=0 \
    -F "$work/fluidsynth.wav" "$font" "$1" >/dev/null 2>&1
  rm -f "$work/fluidsynth.wav"
}

# 1. Each length: one fluidsynth command-line pass, then the whole headless
#    job (passes and FLAC package), round after round.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors${BENCH_NICE:+, niceness $BENCH_NICE}"
printf "%-8s %5s %8s %8s %6s %8s\n" song round fs_s tavro_s ratio rss_MB
for times in 1 4 12; do
  midi="$work/song-x$times.mid"
  joined "$song" "$midi" "$times"
  for round in $(seq 1 "$rounds"); do
    start=$(now); fluidsynth_pass "$midi"; cli=$(since "$start")
    rm -rf "$work/out"
    start=$(now)
    DISPLAY=none isolated /usr/bin/time -f "%M" -o "$work/rss" nice -n "${BENCH_NICE:-0}" "$app" --render-internal "$font" "$work/out" "$midi" >"$work/headless.txt"
    headless=$(since "$start")
    grep -q '^Created ' "$work/headless.txt" || { echo "render-compare: the headless render failed:"; cat "$work/headless.txt"; exit 1; }
    minutes=$("$tool" plan "$midi" | sed 's/.*seconds=\([0-9.]*\).*/\1/' | awk '{ printf "%.1f", ($1 + 2) / 60 }')
    awk -v m="$minutes" -v r="$round" -v cli="$cli" -v job="$headless" -v rss="$(tail -n1 "$work/rss")" \
      'BEGIN { printf "%-8s %5d %8.2f %8.2f %6.2f %8.0f\n", m " min", r, cli, job, job / cli, rss / 1024 }'
  done
done | tee "$work/table.txt"
# Per length the median of the rounds counts; the worst round is shown beside it.
awk 'NR > 1 { key = $1 " " $2; if (!(key in n)) order[++keys] = key; r[key, ++n[key]] = $6; if ($7 > rss[key]) rss[key] = $7 }
     END {
       if (keys == 0) { print "no figures"; exit 1 }
       for (k = 1; k <= keys; ++k) {
         key = order[k]; m = n[key]
         for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (r[key, j] < r[key, i]) { t = r[key, i]; r[key, i] = r[key, j]; r[key, j] = t }
         median = r[key, int ((m + 1) / 2)]
         printf "%s: median ratio %.2f (goal: at most 0.6, %s), worst %.2f; peak RSS %.0f MB (goal: below 400 MB, %s)\n",
                key, median, median <= 0.6 ? "met" : "not met", r[key, m], rss[key], rss[key] < 400 ? "met" : "not met"
       }
     }' "$work/table.txt"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

job="$("$tool" job "$font" "$work/out2" "$song") $("$tool" passes "$font" "$song")"
echo "$job" | awk '
{
  for (i = 1; i <= NF; ++i) { split ($i, kv, "="); v[kv[1]] = kv[2]; if (kv[1] ~ /^pass_/) order[++n] = kv[1] }
  printf "the %.1f s song, %d families, in process: %.3f s = passes (side by side) %.3f s + packaging %.3f s\n",
         v["song_seconds"], v["families"], v["job_seconds"], v["passes_seconds"], v["pack_seconds"]
  print "each pass alone on one thread:"
  for (i = 1; i <= n; ++i)
    printf "  %-12s %.3f s, %.0f x real time (the estimate assumes 15 x)\n", substr (order[i], 6), v[order[i]], v["song_seconds"] / v[order[i]]
}'

# 2. convertToFlac beside flac -5 on one five-minute stem.
sox -n -r 48000 -c 2 -b 24 "$work/stem.wav" synth 300 pinknoise gain -12 tremolo 3 60
flac_out=$("$tool" flac "$work/stem.wav" "$work/ours.flac")
start=$(now)
flac -5 -s -f -o "$work/theirs.flac" "$work/stem.wav" 2>/dev/null
theirs=$(since "$start")
echo "$flac_out" | awk -v theirs="$theirs" -v theirsBytes="$(stat -c %s "$work/theirs.flac")" '
{
  for (i = 1; i <= NF; ++i) { split ($i, kv, "="); v[kv[1]] = kv[2] }
  printf "convertToFlac: %.3f s, %d bytes; flac -5: %.3f s, %d bytes\n", v["seconds"], v["bytes"], theirs, theirsBytes
  printf "ratio of times: %.2f (goal: at most 1.5); of sizes: %.4f (goal: at most 1.02)\n", v["seconds"] / theirs, v["bytes"] / theirsBytes
}'

# 3. Peak memory of packing seven five-minute 24-bit stems without FLAC.
mkdir -p "$work/seven"
for f in 1-drums 2-bass 3-guitars 4-keys 5-strings 6-winds 7-others; do cp "$work/stem.wav" "$work/seven/$f.wav"; done
/usr/bin/time -f "%M" -o "$work/rss" "$tool" pack "$work/seven" "$work/seven.tavro" >"$work/pack.txt"
awk -v rss="$(cat "$work/rss")" -v stem="$(stat -c %s "$work/stem.wav")" '
{
  for (i = 1; i <= NF; ++i) { split ($i, kv, "="); v[kv[1]] = kv[2] }
  printf "packing seven five-minute stems (%.0f MB each, %.0f MB package): %.3f s, peak RSS %.0f MB\n", stem / 1048576, v["bytes"] / 1048576, v["seconds"], rss / 1024
}' "$work/pack.txt"
