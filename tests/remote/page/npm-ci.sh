#!/usr/bin/env bash
# npm-ci.sh SOURCE DEST [NODE [NPM]]: installs the packages pinned in SOURCE's
# lock file into DEST/node_modules, checked against the lock's hashes; no
# install scripts. NODE is the Node.js the tests run with, NPM the npm to use
# (both default to the ones in PATH).
set -euo pipefail
src=$1 dst=$2 node=${3:-node} npm=${4:-npm}
command -v "$node" >/dev/null && command -v "$npm" >/dev/null || { echo "npm-ci: node and npm are needed" >&2; exit 1; }
major=$("$node" -p 'process.versions.node.split(".")[0]')
[ "$major" -ge 18 ] || { echo "npm-ci: playwright-core needs Node.js 18 or later, found $("$node" --version)" >&2; exit 1; }
mkdir -p "$dst"
cp "$src/package.json" "$src/package-lock.json" "$dst/"
cd "$dst"
exec "$npm" ci --no-audit --no-fund --ignore-scripts --loglevel=error
