#!/bin/sh
# fetch-debian-midi.sh DEST: downloads the Debian packages mma and
# openttd-openmsx, which carry real MIDI and karaoke files, and unpacks them
# into DEST (DEST/usr/share/...). Does nothing when DEST already holds them.
# Prints nothing on success; exits 3 when the package archive cannot be reached.
set -eu

[ $# -eq 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1
packages="mma openttd-openmsx"
stamp="$dest/.unpacked"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$packages" ]; then
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-debian-midi.XXXXXX")
trap 'rm -rf "$work"' EXIT

# apt-get download writes into the current folder.
if ! (cd "$work" && apt-get download $packages) > "$work/log" 2>&1; then
    echo "fetch-debian-midi: cannot download $packages from the package archive" >&2
    sed 's/^/  /' "$work/log" >&2
    exit 3
fi

mkdir -p "$dest"

for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$dest"
done

echo "$packages" > "$stamp"
