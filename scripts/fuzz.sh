#!/usr/bin/env bash
# Fuzzes the Standard MIDI File reader (TARGET midi, the default), the web
# server's request function (TARGET request), the mDNS question reader
# (TARGET dns), the settings file as a start reads it (TARGET settings) or
# whole song packages (TARGET package: the archive, side files, MIDI part and
# stems) for SECONDS seconds (default 60):
# builds the libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, seeds a corpus, runs, and
# reports executions and findings. Exits non-zero when an input crashed.
# FUZZ_WORKERS=n (at most 4) runs n processes at once.
# Usage: scripts/fuzz.sh SECONDS [midi|request|dns|settings|package]
set -euo pipefail

seconds=${1:-60}
target=${2:-midi}
case $seconds in
  ''|*[!0-9]*) echo "usage: $0 SECONDS [midi|request|dns|settings|package]" >&2; exit 2 ;;
esac
case $target in
  midi|request|dns|settings|package) ;;
  *) echo "usage: $0 SECONDS [midi|request|dns|settings|package]" >&2; exit 2 ;;
esac
workers=${FUZZ_WORKERS:-1}
case $workers in
  1|2|3|4) ;;
  *) echo "fuzz: FUZZ_WORKERS must be 1 to 4" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
cxx=${CLANGXX:-clang++}

if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (Debian package clang)" >&2
  exit 2
fi

# Each run keeps its own findings, so a report lists only what it found.
findings_dir=$out/findings/$(date +%Y%m%d-%H%M%S)

echo "fuzz: building with $($cxx --version | head -1)"
if [ "$target" = request ]; then
  out=$out/request
  findings_dir=$out/findings/$(date +%Y%m%d-%H%M%S)
  mkdir -p "$out/corpus" "$out/seeds" "$findings_dir"
  cmake -DINPUT="$root/assets/remote/RemotePage.html" -DOUTPUT="$out/RemotePageText.cpp" -DSYMBOL=remotePageText \
    -P "$root/cmake/EmbedText.cmake"
  "$cxx" -std=c++17 -O2 -g -I"$root" \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
    "$root"/remote/*.cpp "$root/song/ChordNames.cpp" "$out/RemotePageText.cpp" \
    "$root/tests/remote/fuzz/RequestFuzz.cpp" -lpthread -o "$out/request-fuzz"
  "$cxx" -std=c++17 -O1 "$root/tests/remote/fuzz/RequestSeedWriter.cpp" -o "$out/seed-writer"
  "$out/seed-writer" "$out/seeds"
  # Route prefixes, parameters and command forms.
  cat > "$out/request.dict" <<'EOF'
"GET /api/state"
"GET /api/song"
"GET /api/families"
"GET /api/setlist"
"GET /api/search?"
"GET /api/family?"
"POST /api/control?cmd="
"key=k%2By"
"key="
"&"
"?"
"%"
"+"
" HTTP/1.1"
"family="
"volume="
"enabled="
"q="
"scope=current"
"playnow:"
"jumpnext:"
"seek:"
"record:"
"recordstop"
"restorefrom:"
":"
"-"
"4294967297"
EOF
  dict=$out/request.dict
  fuzzer=$out/request-fuzz
  max_len=16384
elif [ "$target" = package ]; then
  out=$out/package
  findings_dir=$out/findings/$(date +%Y%m%d-%H%M%S)
  mkdir -p "$out/corpus" "$out/seeds" "$findings_dir"
  # JUCE and the package reader are built once with the sanitizers, by CMake.
  # JUCE's FLAC and MP3 decoders shift negative samples left on every block
  # (well defined since C++20); that check alone is left out.
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # The stem streamer's per-sample copy loops are not input readers; their
  # coverage counters would cost most of each run.
  printf 'src:*/song/StemStreamer.cpp\n' > "$out/coverage-ignore.txt"
  # JUCE's MP3 decoder indexes past a granule's 576 values on some damaged
  # intensity-stereo frames (in JUCE, kept as a finding); that check alone
  # goes on past it there, so the run keeps finding the rest.
  printf 'bounds:juce_MP3AudioFormat.cpp\n' > "$out/ubsan.supp"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$out/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  CC=${CLANG:-clang} CXX=$cxx cmake -S "$root" -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRO_SANITIZE=address,undefined,fuzzer-no-link "-DCMAKE_CXX_FLAGS=-fno-sanitize-recover=undefined -fsanitize-recover=bounds -fsanitize-coverage-ignorelist=$out/coverage-ignore.txt" \
    -DTAVRO_NO_SANITIZE=shift-base \
    -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_BENCH=OFF -DTAVRO_BUILD_PACKAGE_FUZZ=ON "${launcher[@]}" >/dev/null
  cmake --build "$out/build" --target package-fuzz package-seed-writer -j "${FUZZ_BUILD_JOBS:-8}" >/dev/null
  "$out/build/tests/song/fuzz/package-seed-writer" "$out/seeds"
  # Zip record signatures, method and size fields, and the names the reader looks for.
  printf '%s\n' '"PK\x03\x04"' '"PK\x01\x02"' '"PK\x05\x06"' '"\xff\xff"' '"\x08\x00"' '"\xff\xff\xff\xff"' \
    '"song.mid"' '"manifest.json"' '"tempo.json"' '"delay.json"' '"chords.json"' '"lyrics.json"' \
    '"1-drums.flac"' '"2-bass.wav"' '"3-keys.aiff"' '"4-strings.mp3"' '"__MACOSX/"' '"Song/"' \
    '"fLaC"' '"RIFF"' '"WAVE"' '"FORM"' '"AIFF"' '"data"' '"\xff\xfb\x90"' > "$out/package.dict"
  dict=$out/package.dict
  fuzzer=$out/build/tests/song/fuzz/package-fuzz
  # Its packages and MIDI caches, one folder per fuzzing process.
  export TMPDIR=$out/tmp
  rm -rf "$TMPDIR"
  mkdir -p "$TMPDIR"
  max_len=65536
