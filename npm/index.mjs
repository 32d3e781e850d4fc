// glypharo for Node, imported: the names of the CommonJS module, taken from
// the one instance that `require('glypharo')` gives too, so that a program
// that both imports and requires the package has one module, and one
// GlypharoError for instanceof.
//
//   import {convert, GlypharoError} from 'glypharo';
//   import glypharo from 'glypharo';
import glypharo from './index.js';

export default glypharo;
export const {
  version,
  GlypharoError,
  convert,
  exportPng,
  importPng,
  patternFile,
  parseDecimal,
  layout,
  limitMessage,
  largestPatnum,
  cells,
  setPixel,
  patternColours,
  penColours,
} = glypharo;
