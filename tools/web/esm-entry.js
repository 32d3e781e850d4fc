#!/usr/bin/env node
// Writes the ES module entry of the built package for Node, index.mjs, from
// the names that its CommonJS entry, index.js, exports:
//
//     node tools/web/esm-entry.js NPM_DIR
//
// Node must see an ES module's named exports before it runs it, and sees a
// CommonJS module's only where they are written out in forms it looks for;
// index.js exports what web/glypharo-api.js gives, which is known once it
// has run. So index.js is required here, and index.mjs gets each of its
// names from the one instance that `require` gives too: a program that
// both imports and requires the package has one module, and one
// GlypharoError for instanceof. Node 20, no packages.
'use strict';

const fs = require('fs');
const path = require('path');

function fail(message) {
  process.stderr.write('esm-entry: ' + message + '\n');
  process.exit(1);
}

if (process.argv.length !== 3) fail('usage: esm-entry.js NPM_DIR');
const folder = path.resolve(process.argv[2]);
const names = Object.keys(require(path.join(folder, 'index.js')));
if (names.length === 0) fail(path.join(folder, 'index.js') + ' exports nothing');
for (const name of names) {
  if (!/^[A-Za-z_$][\w$]*$/.test(name) || name === 'default') {
    fail(path.join(folder, 'index.js') + ' exports ' + JSON.stringify(name) + ', which is no name of an export');
  }
}

const text = `// glypharo for Node, imported: the names of the CommonJS module, taken from
// the one instance that \`require('glypharo')\` gives too. Written by
// tools/web/esm-entry.js from what index.js exports.
//
//   import {convert, GlypharoError} from 'glypharo';
//   import glypharo from 'glypharo';
import glypharo from './index.js';

export default glypharo;
export const {
${names.map((name) => '  ' + name + ',').join('\n')}
} = glypharo;
`;
// Whole or not at all: a build stopped midway leaves no half an entry.
const out = path.join(folder, 'index.mjs');
fs.writeFileSync(out + '.tmp', text);
fs.renameSync(out + '.tmp', out);