elif [ "$target" = dns ]; then
  out=$out/dns
  findings_dir=$out/findings/$(date +%Y%m%d-%H%M%S)
  mkdir -p "$out/corpus" "$out/seeds" "$findings_dir"
  "$cxx" -std=c++17 -O2 -g -I"$root" \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
    "$root/remote/DnsPacket.cpp" "$root/tests/remote/fuzz/DnsQuestionFuzz.cpp" -o "$out/dns-question-fuzz"
  "$cxx" -std=c++17 -O1 -I"$root" "$root/remote/DnsPacket.cpp" "$root/tests/remote/fuzz/DnsSeedWriter.cpp" \
    -o "$out/seed-writer"
  "$out/seed-writer" "$out/seeds"
  # Name pieces, pointers and the types answered.
  printf '%s\n' '"\xc0"' '"\xc0\x0c"' '"\x05local\x00"' '"\x08band-pc2"' '"\x00\x01\x80\x01"' \
    '"\x00\x1c"' '"\x00\xff"' '"\x3f"' '"\x40"' '"\x84\x00"' '"\x00\x01\x00\x01"' '"\x00\x04"' \
    '"\x00\x00\x00\x78"' > "$out/dns.dict"
  dict=$out/dns.dict
  fuzzer=$out/dns-question-fuzz
  # One datagram.
  max_len=1500
