#!/usr/bin/env bash
# The package for Node as a user gets it: `npm pack` of the built package
# folder, the tarball installed into a scratch project with no network,
# and the installed package, required and imported, converting the sample
# as glypharo does; its types compiled with TypeScript both ways and run;
# the examples of its README run as they are written.
#   GLYPHARO_NPM_DIR, GLYPHARO_NATIVE_DIR, GLYPHARO_SOURCE_DIR
#   GLYPHARO_TSC  TypeScript's compiler (Debian's node-typescript)
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tests=$(cd "$(dirname "$0")" && pwd)

tarball=$(cd "$scratch" && npm pack --silent "$GLYPHARO_NPM_DIR")
version=$(node -p "require('$GLYPHARO_NPM_DIR/package.json').version")
[ "$tarball" = "glypharo-$version.tgz" ] || { echo "npm pack made $tarball"; exit 1; }
# What the tarball holds: the package's files and nothing of the build.
listing=$(tar -tzf "$scratch/$tarball" | sort | tr '\n' ' ')
expected="package/LICENSE package/README.md package/glypharo-api.js package/glypharo-node.js package/index.d.mts package/index.d.ts package/index.js package/index.mjs package/package.json "
[ "$listing" = "$expected" ] || { echo "the tarball holds: $listing"; exit 1; }

mkdir "$scratch/project"
cd "$scratch/project"
npm init -y >/dev/null
npm install --offline --no-audit --no-fund --silent "../$tarball"

"$GLYPHARO_NATIVE_DIR/glypharo" "$GLYPHARO_SOURCE_DIR/examples/sample.pat" native.chr 3 4 0
"$GLYPHARO_NATIVE_DIR/glypharo-png" export "$GLYPHARO_SOURCE_DIR/examples/sample.pat" native.png
export SAMPLE="$GLYPHARO_SOURCE_DIR/examples/sample.pat" VERSION="$version"
node - <<'JS'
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

# Imported: every name that index.d.ts declares, by name, on the instance
# that require gives, in a program that does both.
node --input-type=module - <<'JS'
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import * as imported from 'glypharo';
import {convert, exportPng, GlypharoError} from 'glypharo';

const required = createRequire(`${process.cwd()}/`)('glypharo');
const declared = fs.readFileSync('node_modules/glypharo/index.d.ts', 'utf8');
const names = [...declared.matchAll(/^export (?:const|function|class) (\w+)/gm)].map((m) => m[1]);
assert.ok(names.length >= 14, names.join(' '));
assert.deepEqual(Object.keys(required).sort(), names.sort());
assert.deepEqual(Object.keys(imported).filter((name) => name !== 'default').sort(), names);
assert.equal(imported.default, required);
for (const name of names) assert.equal(imported[name], required[name], name);
const sample = fs.readFileSync(process.env.SAMPLE);
assert.deepEqual(Buffer.from(convert(sample, {size: 3, patnum: 4, offset: 0})), fs.readFileSync('native.chr'));
assert.deepEqual(Buffer.from(exportPng(sample)), fs.readFileSync('native.png'));
// A refusal thrown by one way is an instance of the other's class.
assert.throws(() => required.exportPng(sample, 9), GlypharoError);
assert.throws(() => convert(sample, {size: 3, patnum: 66, offset: 0}), required.GlypharoError);
JS

# The types, both ways: compiled as a user's ES module and CommonJS module
# would be, strictly, and run.
cp "$tests/package_types.mts" "$tests/package_types.cts" .
"$GLYPHARO_TSC" --strict --module nodenext --target es2022 --outDir out package_types.mts package_types.cts
[ "$(node out/package_types.mjs)" = "imported $version" ]
[ "$(node out/package_types.cjs)" = "required $version" ]

# The README's examples as they stand, in a folder with a font.pat: a js
# block as a CommonJS program, an mjs block as an ES module, each followed
# by a text block of what it prints.
cp "$SAMPLE" font.pat
node - <<'JS'
const assert = require('node:assert/strict');
const fs = require('node:fs');
const {spawnSync} = require('node:child_process');
const readme = fs.readFileSync('node_modules/glypharo/README.md', 'utf8');
const blocks = [...readme.matchAll(/^```(\w+)\n([\s\S]*?)^```$/gm)].map((m) => [m[1], m[2]]);
let ran = 0;
blocks.forEach(([kind, code], i) => {
  if (kind !== 'js' && kind !== 'mjs') return;
  const [shownKind, shown] = blocks[i + 1] || [];
  assert.equal(shownKind, 'text', `the example before ${code.slice(0, 60)} shows what it prints`);
  const file = `example-${i}.${kind === 'js' ? 'cjs' : 'mjs'}`;
  fs.writeFileSync(file, code);
  const result = spawnSync(process.execPath, [file], {encoding: 'utf8'});
  assert.equal(result.stderr, '', file);
  assert.equal(result.status, 0, file);
  assert.equal(result.stdout, shown, file);
  ++ran;
});
assert.ok(ran >= 2, `${ran} examples`);
// Every fixed message of a GlypharoError is in the README as it is given.
const glypharo = require('glypharo');
const sample = fs.readFileSync('font.pat');
for (const refused of [() => glypharo.convert(sample, {size: 0, patnum: 300, offset: 0}),
                       () => glypharo.convert(sample, {size: 0, patnum: 257, offset: 0}),
                       () => glypharo.exportPng(sample, 0),
                       () => glypharo.importPng(new Uint8Array(5 << 20))]) {
  assert.throws(refused, (e) => readme.includes(`| \`${e.failure}\` | \`${e.message}\``));
}
JS
echo "installed glypharo-$version converts, required and imported, as glypharo does"
