#!/usr/bin/env bash
# fluidsynth-compare.sh BUILD_DIR: renders the dense benchmark song through
# the Mixer (bench_engine) and through Debian's fluidsynth command line on the
# same SoundFont, and prints both times and their ratio per rendered frame.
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

mixer=$(TAVRO_SOUNDFONT="$font" TAVRO_DENSE_SONG_OUT="$work/song.mid" TAVRO_DENSE_SONG_SECONDS="$seconds" "$exe")

start=$(date +%s.%N)
fluidsynth -ni -q -C0 -z 512 -r 48000 -F "$work/out.raw" "$font" "$work/song.mid" >/dev/null 2>&1
end=$(date +%s.%N)
cliFrames=$(( $(stat -c %s "$work/out.raw") / 4 ))   # 16-bit stereo

echo "$mixer" | awk -v start="$start" -v end="$end" -v cliFrames="$cliFrames" '
{
    for (i = 1; i <= NF; ++i) { split ($i, kv, "="); v[kv[1]] = kv[2] }
    cli = end - start
    mixerPerFrame = v["mixer_seconds"] / v["frames"]
    cliPerFrame = cli / cliFrames
    printf "Mixer (SoundFont load, song and render): %.3f s for %d frames (%.1f x real time; render alone %.3f s)\n", v["mixer_seconds"], v["frames"], v["frames"] / 48000 / v["mixer_seconds"], v["render_seconds"]
    printf "fluidsynth command line:                 %.3f s for %d frames (%.1f x real time)\n", cli, cliFrames, cliFrames / 48000 / cli
    printf "ratio, command line time over Mixer time per frame: %.2f (goal: at least 1)\n", cliPerFrame / mixerPerFrame
}'
