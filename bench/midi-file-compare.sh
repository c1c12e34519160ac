#!/usr/bin/env bash
# Side-by-side figure: the library's MidiFile::read and the npm package
# midi-file (under node) parse the same bytes from memory in the same run:
# the generated files of 10^5 and 10^6 events and the real files of Debian's
# mma and openttd-openmsx packages (the conformance set). Prints both events/s
# and their ratio; goals: at least 30 M events/s and 3 times midi-file's.
# midi-file is installed from the npm registry into BUILD_DIR/bench/midi-file
# at the version bench/midi-file/package-lock.json pins.
# Usage: bench/midi-file-compare.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$build/bench/song/bench_song
modules=$build/bench/midi-file

if [ ! -x "$bench" ]; then
  echo "midi-file-compare: $bench is not built" >&2
  exit 1
fi
for tool in node npm; do
  if ! command -v $tool >/dev/null; then
    echo "midi-file-compare: skipped: $tool is not installed"
    exit 0
  fi
done

# The pinned package, installed again only when the pin changed; install
# scripts stay off, the lock's checksums are checked.
if ! cmp -s "$root/bench/midi-file/package-lock.json" "$modules/package-lock.json" \
   || [ ! -f "$modules/node_modules/midi-file/package.json" ]; then
  mkdir -p "$modules"
  cp "$root/bench/midi-file/package.json" "$root/bench/midi-file/package-lock.json" "$modules/"
  if ! npm ci --prefix "$modules" --ignore-scripts --no-audit --no-fund --loglevel=error >&2; then
    rm -f "$modules/package-lock.json"
    echo "midi-file-compare: skipped: cannot install midi-file from the npm registry"
    exit 0
  fi
fi
version=$(node -p 'require(process.argv[1]).version' "$modules/node_modules/midi-file/package.json")

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-midi-file.XXXXXX")
trap 'rm -rf "$work"' EXIT

TAVRO_BENCH_WRITE=$work/generated-1e5.mid TAVRO_BENCH_WRITE_EVENTS=100000 "$bench"
TAVRO_BENCH_WRITE=$work/generated-1e6.mid TAVRO_BENCH_WRITE_EVENTS=1000000 "$bench"
printf '%s\n' "$work/generated-1e5.mid" "$work/generated-1e6.mid" > "$work/list"

debian=$build/debian-midi
status=0
fetch_log=$(sh "$root/scripts/fetch-debian-midi.sh" "$debian" 2>&1) || status=$?
if [ $status -eq 0 ]; then
  find "$debian" -type f \( -iname '*.mid' -o -iname '*.kar' \) | sort >> "$work/list"
elif [ $status -eq 3 ]; then
  echo "midi-file-compare: the Debian files are left out: the package archive cannot be reached"
else
  echo "$fetch_log" >&2
  exit 1
fi

TAVRO_BENCH_PARSE=$work/list "$bench" > "$work/reader"
node "$root/bench/midi-file/parse-time.js" "$modules/node_modules" "$work/list" > "$work/peer"

echo "midi-file-compare: MidiFile::read and midi-file $version (node $(node --version)) on the same bytes, from memory; best of 5 batches"
awk -v generated="$work/generated-" '
  FNR == 1 { file++ }
  file == 1 { readerEvents[$5] = $2; readerSeconds[$5] = $4; order[++count] = $5 }
  file == 2 { peerEvents[$5] = $2; peerSeconds[$5] = $4 }
  function row(name, events, reader, peer, peerEventCount) {
    printf "  %-34s %9d %10.1f M/s %10.1f M/s %7.1f\n", name, events, events / reader / 1e6, peerEventCount / peer / 1e6, (events / reader) / (peerEventCount / peer)
  }
  END {
    printf "  %-34s %9s %14s %14s %7s\n", "file", "events", "MidiFile::read", "midi-file", "ratio"
    for (i = 1; i <= count; ++i) {
      p = order[i]
      if (!(p in peerSeconds)) continue
      if (peerEvents[p] != readerEvents[p]) differ++
      if (index(p, generated) == 1) {
        name = substr(p, length(generated) + 1)
        row("generated " name, readerEvents[p], readerSeconds[p], peerSeconds[p], peerEvents[p])
      } else {
        files++
        re += readerEvents[p]; rs += readerSeconds[p]
        pe += peerEvents[p]; ps += peerSeconds[p]
        if (readerEvents[p] > largestEvents) { largestEvents = readerEvents[p]; largest = p }
      }
    }
    if (files > 0) {
      row("Debian set, " files " files, together", re, rs, ps, pe)
      n = split(largest, parts, "/")
      row("  the largest, " parts[n], readerEvents[largest], readerSeconds[largest], peerSeconds[largest], peerEvents[largest])
    }
    if (differ > 0)
      printf "  note: the two count events differently in %d files\n", differ
    print "  goals: MidiFile::read at least 30 M events/s; ratio at least 3"
  }' "$work/reader" "$work/peer"
