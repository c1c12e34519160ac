#!/usr/bin/env bash
# npm-ci.sh SOURCE DEST: installs the packages pinned in SOURCE's lock file
# into DEST/node_modules, checked against the lock's hashes; no install scripts.
set -euo pipefail
src=$1 dst=$2
command -v node >/dev/null && command -v npm >/dev/null || { echo "npm-ci: node and npm are needed" >&2; exit 1; }
major=$(node -p 'process.versions.node.split(".")[0]')
[ "$major" -ge 20 ] || { echo "npm-ci: playwright-core needs Node.js 20 or later, found $(node --version)" >&2; exit 1; }
mkdir -p "$dst"
cp "$src/package.json" "$src/package-lock.json" "$dst/"
cd "$dst"
exec npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
