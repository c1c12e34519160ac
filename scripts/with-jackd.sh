#!/usr/bin/env bash
# with-jackd.sh COMMAND...: runs COMMAND with a JACK server. Uses the server
# JACK_DEFAULT_SERVER names when that one answers; else starts jackd's dummy
# driver (48 kHz, 512 frames) with eight outputs under a name of its own, so
# runs side by side never share or stop each other's server, and stops it
# afterwards.
set -u
# Never let a client's check autostart a server of its own.
export JACK_NO_START_SERVER=1
if [ -n "${JACK_DEFAULT_SERVER:-}" ] && jack_lsp >/dev/null 2>&1; then
  exec "$@"
fi
export JACK_DEFAULT_SERVER="tavro-test-$$"
command -v jackd >/dev/null || { echo "with-jackd: jackd is not installed" >&2; exit 1; }
log=$(mktemp)
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -C 2 -P 8 >"$log" 2>&1 &
jpid=$!
trap 'kill $jpid 2>/dev/null; wait $jpid 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do
  jack_lsp >/dev/null 2>&1 && break
  kill -0 $jpid 2>/dev/null || { echo "with-jackd: jackd did not start:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { echo "with-jackd: jackd does not answer" >&2; exit 1; }
"$@"
