#!/usr/bin/env bash
# with-xvfb.sh COMMAND...: runs COMMAND with a display. Uses the current one
# when it answers, else starts a private Xvfb and stops it afterwards.
set -u
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is not installed" >&2; exit 1; }
# The display number is picked here, one start at a time, among those with no
# lock file. Xvfb's own search (-displayfd) binds each number's socket file
# before it looks at the lock: an Xvfb in another network namespace, where the
# abstract socket of a taken number is free, replaces the socket file of a
# running server, and a program started in a third namespace (which reaches X
# only through that file) can no longer connect.
exec 9>>"/tmp/tavro-xvfb-pick-$(id -u).lock"
flock 9
display=""
for n in $(seq 20 400); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=$n
    break
  fi
done
[ -n "$display" ] || { echo "with-xvfb: no free display number" >&2; exit 1; }
# -noreset keeps the server (and the atoms a window manager would have made)
# alive when its last client leaves, as a desktop session does.
Xvfb ":$display" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 9>&- &
xpid=$!
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null' EXIT
export DISPLAY=":$display"
for _ in $(seq 200); do
  [ -e "/tmp/.X$display-lock" ] && xdpyinfo >/dev/null 2>&1 && break
  kill -0 $xpid 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
xdpyinfo >/dev/null 2>&1 || { echo "with-xvfb: Xvfb gave no display" >&2; exit 1; }
exec 9>&-
"$@"
