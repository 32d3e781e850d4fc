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
  colourAt,
  setPixel,
  setPixels,
  isPng,
  readOutput,
  PATTERN_FILE_BYTES,
  PLANE_BYTES,
  FILE_PATTERNS,
  BANK_PATTERNS,
  PATTERN_COLOURS,
  BMP_HEADER_BYTES,
  PICTURE_SIDE,
  PICTURE_FILE_BYTES,
  MAX_OUTPUT_BYTES,
  PNG_SIGNATURE,
  colourNames,
  patternColours,
  penColours,
} = glypharo;
