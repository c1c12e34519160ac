#!/usr/bin/env bash
# remote-page-poll.sh BUILD [program|host]: five remote pages in chromium poll
# a server for BENCH_SECONDS (default 60), then five poll nginx-light serving
# the same page and the documents recorded from it, in the same run, in a
# network namespace with only loopback up. The server is the running program
# playing a song (program, the default: under Xvfb on JACK's dummy driver) or
# the fixture host (host). Prints p99 and longest poll, offline cards, the
# server CPU the pages add, and the ratios to nginx.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mode=${2:-program}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
host="$build/tests/remote/tavro_remote_host"
program="$build/app/Tavro"
modules="$build/tests/remote/page/node_modules"
case "$mode" in
  program) [ -x "$program" ] || { echo "remote-page-poll: build Tavro first" >&2; exit 1; }
           command -v jackd >/dev/null || { echo "remote-page-poll: jackd is not installed" >&2; exit 1; }
           command -v Xvfb >/dev/null || { echo "remote-page-poll: Xvfb is not installed" >&2; exit 1; } ;;
  host) ;;
  *) echo "usage: remote-page-poll.sh BUILD [program|host]" >&2; exit 2 ;;
esac
[ -x "$host" ] || { echo "remote-page-poll: build tavro_remote_host first" >&2; exit 1; }
command -v nginx >/dev/null || { echo "remote-page-poll: nginx-light is not installed" >&2; exit 1; }
command -v chromium >/dev/null || { echo "remote-page-poll: chromium is not installed" >&2; exit 1; }
[ -d "$modules/playwright-core" ] || "$root/tests/remote/page/npm-ci.sh" "$root/tests/remote/page" "$build/tests/remote/page" >/dev/null

work=$(mktemp -d)
# An nginx left by a failed run goes too.
trap '[ -s "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"     # nginx's worker runs as nobody
export TAVRO_NODE_MODULES="$modules" TAVRO_REMOTE_HOST="$host" BENCH_WORK="$work" BENCH_SECONDS="${BENCH_SECONDS:-60}"
if [ "$mode" = program ]; then
  export TAVRO_PROGRAM="$program"
  "$root/scripts/in-netns.sh" "$root/scripts/with-xvfb.sh" "$root/scripts/with-jackd.sh" node "$here/remote/page-poll.mjs"
else
  "$root/scripts/in-netns.sh" node "$here/remote/page-poll.mjs"
fi
