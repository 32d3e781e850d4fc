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
const api = glypharoApi(instance);

module.exports = {
  version: require('./package.json').version,
  GlypharoError: api.GlypharoError,
  convert: api.convert,
  exportPng: api.exportPng,
  importPng: api.importPng,
  patternFile: api.patternFile,
  parseDecimal: api.parseDecimal,
  layout: api.layout,
  limitMessage: api.limitMessage,
  largestPatnum: api.largestPatnum,
  cells: api.cells,
  colourAt: api.colourAt,
  setPixel: api.setPixel,
  setPixels: api.setPixels,
  isPng: api.isPng,
  readOutput: api.readOutput,
  PATTERN_FILE_BYTES: api.PATTERN_FILE_BYTES,
  PLANE_BYTES: api.PLANE_BYTES,
  FILE_PATTERNS: api.FILE_PATTERNS,
  BANK_PATTERNS: api.BANK_PATTERNS,
  PATTERN_COLOURS: api.PATTERN_COLOURS,
  BMP_HEADER_BYTES: api.BMP_HEADER_BYTES,
  PICTURE_SIDE: api.PICTURE_SIDE,
  PICTURE_FILE_BYTES: api.PICTURE_FILE_BYTES,
  MAX_OUTPUT_BYTES: api.MAX_OUTPUT_BYTES,
  PNG_SIGNATURE: api.PNG_SIGNATURE,
  colourNames: api.colourNames,
  patternColours: api.patternColours,
  penColours: api.penColours,
};
