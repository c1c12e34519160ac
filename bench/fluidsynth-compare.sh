#!/usr/bin/env bash
# fluidsynth-compare.sh BUILD_DIR: renders the dense benchmark song through
# the Mixer (bench_engine) and through Debian's fluidsynth command line on the
# same SoundFont, and prints both times and their ratio per rendered frame.
# Each side runs RUNS times (default 3), in turns, and its fastest run counts:
# on a loaded machine the slower runs measure the load.
set -eu
build=${1:-build}
font=${TAVRO_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
seconds=${TAVRO_DENSE_SONG_SECONDS:-60}

exe=$(find "$build/bench" -type f -name bench_engine -perm -u+x | head -n1)
[ -n "$exe" ] || { echo "fluidsynth-compare: bench_engine is not built in $build" >&2; exit 1; }
command -v fluidsynth >/dev/null || { echo "fluidsynth-compare: skipped, no fluidsynth command line"; exit 0; }
[ -f "$font" ] || { echo "fluidsynth-compare: skipped, no SoundFont $font"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peer gets the Mixer's synthesizer settings, so that both do the same
# work: gain 0.5, 256 voices, reverb room 0.5, damping 0.5, width 50 and
# level 0.1, no chorus, no locking of the synthesizer's calls.
peer_settings=(
  -g 0.5 -o synth.polyphony=256
  -R 1 -o synth.reverb.room-size=0.5 -o synth.reverb.damp=0.5 -o synth.reverb.width=50 -o synth.reverb.level=0.1
  -C 0 -o synth.threadsafe-api=0
)

mixer="" cli=""
for _ in $(seq "${RUNS:-3}"); do
  run=$(TAVRO_SOUNDFONT="$font" TAVRO_DENSE_SONG_OUT="$work/song.mid" TAVRO_DENSE_SONG_SECONDS="$seconds" "$exe")
  seconds_of_run=$(echo "$run" | tr ' ' '\n' | awk -F= '$1 == "mixer_seconds" { print $2 }')
  best=$(echo "$mixer" | tr ' ' '\n' | awk -F= '$1 == "mixer_seconds" { print $2 }')
  if [ -z "$mixer" ] || awk -v a="$seconds_of_run" -v b="$best" 'BEGIN { exit !(a < b) }'; then mixer=$run; fi

  start=$(date +%s.%N)
  fluidsynth -ni -q "${peer_settings[@]}" -z 512 -r 48000 -F "$work/out.raw" "$font" "$work/song.mid" >/dev/null 2>&1
  end=$(date +%s.%N)
  took=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
  if [ -z "$cli" ] || awk -v a="$took" -v b="$cli" 'BEGIN { exit !(a < b) }'; then cli=$took; fi
done
cliFrames=$(( $(stat -c %s "$work/out.raw") / 4 ))   # 16-bit stereo

echo "$mixer" | awk -v cli="$cli" -v cliFrames="$cliFrames" '
{
    for (i = 1; i <= NF; ++i) { split ($i, kv, "="); v[kv[1]] = kv[2] }
    mixerPerFrame = v["mixer_seconds"] / v["frames"]
    cliPerFrame = cli / cliFrames
    printf "Mixer (SoundFont load, song and render): %.3f s for %d frames (%.1f x real time; render alone %.3f s)\n", v["mixer_seconds"], v["frames"], v["frames"] / 48000 / v["mixer_seconds"], v["render_seconds"]
    printf "fluidsynth command line:                 %.3f s for %d frames (%.1f x real time)\n", cli, cliFrames, cliFrames / 48000 / cli
    printf "ratio, command line time over Mixer time per frame: %.2f (goal: at least 1)\n", cliPerFrame / mixerPerFrame
}'
