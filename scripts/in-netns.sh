#!/usr/bin/env bash
# in-netns.sh COMMAND...: runs COMMAND in a network namespace of its own with
# only loopback up, so that nothing it starts can reach the machine's network.
# Root gets a plain network namespace; other users one inside a user namespace.
set -euo pipefail
command -v unshare >/dev/null || { echo "in-netns: unshare (util-linux) is not installed" >&2; exit 1; }
inner='ip link set lo up && exec "$@"'
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- bash -c "$inner" in-netns "$@"
fi
if unshare --user --map-root-user --net -- true 2>/dev/null; then
  # Root inside maps to the caller outside: files it writes stay the caller's.
  exec unshare --user --map-root-user --net -- bash -c "$inner" in-netns "$@"
fi
echo "in-netns: cannot make a network namespace (run as root, or allow unprivileged user namespaces)" >&2
exit 1
