'use strict';
// glypharo for Node: the conversion and the PNG bridge of the command
// lines, compiled to WebAssembly. The module is compiled when this file is
// first required, so every call returns at once.
//
//   const glypharo = require('glypharo');
//   const chr = glypharo.convert(fs.readFileSync('font.pat'), {size: 3, patnum: 4, offset: 0});
//
// A refused run throws a glypharo.GlypharoError whose message is the
// command line's.
const createModule = require('./glypharo-node.js');
const glypharoApi = require('./glypharo-api.js');

// Built with synchronous compilation, the factory has filled in the object
// it is given by the time it returns.
const instance = {};
createModule(instance);
if (!instance.calledRun) {
  throw new Error('glypharo: the WebAssembly module did not start');
}
// The names of the API the page uses too, but the page's colour of a blank
// cell, and the package's version. tools/web/esm-entry.js writes index.mjs
// from these names when the package is built.
const {blankColour, ...api} = glypharoApi(instance);
module.exports = {version: require('./package.json').version, ...api};
