#!/bin/sh
# fetch-debian-midi.sh DEST: downloads the Debian packages mma and
# openttd-openmsx, which carry real MIDI and karaoke files, and unpacks them
# into DEST (DEST/usr/share/...). Does nothing when DEST already holds them.
# Prints nothing on success. When the package archive cannot be reached it
# writes the reason to DEST/.unreachable, so the tests that read the files
# can tell an archive out of reach from files gone missing, and exits 3.
set -eu

[ $# -eq 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1
packages="mma openttd-openmsx"
stamp="$dest/.unpacked"
unreachable="$dest/.unreachable"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$packages" ]; then
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-debian-midi.XXXXXX")
trap 'rm -rf "$work"' EXIT

# apt-get download writes into the current folder.
download() {
    (cd "$work" && apt-get download $packages) >> "$work/log" 2>&1
}

# apt-get download needs the package lists; refresh them only when the first
# try fails, since an update changes the machine's state.
if ! download; then
    apt-get update >> "$work/log" 2>&1 || true
    if ! download; then
        mkdir -p "$dest"
        {
            echo "cannot download $packages from the package archive:"
            tail -n 5 "$work/log"
        } > "$unreachable"
        echo "fetch-debian-midi: cannot download $packages from the package archive" >&2
        sed 's/^/  /' "$work/log" >&2
        exit 3
    fi
fi

mkdir -p "$dest"
rm -f "$unreachable"

for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$dest"
done

echo "$packages" > "$stamp"
