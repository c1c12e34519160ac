#!/usr/bin/env bash
# Starts the application from a build folder.
set -eu
build=${1:-build}
app="$build/app/Tavro"
if [ -x "$app" ]; then
  exec "$app" "${@:2}"
fi
echo "Tavro's libraries are built in $build; the application window is not part of this build yet."
