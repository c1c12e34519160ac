#!/usr/bin/env bash
# Installs the Debian packages Tavro builds, tests and runs with; only what is
# missing, in one apt-get call, and silently when nothing is.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  juce-modules-source
  # One call: installed separately, apt removes libfluidsynth-dev again.
  jackd2 libjack-jackd2-dev libfluidsynth-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libcurl4-openssl-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxext-dev libxtst-dev libasound2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-utils xdotool imagemagick fonts-dejavu-core
  # Names in scripts the compiled-in faces lack draw from the machine's faces.
  libfontconfig-dev fonts-wqy-microhei
  chromium
  timgm6mb-soundfont fluid-soundfont-gm fluidsynth midicsv flac unzip sox lame time
  clang libclang-rt-dev
  curl wrk nginx-light iproute2 locales
  # The mDNS tests: a peer responder and resolver.
  python3-zeroconf avahi-daemon
  # The update check's loopback feeds and their certificates.
  python3 openssl
)

# The browser tests: Debian's Node.js and npm, unless a Node.js is there
# already (one from elsewhere brings its own npm, and Debian's would not
# install beside it).
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  case "$p" in \#*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine's package lists may be empty or old.
$sudo apt-get update -qq
# Services must not start on install (nginx would take port 80 at once,
# avahi-daemon would announce on the machine's real network): a refusing
# policy-rc.d for the length of the install, unless one is there.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  trap '$sudo rm -f "$policy"' EXIT
fi
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
