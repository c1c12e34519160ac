#!/usr/bin/env bash
# Reads the MIDI files of Debian's openttd-openmsx and mma packages and
# compares their channel events with midicsv's. Fetches the packages into
# FILES_DIR (default BUILD_DIR/debian-midi) unless they are there already;
# without the archive it reports "skipped: ..." and exits 0. The program
# itself skips when midicsv is missing.
# Usage: scripts/conformance.sh BUILD_DIR [PROGRAM [FILES_DIR]]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [PROGRAM [FILES_DIR]]}
program=${2:-$build/tests/song/conformance/tavro_song_conformance}
files=${3:-$build/debian-midi}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -x "$program" ]; then
  echo "conformance: $program is not built" >&2
  exit 1
fi

status=0
log=$(sh "$root/scripts/fetch-debian-midi.sh" "$files" 2>&1) || status=$?
if [ $status -eq 3 ]; then
  echo "$log" | tail -n 5 >&2
  echo "skipped: cannot download openttd-openmsx and mma from the Debian archive"
  exit 0
fi
if [ $status -ne 0 ]; then
  echo "$log" >&2
  exit 1
fi

count=$(find "$files" -type f \( -iname '*.mid' -o -iname '*.kar' \) | wc -l)
echo "conformance: $count MIDI files from openttd-openmsx and mma"
TAVRO_CONFORMANCE_DIR=$files "$program"
