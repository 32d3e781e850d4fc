#!/usr/bin/env bash
# The package for Node as a user gets it: `npm pack` of the built package
# folder, the tarball installed into a scratch project with no network,
# and the installed package converting the sample as glypharo does.
#   GLYPHARO_NPM_DIR, GLYPHARO_NATIVE_DIR, GLYPHARO_SOURCE_DIR
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

tarball=$(cd "$scratch" && npm pack --silent "$GLYPHARO_NPM_DIR")
version=$(node -p "require('$GLYPHARO_NPM_DIR/package.json').version")
[ "$tarball" = "glypharo-$version.tgz" ] || { echo "npm pack made $tarball"; exit 1; }
# What the tarball holds: the package's files and nothing of the build.
listing=$(tar -tzf "$scratch/$tarball" | sort | tr '\n' ' ')
expected="package/LICENSE package/README.md package/glypharo-api.js package/glypharo-node.js package/index.d.ts package/index.js package/package.json "
[ "$listing" = "$expected" ] || { echo "the tarball holds: $listing"; exit 1; }

mkdir "$scratch/project"
cd "$scratch/project"
npm init -y >/dev/null
npm install --offline --no-audit --no-fund --silent "../$tarball"

"$GLYPHARO_NATIVE_DIR/glypharo" "$GLYPHARO_SOURCE_DIR/examples/sample.pat" native.chr 3 4 0
"$GLYPHARO_NATIVE_DIR/glypharo-png" export "$GLYPHARO_SOURCE_DIR/examples/sample.pat" native.png
SAMPLE="$GLYPHARO_SOURCE_DIR/examples/sample.pat" VERSION="$version" node - <<'JS'
const assert = require('node:assert/strict');
const fs = require('node:fs');
const glypharo = require('glypharo');
assert.equal(glypharo.version, process.env.VERSION);
const sample = fs.readFileSync(process.env.SAMPLE);
assert.deepEqual(Buffer.from(glypharo.convert(sample, {size: 3, patnum: 4, offset: 0})),
                 fs.readFileSync('native.chr'));
const png = glypharo.exportPng(sample);
assert.deepEqual(Buffer.from(png), fs.readFileSync('native.png'));
assert.deepEqual(Buffer.from(glypharo.importPng(png)), sample);
assert.throws(() => glypharo.convert(sample, {size: 3, patnum: 66, offset: 0}),
              {name: 'GlypharoError', message: 'offset and patnum reach outside patterns 0..261'});
JS
echo "installed glypharo-$version converts as glypharo does"
