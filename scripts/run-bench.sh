#!/usr/bin/env bash
# Runs every benchmark executable of a build folder, then the side-by-side scripts.
set -eu
build=${1:-build}
status=0
for b in $(find "$build/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x | sort); do
  echo "== $b"
  "$b" --benchmark_counters_tabular=true || status=1
done
for s in bench/*.sh bench/remote/*.sh; do
  [ -e "$s" ] || continue
  echo "== $s"
  bash "$s" "$build" || status=1
done
exit $status
