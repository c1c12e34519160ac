#!/usr/bin/env bash
# Side-by-side figure: Debian's midicsv and the library's reader on the same
# generated 16-track file of 10^6 events, whole processes timed over several
# runs (best run counts). midicsv also formats and writes its CSV text, so
# the ratio is a point of reference, not a like-for-like race.
# Usage: bench/midicsv-compare.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
bench=$build/bench/song/bench_song
runs=${RUNS:-5}

if [ ! -x "$bench" ]; then
  echo "midicsv-compare: $bench is not built" >&2
  exit 1
fi
if ! command -v midicsv >/dev/null; then
  echo "midicsv-compare: skipped: midicsv is not installed (Debian package midicsv)"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-midicsv.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/bench-1e6.mid

TAVRO_BENCH_WRITE=$file "$bench"
bytes=$(stat -c %s "$file")

# Best wall-clock seconds of $runs runs of the command.
best_of() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$t
    fi
  done
  echo "$best"
}

midicsv_s=$(best_of midicsv "$file")
reader_s=$(TAVRO_BENCH_READ=$file best_of "$bench")
events=$(midicsv "$file" | grep -cE '^[0-9]+, [0-9]+, [A-Za-z_]+_c,' || true)

echo "midicsv-compare: $file: $bytes bytes, $events channel events, best of $runs runs"
awk -v m="$midicsv_s" -v r="$reader_s" -v b="$bytes" 'BEGIN {
  printf "  midicsv        %7.3f s  %8.1f MB/s\n", m, (m > 0 ? b / m / 1e6 : 0)
  printf "  MidiFile::read %7.3f s  %8.1f MB/s\n", r, (r > 0 ? b / r / 1e6 : 0)
  if (r > 0) printf "  ratio midicsv / MidiFile::read: %.1f\n", m / r
}'