elif [ "$target" = settings ]; then
  out=$out/settings
  findings_dir=$out/findings/$(date +%Y%m%d-%H%M%S)
  mkdir -p "$out/corpus" "$out/seeds" "$out/juce" "$findings_dir"
  # The three JUCE modules the settings file needs, instrumented as well, built once.
  juce_flags=(-std=c++17 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1 -DJUCE_USE_CURL=0
    -DJUCE_WEB_BROWSER=0 -DJUCE_MODAL_LOOPS_PERMITTED=1 -DJUCE_STRICT_REFCOUNTEDPOINTER=1
    -I/usr/share/juce/modules)
  for module in juce_core juce_events juce_data_structures; do
    [ -f "$out/juce/$module.o" ] || "$cxx" "${juce_flags[@]}" -c "/usr/share/juce/modules/$module/$module.cpp" \
      -o "$out/juce/$module.o" &
  done
  wait
  "$cxx" "${juce_flags[@]/-fsanitize=fuzzer-no-link,address,undefined/-fsanitize=fuzzer,address,undefined}" \
    -fno-sanitize-recover=undefined -I"$root" \
    "$root/app/settings/AtomicSettingsFile.cpp" "$root/app/settings/SettingsRecovery.cpp" "$root/app/settings/SettingsXml.cpp" \
    "$root/song/TextEncoding.cpp" \
    "$root/tests/app/settings/fuzz/SettingsFileFuzz.cpp" "$out"/juce/*.o -lz -lpthread -ldl -lrt -o "$out/settings-fuzz"
  # The first byte picks the previous file: none, a whole one, the same bytes.
  doc='<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="setlistCount" val="2"/>\n  <VALUE name="setlist.0.name" val="Fr&amp;i"/>\n  <VALUE name="setlist.0.songsXml"><songs><s file="/m/a.mid" name="A" transpose="2"/></songs></VALUE>\n</PROPERTIES>\n'
  printf "\x00$doc" > "$out/seeds/whole"
  printf "\x01$doc" | head -c 150 > "$out/seeds/cut"
  printf '\x01' > "$out/seeds/empty"
  printf '\x02<PROPERTIES><VALUE name="a" val="1"/>' > "$out/seeds/same-as-previous"
  printf '%s\n' '"<PROPERTIES>"' '"</PROPERTIES>"' '"<VALUE name=\""' '"\" val=\""' '"/>"' '"<songs>"' '"<s file=\""' \
    '"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"' '"&amp;"' '"&#x"' '"<![CDATA["' '"]]>"' '"<!--"' '"-->"' \
    '"<!DOCTYPE"' '"\xef\xbb\xbf"' '"\xff\xfe"' '"\xfe\xff"' > "$out/settings.dict"
  dict=$out/settings.dict
  fuzzer=$out/settings-fuzz
  max_len=65536
else
mkdir -p "$out/corpus" "$out/seeds" "$findings_dir"
"$cxx" -std=c++17 -O2 -g -I"$root" \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  "$root/song/MidiEventBytes.cpp" "$root/song/MidiFile.cpp" "$root/song/MidiTextConverter.cpp" "$root/tests/song/fuzz/MidiFileFuzz.cpp" \
  -o "$out/midi-file-fuzz"
"$cxx" -std=c++17 -O1 -I"$root" "$root/tests/song/fuzz/FuzzSeedWriter.cpp" -o "$out/seed-writer"
"$out/seed-writer" "$out/seeds"

# Tokens of both input forms, so mutations reach the deeper checks sooner.
cat > "$out/midi.dict" <<'EOF'
"MThd"
"MTrk"
"\x00\x00\x00\x06"
"\xff\x2f\x00"
"\xff\x51\x03"
"\xff\x58\x04"
"\xf0"
"\xf7"
"\x90"
"\xe0"
"\x81\x80\x80\x80\x00"
"\x8f\xff\xff\xff\x7f"
"\x0a"
"4d 54 68 64"
"4d 54 72 6b"
"'"
"u'"
"4'"
"8'"
"v"
"p"
"t"
"+"
"\""
";"
","
EOF
dict=$out/midi.dict
fuzzer=$out/midi-file-fuzz
max_len=16384
fi

log=$out/fuzz.log
echo "fuzz: running for $seconds s; new corpus entries in $out/corpus, findings in $findings_dir"
# ASan fills each new block with garbage; the reader reserves large event
# lists, so filling costs most of the run time and finds nothing here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0}
set +e
# First folder receives what the fuzzer finds; the seeds are only read.
# Parallel runs are jobs of their own sharing the corpus, each logging to
# $out/fuzz-N.log.
parallel=()
if [ "$workers" -gt 1 ]; then
  parallel=(-jobs="$workers" -workers="$workers")
  rm -f "$out"/fuzz-[0-9]*.log
fi
cd "$out"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
  -dict="$dict" -artifact_prefix="$findings_dir/" -print_final_stats=1 "${parallel[@]}" \
  "$out/corpus" "$out/seeds" > "$log" 2>&1
status=$?
set -e

tail -n 25 "$log"
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if [ "$workers" -gt 1 ]; then
  executions=$(cat "$out"/fuzz-[0-9]*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n }')
  tail -n 5 "$out"/fuzz-[0-9]*.log
fi
echo "fuzz: executions: ${executions:-unknown}"

findings=$(find "$findings_dir" -type f | sort)
if [ -n "$findings" ]; then
  echo "fuzz: findings:"
  for f in $findings; do
    echo "  $f ($(stat -c %s "$f") bytes)"
    xxd "$f" | head -n 16 | sed 's/^/    /'
  done
else
  echo "fuzz: findings: none"
fi

if [ $status -ne 0 ]; then
  echo "fuzz: the fuzzer stopped with status $status (see $log)" >&2
  exit 1
fi
