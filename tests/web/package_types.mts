// The package's types as an ES module sees them, compiled under
// tsc --strict --module nodenext and then run: every name imported by
// name, each used as its type says.
import glypharo, {
  GlypharoError, cells, convert, exportPng, importPng, largestPatnum, layout, limitMessage,
  parseDecimal, patternColours, patternFile, penColours, setPixel, version,
} from 'glypharo';
import type {Bytes, GlypharoFailure, Operands} from 'glypharo';

function check(ok: boolean, what: string): void {
  if (!ok) throw new Error('failed: ' + what);
}

// The default export holds the same functions and class as the names.
check(glypharo.convert === convert && glypharo.GlypharoError === GlypharoError, 'one instance');

const patterns: Uint8Array = patternFile(new Uint8Array(0) as Bytes);
const operands: Operands = {size: 1, patnum: 6, offset: 256};
const chr: Uint8Array = convert(patterns, operands);
check(chr.length === 96, 'convert');
check(limitMessage(0, 300, 0) === 'offset and patnum reach outside patterns 0..261', 'limitMessage');
check(largestPatnum(parseDecimal(' 3x'), 0) === 65 && layout(2).tilesAcross === 2, 'the limits');
setPixel(patterns, 255, 7, 7, 0);
check(cells(patterns, true).length === 262 * 64, 'cells');
check(importPng(exportPng(patterns, 2)).every((byte, i) => byte === patterns[i]), 'export, import');
check(patternColours.length === 8 && penColours.length === 4 && typeof version === 'string', 'the rest');

try {
  exportPng(patterns, 9);
  check(false, 'scale 9 taken');
} catch (error) {
  if (!(error instanceof GlypharoError)) throw error;
  const failure: GlypharoFailure = error.failure;
  check(failure === 'scale' && error.refused === undefined, 'the scale refused');
}
check(new GlypharoError('made', {failure: 'export'}).failure === 'export', 'export is a failure');
// @ts-expect-error: the failure is one of the names its type lists
const other: GlypharoFailure = 'other';
check(String(other) === 'other', 'typed');
try {
  // @ts-expect-error: a flag is a boolean, and "false" would be true
  convert(patterns, {...operands, bmp: 'false'});
  check(false, 'bmp "false" taken');
} catch (error) {
  check(error instanceof TypeError, 'bmp "false" refused');
}
console.log('imported', version);
