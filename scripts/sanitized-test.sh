#!/usr/bin/env bash
# sanitized-test.sh SANITIZER BUILD_DIR WITH_JUCE TARGET FILTER
# Builds TARGET with -fsanitize=SANITIZER in BUILD_DIR and runs the GoogleTest
# cases matching FILTER; any sanitizer report fails the run.
set -euo pipefail
sanitizer=$1 build=$2 juce=$3 target=$4
filter=${5//\'/}   # quotes from a CMake list are not part of the pattern
src=$(cd "$(dirname "$0")/.." && pwd)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE="$sanitizer" \
  -DTAVRO_WITH_JUCE="$juce" -DTAVRO_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target "$target" -j "$(nproc)" >/dev/null

exe=$(find "$build/tests" -type f -name "$target" -perm -u+x | head -n1)
[ -n "$exe" ] || { echo "sanitized-test: $target was not built" >&2; exit 1; }
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$exe" --gtest_filter="$filter" 2>&1 | tee "$log" || status=1
# A filter that matches nothing proves nothing.
if ! grep -qE '^\[  PASSED  \] [1-9][0-9]* test' "$log"; then
  echo "sanitized-test: no test matched $filter" >&2
  status=1
fi
exit $status
