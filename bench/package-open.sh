#!/usr/bin/env bash
# package-open.sh BUILD_DIR: opening a package of eight five-minute stems until
# it can play (stored WAV, stored FLAC, deflated WAV, with peak memory), beside
# unzip -p piped into flac -d for the same stems, in one run.
# The packages are made once in BUILD_DIR/bench-packages.
set -euo pipefail
build=${1:?usage: package-open.sh BUILD_DIR}
exe=$(find "$build/bench" -type f -name bench_package -perm -u+x | head -n1)
[ -n "$exe" ] || { echo "package-open: bench_package is not built in $build" >&2; exit 1; }
for tool in unzip flac; do
  command -v "$tool" >/dev/null || echo "package-open: $tool is not installed; its comparison is skipped" >&2
done
export TAVRO_BENCH_DIR="$build/bench-packages"
mkdir -p "$TAVRO_BENCH_DIR"
"$exe" --benchmark_filter='BM_OpenPackage|BM_UnzipPipedIntoFlac' "${@:2}"
