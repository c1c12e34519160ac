#!/usr/bin/env bash
# mdns-flood.sh BUILD: a phone floods 10,000 multicast-DNS queries a second
# for 30 s (each asking Tavro's name and avahi-daemon's) at a computer running
# the responder and avahi-daemon side by side; prints the CPU each used.
# Goal: the responder's CPU not above avahi's. Everything runs in network
# namespaces made here, joined by a veth pair; needs root.
set -eu
build=${1:-build}
rate=${TAVRO_FLOOD_RATE:-10000}
seconds=${TAVRO_FLOOD_SECONDS:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
host="$build/tests/remote/tavro_mdns_fixture_host"
phone_tool="$here/tests/remote/mdns_phone.py"

if [ "$(id -u)" -ne 0 ]; then
  echo "mdns-flood: needs root for its network namespaces; skipped"
  exit 0
fi
[ -x "$host" ] || { echo "mdns-flood: $host is not built" >&2; exit 1; }
command -v avahi-daemon >/dev/null || { echo "mdns-flood: avahi-daemon is not installed" >&2; exit 1; }

tag="tavro-flood-$$"
computer="$tag-computer" phone="$tag-phone"
work=$(mktemp -d)
host_pid="" avahi_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$avahi_pid" ] && kill "$avahi_pid" 2>/dev/null
  wait 2>/dev/null
  ip netns delete "$computer" 2>/dev/null
  ip netns delete "$phone" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$computer"
ip netns add "$phone"
ip -n "$computer" link set lo up
ip -n "$phone" link set lo up
ip -n "$computer" link add vc type veth peer name vp netns "$phone"
ip -n "$computer" addr add 10.78.0.1/24 dev vc
ip -n "$phone" addr add 10.78.0.2/24 dev vp
ip -n "$computer" link set vc up
ip -n "$phone" link set vp up
sleep 1

cat > "$work/avahi.conf" <<CONF
[server]
host-name=avahi-peer
use-ipv4=yes
use-ipv6=no
allow-interfaces=vc
enable-dbus=no
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
# ip netns exec gives each command its own mount namespace: the bind mount
# keeps avahi's pid file and socket in our folder.
ip netns exec "$computer" sh -c "mkdir -p /run/avahi-daemon && mount --bind '$work' /run/avahi-daemon && \
  exec avahi-daemon -f '$work/avahi.conf' --no-drop-root --no-chroot --no-rlimits 2>'$work/avahi.log'" &
avahi_pid=$!
mkfifo "$work/host-in"
ip netns exec "$computer" "$host" < "$work/host-in" > "$work/host-out" &
host_pid=$!
exec 3>"$work/host-in"
echo "start band-pc2" >&3
sleep 3
grep -q "started 1" "$work/host-out" || { echo "mdns-flood: the responder did not start" >&2; exit 1; }

cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks=$(getconf CLK_TCK)
host_before=$(cpu "$host_pid") avahi_before=$(cpu "$avahi_pid")
sent=$(ip netns exec "$phone" /usr/bin/python3 "$phone_tool" flood 10.78.0.2 "$rate" "$seconds" band-pc2.local avahi-peer.local)
host_after=$(cpu "$host_pid") avahi_after=$(cpu "$avahi_pid")
kill -0 "$avahi_pid" 2>/dev/null || { echo "mdns-flood: avahi-daemon stopped:" >&2; cat "$work/avahi.log" >&2; exit 1; }

awk -v sent="$sent" -v s="$seconds" -v t="$ticks" -v h0="$host_before" -v h1="$host_after" \
    -v a0="$avahi_before" -v a1="$avahi_after" 'BEGIN {
  h = (h1 - h0) / t; a = (a1 - a0) / t
  printf "mdns-flood: %d queries in %d s (%.0f a second)\n", sent, s, sent / s
  printf "mdns-flood: responder   %.2f s CPU (%.1f %% of one core)\n", h, 100 * h / s
  printf "mdns-flood: avahi-daemon %.2f s CPU (%.1f %% of one core)\n", a, 100 * a / s
  if (a > 0) printf "mdns-flood: responder / avahi = %.2f (goal: at most 1)\n", h / a
}'
echo stop >&3
exec 3>&-
