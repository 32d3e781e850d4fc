// glypharo's conversion and PNG bridge over the WebAssembly module: bytes
// in, bytes out, the same bytes and messages as the command lines. A
// classic script: in a page it defines glypharoApi; under Node it is the
// module's export.
//
//   const g = glypharoApi(await GlypharoModule());
//   const chr = g.convert(patternFileBytes, {size: 3, patnum: 4, offset: 0, bmp: false});
//
// Every call copies its input into the module's fixed buffers and its
// result out again, so nothing returned shares the module's memory.
(function (root) {
  'use strict';

  // What a refused call failed at: the operands' limits, the scale, the
  // export itself, or the import's reasons, as the module names them.
  const FAILURES = Object.freeze(['limits', 'scale', 'export', 'tooLarge', 'notDecoded', 'wrongSize',
                                  'notPatternColour', 'partlyTransparent', 'paletteIndex',
                                  'missingEntry', 'notOneColour']);

  class GlypharoError extends Error {
    constructor(message, details) {
      const failure = details && details.failure;
      if (!FAILURES.includes(failure)) {
        throw new TypeError('a GlypharoError needs a failure, one of ' + FAILURES.join(', '));
      }
      super(message);
      this.name = 'GlypharoError';
      Object.assign(this, details);
    }
  }

  function hex(rgb) {
    return '#' + (rgb >>> 0).toString(16).padStart(6, '0');
  }

  function glypharoApi(module) {
    const m = module;
    // The formats' sizes, as the module has them (glypharo_format_size).
    const formatSize = (field) => m._glypharo_format_size(field);
    const PATTERN_FILE_BYTES = formatSize(0);
    const PLANE_BYTES = formatSize(1);
    const FILE_PATTERNS = formatSize(2);
    const BANK_PATTERNS = formatSize(3);
    const PATTERN_COLOURS = formatSize(4);
    const BMP_HEADER_BYTES = formatSize(5);
    const PICTURE_SIDE = formatSize(6);
    const PICTURE_FILE_BYTES = formatSize(7);
    const MAX_OUTPUT_BYTES = formatSize(8);
    const heap = () => m.HEAPU8; // read again after every call
    const text = (pointer) => (pointer ? m.UTF8ToString(pointer) : null);

    function bytesOf(value, what) {
      if (value instanceof Uint8Array) return value;
      if (value instanceof ArrayBuffer) return new Uint8Array(value);
      if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
      throw new TypeError(what + ' must be a Uint8Array, an ArrayBuffer or a Buffer');
    }

    // A whole number; like the command line's reading of an operand's
    // text, one past 32 bits wraps modulo 2^32.
    function int32(value, what) {
      if (typeof value !== 'number' || !Number.isInteger(value)) {
        throw new TypeError(what + ' must be a whole number');
      }
      return value | 0;
    }

    // A whole number from low to high: an index or a colour, where one
    // outside would name another pixel or none.
    function within(value, what, low, high) {
      int32(value, what);
      if (value < low || value > high) {
        throw new RangeError(`${what} must be ${low}..${high}, not ${value}`);
      }
      return value;
    }

    function flag(value, what) {
      if (typeof value !== 'boolean') throw new TypeError(what + ' must be true or false');
      return value;
    }

    // Loads a pattern file's bytes into the module as a run reads a file:
    // the first 6144 bytes, 0xFF for the ones a short file does not have.
    function loadPatterns(bytes) {
      const file = bytesOf(bytes, 'the pattern file');
      const length = Math.min(file.length, PATTERN_FILE_BYTES);
      heap().set(file.subarray(0, length), m._glypharo_patterns());
      m._glypharo_pad_patterns(length);
    }

    function patternsOut() {
      const at = m._glypharo_patterns();
      return heap().slice(at, at + PATTERN_FILE_BYTES);
    }

    function output(at, length) {
      return heap().slice(at, at + length);
    }

    const palette = Array.from({length: 16}, (_, i) => m._glypharo_palette(i));
    const colourNames = Array.from({length: PATTERN_COLOURS}, (_, c) => text(m._glypharo_colour_name(c)));
    const PNG_SIGNATURE = Array.from(output(m._glypharo_png_signature(), 8));

    function patternFile(bytes) {
      loadPatterns(bytes);
      return patternsOut();
    }

    // An operand's text of any length, read as the command line reads it.
    function parseDecimal(value) {
      const encoded = new TextEncoder().encode(String(value));
      const at = m._glypharo_text(encoded.length);
      if (!at) {
        throw new RangeError(`an operand's text of ${encoded.length} bytes does not fit in this converter's memory`);
      }
      heap().set(encoded, at);
      return m._glypharo_parse_decimal();
    }

    function layout(size) {
      const s = int32(size, 'size');
      return {tilesAcross: m._glypharo_tiles_across(s), tilesDown: m._glypharo_tiles_down(s),
              planes: m._glypharo_planes(s)};
    }

    function limitMessage(size, patnum, offset) {
      return text(m._glypharo_limit_message(int32(size, 'size'), int32(patnum, 'patnum'),
                                            int32(offset, 'offset')));
    }

    function largestPatnum(size, offset) {
      return m._glypharo_largest_patnum(int32(size, 'size'), int32(offset, 'offset'));
    }

    function convert(bytes, operands) {
      const {size, patnum, offset, bmp = false} = operands || {};
      flag(bmp, 'bmp');
      const refused = limitMessage(size, patnum, offset);
      if (refused) throw new GlypharoError(refused, {failure: 'limits'});
      loadPatterns(bytes);
      const length = m._glypharo_convert(size | 0, patnum | 0, offset | 0, bmp ? 1 : 0);
      return output(m._glypharo_output(), length);
    }

    function cells(bytes, pens = false) {
      flag(pens, 'pens');
      loadPatterns(bytes);
      const at = m._glypharo_cells(pens ? 1 : 0);
      return output(at, BANK_PATTERNS * 64);
    }

    function setPixel(patterns, pattern, x, y, colour) {
      const file = bytesOf(patterns, 'the pattern file');
      if (file.length !== PATTERN_FILE_BYTES) {
        throw new RangeError('setPixel takes the 6144 bytes of a pattern file');
      }
      within(pattern, 'pattern', 0, 255);
      within(x, 'x', 0, 7);
      within(y, 'y', 0, 7);
      within(colour, 'colour', 0, 7);
      loadPatterns(file);
      m._glypharo_set_pixel(pattern, x, y, colour);
      file.set(patternsOut());
    }

    // The colour 0..7 of pixel (x, y) of file pattern 0..255.
    function colourAt(bytes, pattern, x, y) {
      within(pattern, 'pattern', 0, FILE_PATTERNS - 1);
      within(x, 'x', 0, 7);
      within(y, 'y', 0, 7);
      loadPatterns(bytes);
      return m._glypharo_colour_at(pattern, x, y);
    }

    // Sets many pixels of a pattern file in place in one pass, in order:
    // pixels are {pattern, x, y, colour}, each as setPixel takes it; when
    // one is not, nothing is set.
    function setPixels(patterns, pixels) {
      const file = bytesOf(patterns, 'the pattern file');
      if (file.length !== PATTERN_FILE_BYTES) {
        throw new RangeError('setPixels takes the 6144 bytes of a pattern file');
      }
      const list = Array.from(pixels);
      for (const {pattern, x, y, colour} of list) {
        within(pattern, 'pattern', 0, FILE_PATTERNS - 1);
        within(x, 'x', 0, 7);
        within(y, 'y', 0, 7);
        within(colour, 'colour', 0, PATTERN_COLOURS - 1);
      }
      loadPatterns(file);
      for (const {pattern, x, y, colour} of list) {
        m._glypharo_set_pixel(pattern, x, y, colour);
      }
      file.set(patternsOut());
    }

    // Whether the bytes start as every PNG file does.
    function isPng(bytes) {
      const file = bytesOf(bytes, 'the file');
      return file.length >= PNG_SIGNATURE.length && PNG_SIGNATURE.every((b, i) => file[i] === b);
    }

    // An output read back from its own bytes: planar bytes of this size as
    // pens, or a BMP as palette indices with its palette; null when the
    // bytes hold no such picture.
    function readOutput(bytes, size, bmp = false) {
      flag(bmp, 'bmp');
      const file = bytesOf(bytes, 'the output');
      const room = m._glypharo_output_capacity();
      heap().set(file.subarray(0, Math.min(file.length, room)), m._glypharo_output());
      const rows = m._glypharo_read_output(int32(size, 'size'), bmp ? 1 : 0, Math.min(file.length, room));
      if (rows <= 0) return null;
      const width = m._glypharo_picture_width();
      const picture = {width, height: rows, values: output(m._glypharo_picture_values(), width * rows)};
      if (bmp) picture.palette = Array.from({length: 16}, (_, i) => hex(m._glypharo_picture_palette(i)));
      return picture;
    }

    function exportPng(bytes, scale = 1) {
      int32(scale, 'scale');
      // A whole number past 32 bits is no scale 1..8 either; the module
      // refuses the others with the command line's message.
      const taken = scale >= -0x80000000 && scale <= 0x7FFFFFFF ? scale : 0;
      loadPatterns(bytes);
      const length = m._glypharo_export_png(taken);
      if (length < 0) throw new GlypharoError(text(m._glypharo_reason()), {failure: 'scale'});
      if (length === 0) throw new GlypharoError(text(m._glypharo_reason()), {failure: 'export'});
      return output(m._glypharo_output(), length);
    }

    function importPng(fileBytes, byIndex = false) {
      const file = bytesOf(fileBytes, 'the picture');
      flag(byIndex, 'byIndex');
      // The buffer holds one byte more than an import reads, so that the
      // module sees a longer file as too large, however long it is.
      const room = m._glypharo_file_capacity();
      const length = Math.min(file.length, room);
      heap().set(file.subarray(0, length), m._glypharo_file());
      const failure = m._glypharo_import_png(length, byIndex ? 1 : 0);
      if (failure === 0) return patternsOut();
      const detail = (field) => m._glypharo_import_detail(field);
      const packed = output(m._glypharo_import_refused(), PICTURE_SIDE * PICTURE_SIDE / 8);
      const refused = new Uint8Array(PICTURE_SIDE * PICTURE_SIDE);
      for (let i = 0; i < refused.length; ++i) {
        refused[i] = (packed[i >> 3] >> (7 - (i & 7))) & 1;
      }
      throw new GlypharoError(text(m._glypharo_reason()), {
        failure: text(m._glypharo_failure_name(failure)),
        width: detail(0), height: detail(1), scale: detail(2), pattern: detail(3),
        x: detail(4), y: detail(5), pictureX: detail(6), pictureY: detail(7),
        value: detail(8), count: detail(9), refused,
      });
    }

    return Object.freeze({
      PATTERN_FILE_BYTES,
      PLANE_BYTES,
      FILE_PATTERNS,
      BANK_PATTERNS,
      PATTERN_COLOURS,
      BMP_HEADER_BYTES,
      PICTURE_SIDE,
      // The largest PNG file an import reads; a longer one is too large.
      PICTURE_FILE_BYTES,
      MAX_OUTPUT_BYTES,
      PNG_SIGNATURE: Object.freeze(PNG_SIGNATURE),
      colourNames: Object.freeze(colourNames),
      patternColours: Object.freeze(palette.slice(8, 16).map(hex)),
      penColours: Object.freeze(palette.slice(0, 4).map(hex)),
      blankColour: hex(palette[7]),
      GlypharoError,
      patternFile,
      parseDecimal,
      layout,
      limitMessage,
      largestPatnum,
      convert,
      cells,
      colourAt,
      setPixel,
      setPixels,
      isPng,
      readOutput,
      exportPng,
      importPng,
    });
  }

  glypharoApi.GlypharoError = GlypharoError;
  if (typeof module === 'object' && module.exports) {
    module.exports = glypharoApi;
  } else {
    root.glypharoApi = glypharoApi;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
