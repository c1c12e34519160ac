#!/usr/bin/env bash
# in-netns.sh COMMAND...: runs COMMAND in a network namespace of its own with
# only loopback up, so that nothing it starts can reach the machine's network.
set -euo pipefail
command -v unshare >/dev/null || { echo "in-netns: unshare (util-linux) is not installed" >&2; exit 1; }
exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' in-netns "$@"
