#!/usr/bin/env bash
# with-own-network.sh COMMAND...: runs COMMAND in a network namespace of its
# own with only loopback up, so that nothing it starts (the program announces
# itself by multicast DNS) can send on the machine's network. Put it first,
# so that Xvfb and jackd start inside too (X11's abstract sockets belong to a
# network namespace). Exits 77 when no namespace can be made.
set -u
ip=$(command -v ip || echo /usr/sbin/ip)

if [ "${TAVRO_OWN_NETWORK:-}" = inside ]; then
  "$ip" link set lo up || { echo "with-own-network: cannot bring loopback up" >&2; exit 1; }
  others=$("$ip" -o link show | awk -F': ' '$2 != "lo" { print $2 }')
  if [ -n "$others" ]; then
    echo "with-own-network: interfaces other than loopback: $others" >&2
    exit 1
  fi
  unset TAVRO_OWN_NETWORK
  exec "$@"
fi

command -v unshare >/dev/null || { echo "with-own-network: unshare is not installed" >&2; exit 77; }
if [ "$(id -u)" -eq 0 ]; then
  exec env TAVRO_OWN_NETWORK=inside unshare --net -- "$0" "$@"
fi
# Without root: a user namespace that keeps our own user id.
if unshare --user --map-current-user --net true 2>/dev/null; then
  exec env TAVRO_OWN_NETWORK=inside unshare --user --map-current-user --net -- "$0" "$@"
fi
echo "with-own-network: needs root or user namespaces to run without the machine's network; skipped" >&2
exit 77
