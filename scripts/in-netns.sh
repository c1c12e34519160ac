#!/usr/bin/env bash
# in-netns.sh COMMAND...: runs COMMAND in a network namespace of its own with
# only loopback up, so that nothing it starts (the web server, the multicast-DNS
# responder) can reach or send on the machine's network. Put it first, so that
# Xvfb and jackd start inside too (X11's abstract sockets belong to a network
# namespace). Root gets a plain network namespace; other users one inside a
# user namespace. Exits 77 (a skip) when no namespace can be made.
set -u
ip=$(command -v ip || echo /usr/sbin/ip)

if [ "${TAVRO_IN_NETNS:-}" = inside ]; then
  "$ip" link set lo up || { echo "in-netns: cannot bring loopback up" >&2; exit 1; }
  others=$("$ip" -o link show | awk -F': ' '$2 != "lo" { print $2 }')
  if [ -n "$others" ]; then
    echo "in-netns: interfaces other than loopback: $others" >&2
    exit 1
  fi
  unset TAVRO_IN_NETNS
  exec "$@"
fi

command -v unshare >/dev/null || { echo "in-netns: unshare (util-linux) is not installed; skipped" >&2; exit 77; }
if [ "$(id -u)" -eq 0 ]; then
  exec env TAVRO_IN_NETNS=inside unshare --net -- "$0" "$@"
fi
# Root inside maps to the caller outside: files it writes stay the caller's.
if unshare --user --map-root-user --net -- true 2>/dev/null; then
  exec env TAVRO_IN_NETNS=inside unshare --user --map-root-user --net -- "$0" "$@"
fi
echo "in-netns: needs root or user namespaces to run without the machine's network; skipped" >&2
exit 77
