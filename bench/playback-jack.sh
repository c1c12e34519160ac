#!/usr/bin/env bash
# playback-jack.sh BUILD_FOLDER: plays the dense 5-minute song through the main
# window's audio block on jackd's dummy driver (48 kHz, 512 frames, 8 outputs)
# with FluidR3_GM, with 20 seeks, 20 family changes and 10 song changes (Next
# while playing), and prints the xruns and callback times, also around the
# song changes. Goal: 0 xruns and no callback above 25 % of its period.
# A server already running is used: start one with -R for a real-time run.
# TAVRO_PLAYBACK_FRAMES=256 TAVRO_PLAYBACK_SEEKS=50 (with a server at 256
# frames) plays with 50 seeks to random places and nothing else.
set -eu
build=${1:?usage: playback-jack.sh BUILD_FOLDER}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target bench_playback_jack -j 6 >/dev/null
exec "$here/scripts/with-jackd.sh" "$build/bench/engine/bench_playback_jack"
