#!/usr/bin/env bash
# remote-page-poll.sh BUILD: five remote pages in chromium poll the fixture
# host for BENCH_SECONDS (default 60), then five poll nginx-light serving the
# same page and recorded documents, in the same run, in a network namespace
# with only loopback up. Prints p99 and longest poll, offline cards, the
# server CPU the pages add, and the ratios to nginx.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
host="$build/tests/remote/tavro_remote_host"
modules="$build/tests/remote/page/node_modules"
[ -x "$host" ] || { echo "remote-page-poll: build tavro_remote_host first" >&2; exit 1; }
command -v nginx >/dev/null || { echo "remote-page-poll: nginx-light is not installed" >&2; exit 1; }
command -v chromium >/dev/null || { echo "remote-page-poll: chromium is not installed" >&2; exit 1; }
[ -d "$modules/playwright-core" ] || "$root/tests/remote/page/npm-ci.sh" "$root/tests/remote/page" "$build/tests/remote/page" >/dev/null

work=$(mktemp -d)
# An nginx left by a failed run goes too.
trap '[ -s "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"     # nginx's worker runs as nobody
export TAVRO_NODE_MODULES="$modules" TAVRO_REMOTE_HOST="$host" BENCH_WORK="$work" BENCH_SECONDS="${BENCH_SECONDS:-60}"
"$root/scripts/in-netns.sh" node "$here/remote/page-poll.mjs"
