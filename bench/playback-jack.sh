#!/usr/bin/env bash
# playback-jack.sh BUILD_FOLDER: plays the dense 5-minute song through the main
# window's audio block on jackd's dummy driver (48 kHz, 512 frames, 8 outputs),
# with 20 seeks and 20 family changes, and prints the xruns and callback times.
# Goal: 0 xruns and no callback above 25 % of its period.
set -eu
build=${1:?usage: playback-jack.sh BUILD_FOLDER}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target bench_playback_jack -j 6 >/dev/null
exec "$here/scripts/with-jackd.sh" "$build/bench/engine/bench_playback_jack"
