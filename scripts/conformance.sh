#!/usr/bin/env bash
# Reads the MIDI files of Debian's openttd-openmsx and mma packages and
# compares their channel events with midicsv's. Fetches the packages into a
# temporary folder; without the archive it reports "skipped: ..." and exits 0.
# The program itself skips when midicsv is missing.
# Usage: scripts/conformance.sh BUILD_DIR [PROGRAM]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [PROGRAM]}
program=${2:-$build/tests/song/conformance/tavro_song_conformance}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -x "$program" ]; then
  echo "conformance: $program is not built" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-conformance.XXXXXX")
trap 'rm -rf "$work"' EXIT

fetch() {
  local status=0
  sh "$root/scripts/fetch-debian-midi.sh" "$work/files" || status=$?
  return $status
}

# apt-get download needs the package lists; refresh them only when the first
# try fails, since an update changes the machine's state.
status=0
fetch 2>"$work/fetch.log" || status=$?
if [ $status -eq 3 ]; then
  status=0
  apt-get update >>"$work/fetch.log" 2>&1 || true
  fetch 2>>"$work/fetch.log" || status=$?
fi
if [ $status -eq 3 ]; then
  tail -n 5 "$work/fetch.log" >&2
  echo "skipped: cannot download openttd-openmsx and mma from the Debian archive"
  exit 0
fi
if [ $status -ne 0 ]; then
  cat "$work/fetch.log" >&2
  exit 1
fi

count=$(find "$work/files" -type f \( -iname '*.mid' -o -iname '*.kar' \) | wc -l)
echo "conformance: $count MIDI files from openttd-openmsx and mma"
TAVRO_CONFORMANCE_DIR=$work/files "$program"
