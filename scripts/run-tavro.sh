#!/usr/bin/env bash
# Starts the application from a build folder.
set -eu
build=${1:-build}
app="$build/app/Tavro"
if [ -x "$app" ]; then
  exec "$app" "${@:2}"
fi
echo "run-tavro: $app is not built; run make build (or make run) first." >&2
exit 1
