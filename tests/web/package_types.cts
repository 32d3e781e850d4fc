// The package's types as a CommonJS module sees them, compiled under
// tsc --strict --module nodenext and then run: the whole package required,
// and names taken from it by an import that compiles to require.
import glypharo = require('glypharo');
import {GlypharoError, convert, importPng} from 'glypharo';
import type {GlypharoErrorDetails, GlypharoFailure} from 'glypharo';

function check(ok: boolean, what: string): void {
  if (!ok) throw new Error('failed: ' + what);
}

check(glypharo.convert === convert && glypharo.GlypharoError === GlypharoError, 'one instance');
const patterns: Uint8Array = glypharo.patternFile(new ArrayBuffer(10));
check(convert(patterns, {size: 0, patnum: 1, offset: 0, bmp: true}).length === 118 + 16 * 8, 'convert');

try {
  importPng(new Uint8Array(8), false);
  check(false, 'eight bytes taken');
} catch (error) {
  if (!(error instanceof GlypharoError)) throw error;
  const failure: GlypharoFailure = error.failure;
  const width: number | undefined = error.width;
  const refused: Uint8Array | undefined = error.refused;
  check(failure === 'notDecoded' && width === 0 && refused?.length === 128 * 128, 'the import refused');
}
const details: GlypharoErrorDetails = {failure: 'limits'};
check(new GlypharoError('made', details).failure === 'limits', 'made by hand');
try {
  // @ts-expect-error: a GlypharoError needs its failure
  new GlypharoError('made');
  check(false, 'made without a failure');
} catch (error) {
  check(error instanceof TypeError, 'needs a failure');
}
try {
  // @ts-expect-error: x is a number
  glypharo.setPixel(patterns, 0, '8', 0, 1);
  check(false, 'x "8" taken');
} catch (error) {
  check(error instanceof TypeError, 'x "8" refused');
}
console.log('required', glypharo.version);
