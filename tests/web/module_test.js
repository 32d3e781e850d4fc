'use strict';
// The WebAssembly module against the Linux programs built in the same run:
// for a table of pattern files and operands, the bytes glypharo writes (or
// its message and status when it refuses), and the PNG export and import
// of glypharo-png, must be what the module gives.
//
//   GLYPHARO_NPM_DIR     the built package folder (module and its wrapper)
//   GLYPHARO_NATIVE_DIR  the folder of the programs built for this machine
//   GLYPHARO_SOURCE_DIR  the source tree, for examples/sample.pat
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {spawnSync} = require('node:child_process');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const npmDir = env('GLYPHARO_NPM_DIR');
const nativeDir = env('GLYPHARO_NATIVE_DIR');
const sourceDir = env('GLYPHARO_SOURCE_DIR');

const createModule = require(path.join(npmDir, 'glypharo-node.js'));
const glypharoApi = require(path.join(npmDir, 'glypharo-api.js'));
const instance = {};
createModule(instance);
const g = glypharoApi(instance);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'glypharo-module-'));
process.on('exit', () => fs.rmSync(scratch, {recursive: true, force: true}));

// Runs a program of the native folder in the scratch folder.
function run(program, args) {
  const result = spawnSync(path.join(nativeDir, program), args, {cwd: scratch, encoding: 'buffer'});
  if (result.error) throw result.error;
  return {status: result.status, stderr: result.stderr.toString(), stdout: result.stdout.toString()};
}

// The same pseudo-random bytes for a seed on every run.
function randomBytes(count, seed) {
  const bytes = new Uint8Array(count);
  let state = (seed * 2654435761) >>> 0 || 1;
  for (let i = 0; i < count; ++i) {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    bytes[i] = state & 0xFF;
  }
  return bytes;
}

const sample = new Uint8Array(fs.readFileSync(path.join(sourceDir, 'examples/sample.pat')));
const inputs = {
  sample,
  random: randomBytes(6144, 1),
  randomOther: randomBytes(6144, 2),
  empty: new Uint8Array(0),
  oneByte: new Uint8Array([0x00]),
  shortRandom: randomBytes(3000, 3),
  oneShort: randomBytes(6143, 4),
  long: randomBytes(7000, 5),
};

// Operands as the command line is given them: texts, so that the module's
// reading of them is held to the program's too.
function operandsOf() {
  const cases = [];
  for (const size of ['0', '1', '2', '3', '7', '-1']) {
    const layout = g.layout(g.parseDecimal(size));
    const perCharacter = layout.tilesAcross * layout.tilesDown;
    for (const offset of [0, 1, 5, 7, 100, 255, 256, 258, 261, 262, -1]) {
      const largest = g.largestPatnum(g.parseDecimal(size), offset);
      const patnums = new Set([1, largest, largest + 1, 0, -3]);
      if (offset === 0) patnums.add(Math.floor(262 / perCharacter));
      for (const patnum of patnums) cases.push([size, String(patnum), String(offset)]);
    }
  }
  // Texts that the command line reads in its own way.
  cases.push(['3', ' 4x', '+2'], ['2', '4294967298', '0'], ['0', '2147483648', '0'],
             [' \t1', '007', '0017'], ['abc', '2', '-0'], ['1', '1e3', '3']);
  return cases;
}

function patternFileOf(name) {
  const file = path.join(scratch, `${name}.pat`);
  if (!fs.existsSync(file)) fs.writeFileSync(file, inputs[name]);
  return file;
}

test('convert gives the bytes, messages and refusals of glypharo', () => {
  let compared = 0;
  let refused = 0;
  for (const name of Object.keys(inputs)) {
    const infile = patternFileOf(name);
    for (const [size, patnum, offset] of operandsOf()) {
      for (const bmp of [false, true]) {
        const outfile = path.join(scratch, 'out');
        fs.rmSync(outfile, {force: true});
        const args = [infile, outfile, size, patnum, offset].concat(bmp ? ['-b'] : []);
        const native = run('glypharo', args);
        const operands = {size: g.parseDecimal(size), patnum: g.parseDecimal(patnum),
                          offset: g.parseDecimal(offset), bmp};
        const what = `${name}: glypharo ${args.slice(2).join(' ')}`;
        if (native.status === 0) {
          assert.equal(native.stderr, '', what);
          assert.deepEqual(g.convert(inputs[name], operands), new Uint8Array(fs.readFileSync(outfile)),
                           what);
          assert.equal(g.limitMessage(operands.size, operands.patnum, operands.offset), null, what);
          ++compared;
        } else {
          assert.equal(native.status, 1, what);
          assert.equal(fs.existsSync(outfile), false, what);
          assert.throws(() => g.convert(inputs[name], operands),
                        (e) => e instanceof g.GlypharoError && `${e.message}\n` === native.stderr, what);
          ++refused;
        }
      }
    }
  }
  // Both sides of every limit were reached.
  assert.ok(compared > 1000 && refused > 300, `${compared} compared, ${refused} refused`);
});

test('what would fit is the last patnum glypharo takes', () => {
  for (const size of [0, 1, 2, 3]) {
    for (const offset of [0, 3, 200, 261]) {
      const largest = g.largestPatnum(size, offset);
      const infile = patternFileOf('random');
      const fits = run('glypharo', [infile, 'fits', String(size), String(largest), String(offset)]);
      const over = run('glypharo', [infile, 'over', String(size), String(largest + 1), String(offset)]);
      assert.equal(fits.status, 0, `size ${size} offset ${offset}: ${fits.stderr}`);
      assert.equal(over.status, 1, `size ${size} offset ${offset}`);
    }
  }
});

test('a long operand text is read as glypharo reads it, or refused', () => {
  const infile = patternFileOf('sample');
  for (const text of [' '.repeat(300) + '5', '0'.repeat(260) + '7', '1'.repeat(300),
                      '9'.repeat(5000), '\t'.repeat(2000) + '-3x']) {
    const native = run('glypharo', [infile, 'long', '0', text, '0']);
    const patnum = g.parseDecimal(text);
    assert.equal(native.status === 0, g.limitMessage(0, patnum, 0) === null, JSON.stringify(text.slice(-8)));
    if (native.status === 0) {
      assert.deepEqual(new Uint8Array(fs.readFileSync(path.join(scratch, 'long'))),
                       g.convert(inputs.sample, {size: 0, patnum, offset: 0}));
    }
  }
});

// The command line's rule, from the README, as a model: white space, a
// sign, the digits up to the first other character, modulo 2^32.
function atoi(text) {
  const m = /^[ \t\n\v\f\r]*([+-]?)([0-9]*)/.exec(text);
  let value = BigInt.asUintN(32, BigInt(m[2] || '0'));
  if (m[1] === '-') value = BigInt.asUintN(32, -value);
  return Number(BigInt.asIntN(32, value));
}

test('an operand text of any length is read as glypharo reads it', () => {
  const infile = patternFileOf('sample');
  const shapes = (n) => ['7'.repeat(n), ' '.repeat(n - 1) + '5', '-' + '0'.repeat(n - 2) + '3',
                         '+' + '9'.repeat(n - 1), '\t'.repeat(n - 3) + '-4x'];
  // Around the text the module holds in its own storage (64 KiB with its
  // NUL), and up to the longest argument Linux passes to a program.
  for (const n of [65534, 65535, 65536, 65537, 70000, 131071]) {
    for (const text of shapes(n)) {
      const what = `${n} bytes ending ${JSON.stringify(text.slice(-4))}`;
      const offset = g.parseDecimal(text);
      assert.equal(offset, atoi(text), what);
      const native = run('glypharo', [infile, 'long', '0', '1', text]);
      const message = g.limitMessage(0, 1, offset);
      assert.equal(native.status, message === null ? 0 : 1, what);
      if (message !== null) assert.equal(native.stderr.trimEnd(), message, what);
    }
  }
  // Longer than any argument, as a page's field or address may hold them.
  for (const n of [1 << 20, 4 << 20]) {
    for (const text of shapes(n)) assert.equal(g.parseDecimal(text), atoi(text), `${n} bytes`);
  }
  // More than the module's memory holds: refused, and the next text is read right.
  assert.throws(() => g.parseDecimal('1'.repeat(64 << 20)), RangeError);
  assert.equal(g.parseDecimal(' -17'), -17);
  assert.equal(g.parseDecimal('9'.repeat(70000)), atoi('9'.repeat(70000)));
});

test('the pattern file a run reads: 6144 bytes, the rest 0xFF', () => {
  assert.deepEqual(g.patternFile(new Uint8Array(0)), new Uint8Array(6144).fill(0xFF));
  const short = g.patternFile(new Uint8Array([1, 2, 3]));
  assert.deepEqual(short.subarray(0, 4), new Uint8Array([1, 2, 3, 0xFF]));
  assert.deepEqual(g.patternFile(inputs.long), inputs.long.subarray(0, 6144));
});

test('a pixel set is the colour the programs read there', () => {
  const patterns = g.patternFile(inputs.random);
  const before = g.cells(patterns);
  g.setPixel(patterns, 37, 6, 2, 5);
  // Not a file pattern, a column, a row or a colour: refused, and nothing set.
  assert.throws(() => g.setPixel(patterns, 300, 0, 0, 1), RangeError);
  assert.throws(() => g.setPixel(patterns, 0, 8, 0, 1), RangeError);
  const after = g.cells(patterns);
  for (let i = 0; i < after.length; ++i) {
    assert.equal(after[i], i === 37 * 64 + 2 * 8 + 6 ? 5 : before[i], `cell ${i}`);
  }
  // The edited file's PNG shows it where glypharo-png puts pattern 37.
  fs.writeFileSync(path.join(scratch, 'edited.pat'), patterns);
  assert.equal(run('glypharo-png', ['export', 'edited.pat', 'edited.png']).status, 0);
  assert.deepEqual(g.exportPng(patterns), new Uint8Array(fs.readFileSync(path.join(scratch, 'edited.png'))));
});

test('the pens are what the BMP output shows', () => {
  // One character of each bank pattern as a BMP: row y of pattern p is
  // picture rows 2y, 2y+1, column x is pixels 2x, 2x+1, one 4-bit index each.
  const pens = g.cells(inputs.sample, true);
  for (const offset of [0, 100, 256, 261]) {
    const bmp = g.convert(inputs.sample, {size: 1, patnum: 1, offset, bmp: true});
    const width = bmp[18] | bmp[19] << 8;
    const height = (bmp[22] | bmp[23] << 8 | bmp[24] << 16 | bmp[25] << 24) | 0;
    const stride = Math.ceil(width / 2 / 4) * 4;
    for (let y = 0; y < 8; ++y) {
      for (let x = 0; x < 8; ++x) {
        const row = height > 0 ? height - 1 - 2 * y : 2 * y;
        const byte = bmp[118 + row * stride + x];
        assert.equal(byte >> 4, pens[offset * 64 + y * 8 + x], `pattern ${offset} (${x}, ${y})`);
      }
    }
  }
});

// The CRC-32 of PNG chunks (ISO 3309), bit by bit.
function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xEDB88320 : crc >>> 1;
  }
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// A PNG chunk: its length, its type, its data and their CRC.
function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// A PNG of RGB pixels, made here: the signature, IHDR, the chunks given
// ([type, data] each), one IDAT, IEND.
function rgbPng(width, height, pixel, chunks = []) {
  const chunk = pngChunk;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const rows = Buffer.alloc(height * (1 + 3 * width));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const rgb = pixel(x, y);
      const at = y * (1 + 3 * width) + 1 + 3 * x;
      rows[at] = rgb >> 16; rows[at + 1] = rgb >> 8 & 0xFF; rows[at + 2] = rgb & 0xFF;
    }
  }
  return new Uint8Array(Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
    ...chunks.map(([type, data]) => chunk(type, data)),
    chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
}

// Pictures with a chunk of megabytes before the rows, within the 4 MiB an
// import reads, which the programs take or refuse as libpng does.
const threeMiB = Buffer.alloc(3 << 20, 0x55);
const largeChunks = {
  'large-transparency.png': rgbPng(128, 128, () => 0, [['tRNS', threeMiB]]),
  'large-palette.png': rgbPng(128, 128, () => 0, [['PLTE', threeMiB]]),
  'large-critical.png': rgbPng(128, 128, () => 0, [['GLYP', threeMiB]]),
  // A palette that claims more than the file has: 3 MiB and no end.
  'cut-palette.png': (() => {
    const whole = rgbPng(128, 128, () => 0, [['PLTE', threeMiB]]);
    whole.set([0x7F, 0xFF, 0xFF, 0xFF], 33);
    return whole;
  })(),
};

test('exportPng writes what glypharo-png export writes, at every scale', () => {
  for (const name of ['sample', 'random', 'empty', 'shortRandom']) {
    for (const scale of [1, 2, 8]) {
      const picture = `${name}-${scale}.png`;
      const native = run('glypharo-png', ['export', '--scale', String(scale), patternFileOf(name), picture]);
      assert.equal(native.status, 0, native.stderr);
      assert.deepEqual(g.exportPng(inputs[name], scale), new Uint8Array(fs.readFileSync(path.join(scratch, picture))),
                       `${name} at scale ${scale}`);
    }
  }
});

test('exportPng refuses the scales that glypharo-png export refuses', () => {
  for (const scale of [0, -1, 9, 100, 2 ** 31, 2 ** 32 + 2]) {
    const native = run('glypharo-png', ['export', '--scale', String(scale), patternFileOf('sample'), 'scale.png']);
    assert.equal(native.status, 1, `--scale ${scale}`);
    assert.equal(fs.existsSync(path.join(scratch, 'scale.png')), false, `--scale ${scale}`);
    assert.throws(() => g.exportPng(inputs.sample, scale),
                  (e) => e instanceof g.GlypharoError && `${e.message}\n` === native.stderr &&
                         e.failure === 'scale', `--scale ${scale}`);
  }
});

test('importPng takes and refuses pictures as glypharo-png import does', () => {
  const exported = g.exportPng(inputs.sample);
  const corrupt = exported.slice();
  corrupt[corrupt.length - 20] ^= 0xFF; // inside the last IDAT or its checksum
  const pictures = {
    'exported.png': exported,
    'scaled.png': g.exportPng(inputs.random, 4),
    'rgb.png': rgbPng(128, 128, (x, y) => ((x ^ y) & 1 ? 0xFF0000 : 0x00FFFF)),
    'wrong-colours.png': rgbPng(128, 128, (x, y) => (x === y && x % 9 === 2 ? 0x123456 : 0)),
    'wrong-size.png': rgbPng(100, 128, () => 0),
    'blocks.png': rgbPng(256, 256, (x, y) => (x === 5 && y === 9 ? 0xFFFFFF : 0)),
    'corrupt.png': corrupt,
    'short.png': exported.slice(0, 70),
    'text.png': new TextEncoder().encode('not a picture at all'),
    'large.png': new Uint8Array(4 * 1024 * 1024 + 1),
    ...largeChunks,
  };
  for (const [name, bytes] of Object.entries(pictures)) {
    fs.writeFileSync(path.join(scratch, name), bytes);
    for (const byIndex of [false, true]) {
      const args = ['import'].concat(byIndex ? ['--by-index'] : [], [name, 'imported.pat']);
      fs.rmSync(path.join(scratch, 'imported.pat'), {force: true});
      const native = run('glypharo-png', args);
      const what = `glypharo-png ${args.join(' ')}`;
      if (native.status === 0) {
        assert.deepEqual(g.importPng(bytes, byIndex), new Uint8Array(fs.readFileSync(path.join(scratch, 'imported.pat'))),
                         what);
      } else {
        assert.throws(() => g.importPng(bytes, byIndex), (e) => {
          assert.equal(`${name}: ${e.message}\n`, native.stderr, what);
          return e instanceof g.GlypharoError;
        }, what);
      }
    }
  }
  // The refused pixels are marked, each one, and counted.
  try {
    g.importPng(pictures['wrong-colours.png']);
    assert.fail('the picture was taken');
  } catch (e) {
    assert.equal(e.failure, 'notPatternColour');
    assert.equal(e.count, 14);
    assert.deepEqual([e.pictureX, e.pictureY, e.pattern, e.x, e.y], [2, 2, 0, 2, 2]);
    for (let i = 0; i < 128 * 128; ++i) {
      const x = i % 128;
      const y = i >> 7;
      assert.equal(e.refused[i], x === y && x % 9 === 2 ? 1 : 0, `(${x}, ${y})`);
    }
  }
});

// The facts of the formats that the page and the package read from the
// module, each held to what the programs write.
test('the formats\' sizes, colour names and PNG signature are the programs\' own', () => {
  const named = (name, data) => { fs.writeFileSync(path.join(scratch, name), data); return name; };
  assert.equal(g.PATTERN_FILE_BYTES, 3 * g.PLANE_BYTES);
  assert.equal(g.PLANE_BYTES, 8 * g.FILE_PATTERNS);
  // Every file pattern has a plane bit per row, and the bank ends where
  // the limits end it.
  assert.equal(g.limitMessage(1, 1, g.BANK_PATTERNS - 1), null);
  assert.notEqual(g.limitMessage(1, 1, g.BANK_PATTERNS), null);
  assert.equal(g.cells(inputs.sample).length, 64 * g.BANK_PATTERNS);
  // A pattern's pixels read back in eight colours and no more.
  assert.equal(Math.max(...g.cells(inputs.random)) + 1, g.PATTERN_COLOURS);
  // A BMP of no characters is its header alone, as glypharo writes it.
  const infile = named('header.pat', inputs.sample);
  assert.equal(run('glypharo', [infile, 'header.bmp', '3', '0', '0', '-b']).status, 0);
  assert.equal(fs.statSync(path.join(scratch, 'header.bmp')).size, g.BMP_HEADER_BYTES);
  // The largest output: 131 characters of 16x8 as a BMP.
  assert.equal(run('glypharo', [infile, 'largest.bmp', '2', '131', '0', '-b']).status, 0);
  assert.equal(fs.statSync(path.join(scratch, 'largest.bmp')).size, g.MAX_OUTPUT_BYTES);
  // The picture's side and signature, as glypharo-png export writes them.
  const png = new Uint8Array(fs.readFileSync(path.join(scratch, (() => {
    run('glypharo-png', ['export', infile, 'side.png']);
    return 'side.png';
  })())));
  assert.deepEqual(Array.from(png.subarray(0, 8)), g.PNG_SIGNATURE);
  assert.equal(Buffer.from(png).readUInt32BE(16), g.PICTURE_SIDE);
  assert.equal(g.isPng(png), true);
  assert.equal(g.isPng(png.subarray(0, 7)), false);
  assert.equal(g.isPng(inputs.sample), false);
  // A pattern file that starts with the signature is still told as one.
  const lookalike = inputs.random.slice();
  lookalike.set(g.PNG_SIGNATURE);
  assert.equal(g.isPng(lookalike), true);
  // The import's limit: a file of one byte more is too large.
  const tooLarge = new Uint8Array(g.PICTURE_FILE_BYTES + 1);
  tooLarge.set(png);
  assert.throws(() => g.importPng(tooLarge), (e) => e.failure === 'tooLarge');
  assert.doesNotThrow(() => g.importPng(png));
  // The colours' names, in the order of the palette glypharo-png writes.
  assert.equal(run('glypharo-png', ['palette', 'colours.gpl']).status, 0);
  const gpl = fs.readFileSync(path.join(scratch, 'colours.gpl'), 'latin1').trim().split('\n');
  assert.deepEqual(gpl.slice(-g.PATTERN_COLOURS).map((line) => line.split('\t')[1]), g.colourNames);
  assert.deepEqual(g.colourNames, ['black', 'blue', 'red', 'magenta', 'green', 'cyan', 'yellow', 'white']);
});

test('colourAt and setPixels read and write the pixels the programs read', () => {
  for (const name of ['sample', 'random', 'shortRandom']) {
    const cells = g.cells(inputs[name]);
    for (let p = 0; p < g.FILE_PATTERNS; ++p) {
      for (let i = 0; i < 64; ++i) {
        if (g.colourAt(inputs[name], p, i % 8, i >> 3) !== cells[p * 64 + i]) {
          assert.fail(`${name}: pattern ${p} (${i % 8}, ${i >> 3})`);
        }
      }
    }
  }
  for (const [p, x, y] of [[-1, 0, 0], [256, 0, 0], [261, 0, 0], [0, 8, 0], [0, 0, -1]]) {
    assert.throws(() => g.colourAt(inputs.sample, p, x, y), RangeError, `(${p}, ${x}, ${y})`);
  }
  // Many pixels in one pass: the same file as one at a time, in order,
  // the later of two on one pixel winning.
  const pixels = [];
  for (let i = 0; i < 500; ++i) {
    pixels.push({pattern: (i * 37) % 256, x: (i * 5) % 8, y: (i * 3) % 8, colour: (i * 7) % 8});
  }
  const together = g.patternFile(inputs.random);
  const apart = g.patternFile(inputs.random);
  g.setPixels(together, pixels);
  for (const {pattern, x, y, colour} of pixels) g.setPixel(apart, pattern, x, y, colour);
  assert.deepEqual(together, apart);
  assert.notDeepEqual(together, g.patternFile(inputs.random));
  // One pixel that setPixel refuses refuses them all: nothing is set.
  for (const wrong of [{pattern: 256}, {pattern: -1}, {x: 8}, {y: -1}, {colour: 8}, {colour: 1.5}]) {
    const file = g.patternFile(inputs.random);
    assert.throws(() => g.setPixels(file, [pixels[0], {...pixels[1], ...wrong}]), undefined, JSON.stringify(wrong));
    assert.deepEqual(file, g.patternFile(inputs.random), JSON.stringify(wrong));
  }
  assert.throws(() => g.setPixels(new Uint8Array(100), []), RangeError);
});

test('readOutput reads every output back as the pens the bank gives', () => {
  for (const name of ['sample', 'random']) {
    const pens = g.cells(inputs[name], true);
    for (const [size, patnum, offset] of [[0, 5, 3], [1, 256, 0], [2, 131, 0], [3, 65, 0], [3, 1, 258],
                                          [7, 1, 100]]) {
      const layout = g.layout(size);
      const tiles = layout.tilesAcross * layout.tilesDown;
      const width = 8 * layout.tilesAcross;
      const height = 8 * layout.tilesDown * patnum;
      // The pen of picture pixel (x, y), from the bank.
      const pen = (x, y) => {
        const c = Math.floor(y / (8 * layout.tilesDown));
        const t = Math.floor((y % (8 * layout.tilesDown)) / 8) * layout.tilesAcross + Math.floor(x / 8);
        return pens[(offset + c * tiles + t) * 64 + (y % 8) * 8 + (x % 8)];
      };
      const what = `${name} ${size} ${patnum} ${offset}`;
      const planar = g.readOutput(g.convert(inputs[name], {size, patnum, offset}), size);
      assert.equal(planar.width, width, what);
      assert.equal(planar.height, height, what);
      assert.equal(planar.palette, undefined, what);
      const bmp = g.readOutput(g.convert(inputs[name], {size, patnum, offset, bmp: true}), size, true);
      assert.equal(bmp.width, 2 * width, what);
      assert.equal(bmp.height, 2 * height, what);
      assert.deepEqual(bmp.palette.slice(0, 4), g.penColours, what);
      assert.deepEqual(bmp.palette.slice(8), g.patternColours, what);
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          // One plane keeps only pen bit 1; a BMP cell is a 2x2 block.
          const expected = pen(x, y);
          const block = [0, 1, 2 * width, 2 * width + 1].map((d) => bmp.values[2 * y * 2 * width + 2 * x + d]);
          if (planar.values[y * width + x] !== (layout.planes === 1 ? expected & 2 : expected) ||
              block.some((v) => v !== expected)) {
            assert.fail(`${what}: pixel (${x}, ${y})`);
          }
        }
      }
    }
  }
  // Bytes that hold no picture.
  assert.equal(g.readOutput(new Uint8Array(0), 1), null);
  assert.equal(g.readOutput(new Uint8Array(15), 1), null);
  const header = g.convert(inputs.sample, {size: 3, patnum: 0, offset: 0, bmp: true});
  assert.equal(g.readOutput(header, 3, true), null);
  const bmp = g.convert(inputs.sample, {size: 3, patnum: 2, offset: 0, bmp: true});
  assert.equal(g.readOutput(bmp.subarray(0, bmp.length - 1), 3, true), null);
  assert.equal(g.readOutput(Uint8Array.from(bmp, (b, i) => (i === 28 ? 8 : b)), 3, true), null);
  assert.equal(g.readOutput(Uint8Array.from(bmp, (b, i) => (i === 0 ? 0 : b)), 3, true), null);
});

test('the module keeps no state from one call to the next', () => {
  const first = g.convert(inputs.sample, {size: 3, patnum: 65, offset: 0, bmp: true});
  assert.throws(() => g.importPng(new Uint8Array(10)));
  g.convert(inputs.random, {size: 0, patnum: 256, offset: 0});
  assert.deepEqual(g.convert(inputs.sample, {size: 3, patnum: 65, offset: 0, bmp: true}), first);
  // Nor does an import of a large chunk keep any memory.
  const picture = g.exportPng(inputs.sample, 8);
  for (let i = 0; i < 30; ++i) {
    for (const bytes of Object.values(largeChunks)) {
      try { g.importPng(bytes); } catch (e) { assert.ok(e instanceof g.GlypharoError, e.message); }
    }
  }
  assert.deepEqual(g.exportPng(inputs.sample, 8), picture);
  assert.deepEqual(g.importPng(picture), inputs.sample);
});

test('the package leaves the process its own uncaught errors', () => {
  // What a program that requires the package does with an error it does
  // not catch must be what it does without the package.
  const required = `require(${JSON.stringify(path.join(npmDir, 'index.js'))});`;
  const cases = [
    ['throw new Error("mine");', 1, ''],
    ['Promise.reject(new Error("mine"));', 1, ''],
    ['process.on("uncaughtException", (e) => console.log("handled", e.message));' +
     'setTimeout(() => { throw new Error("mine"); });' +
     'setTimeout(() => console.log("still running"), 50);', 0, 'handled mine\nstill running\n'],
  ];
  for (const [script, status, stdout] of cases) {
    for (const source of [script, required + script]) {
      const result = spawnSync(process.execPath, ['-e', source], {encoding: 'utf8'});
      assert.equal(result.status, status, `${source}\n${result.stderr.slice(0, 500)}`);
      assert.equal(result.stdout, stdout, source);
      assert.ok(result.stderr.length < 2000, `${source}: ${result.stderr.length} bytes on standard error`);
    }
  }
});

test('operands out of range, flags that are not booleans and inputs too large are refused', () => {
  const patterns = g.patternFile(inputs.random);
  const kept = patterns.slice();
  // [pattern, x, y, colour]: each one just outside, or far enough outside
  // that a 32-bit reading would wrap it back inside.
  for (const args of [[256, 0, 0, 1], [-1, 0, 0, 1], [2 ** 32, 0, 0, 1], [2 ** 32 + 37, 1, 1, 1],
                      [0, 8, 0, 1], [0, -1, 0, 1], [0, 0, 8, 1], [0, 0, 2 ** 32, 1],
                      [0, 0, 0, 8], [0, 0, 0, -1], [0, 0, 0, 2 ** 32 + 1]]) {
    assert.throws(() => g.setPixel(patterns, ...args), RangeError, `setPixel ${args}`);
  }
  for (const args of [[1.5, 0, 0, 1], ['1', 0, 0, 1], [0, 0, 0, null]]) {
    assert.throws(() => g.setPixel(patterns, ...args), TypeError, `setPixel ${JSON.stringify(args)}`);
  }
  assert.deepEqual(patterns, kept);
  // A flag is true or false: "false" and 0 are not false.
  const operands = {size: 0, patnum: 1, offset: 0};
  for (const value of ['false', 'true', 0, 1, null]) {
    assert.throws(() => g.convert(inputs.sample, {...operands, bmp: value}), TypeError, `bmp ${value}`);
    assert.throws(() => g.cells(inputs.sample, value), TypeError, `pens ${value}`);
    assert.throws(() => g.importPng(g.exportPng(inputs.sample), value), TypeError, `byIndex ${value}`);
  }
  assert.equal(g.convert(inputs.sample, {...operands, bmp: undefined}).length, 8);
  // An input whose length passes 32 bits gets the size message, not that
  // of the few bytes a wrapped length would leave.
  class Claims extends Uint8Array {
    constructor(bytes, length) { super(bytes); this.claimed = length; }
    get length() { return this.claimed; }
  }
  const picture = g.exportPng(inputs.sample);
  assert.deepEqual(g.importPng(new Claims(picture, picture.length)), inputs.sample);
  for (const length of [4 * 2 ** 20 + 1, 2 ** 32, 2 ** 32 + picture.length, 2 ** 53]) {
    assert.throws(() => g.importPng(new Claims(picture, length)),
                  {name: 'GlypharoError', failure: 'tooLarge',
                   message: 'larger than 4 MiB, not a 128x128 pattern picture'}, `length ${length}`);
  }
});

test('a GlypharoError has the failure its type names', () => {
  // The failures that index.d.ts declares.
  const declared = fs.readFileSync(path.join(npmDir, 'index.d.ts'), 'utf8');
  const union = declared.match(/export type GlypharoFailure =([^;]*);/)[1];
  const failures = [...union.matchAll(/'(\w+)'/g)].map((match) => match[1]);
  assert.ok(failures.includes('export'), union);
  // Every failure that a call gives is one of them.
  const given = new Set();
  const refusal = (call) => {
    try {
      call();
    } catch (e) {
      assert.ok(e instanceof g.GlypharoError, e.stack);
      assert.equal(e.name, 'GlypharoError');
      assert.equal(typeof e.message, 'string');
      given.add(e.failure);
      return e;
    }
    assert.fail('not refused');
  };
  refusal(() => g.convert(inputs.sample, {size: 3, patnum: 66, offset: 0}));
  refusal(() => g.exportPng(inputs.sample, 9));
  const tooLarge = refusal(() => g.importPng(new Uint8Array(5 << 20)));
  assert.deepEqual([tooLarge.width, tooLarge.refused.length], [0, 128 * 128]);
  const wrongSize = refusal(() => g.importPng(rgbPng(100, 128, () => 0)));
  assert.deepEqual([wrongSize.width, wrongSize.height], [100, 128]);
  refusal(() => g.importPng(new Uint8Array(10)));
  refusal(() => g.importPng(rgbPng(128, 128, () => 0x123456)));
  assert.deepEqual([...given].filter((failure) => !failures.includes(failure)), []);
  assert.deepEqual([...given].sort(),
                   ['limits', 'notDecoded', 'notPatternColour', 'scale', 'tooLarge', 'wrongSize']);
  // The refusals of the package's own calls carry no import fields.
  const limits = refusal(() => g.convert(inputs.sample, {size: 0, patnum: 1, offset: 262}));
  assert.deepEqual(Object.keys(limits).filter((key) => key !== 'name'), ['failure']);
  // The import's failures as the module names them are the declared ones
  // after 'export', and each declared one makes a GlypharoError.
  const named = [];
  for (let i = 1; ; ++i) {
    const name = instance.UTF8ToString(instance._glypharo_failure_name(i));
    if (name === 'unknown') break;
    named.push(name);
  }
  assert.deepEqual(named, failures.slice(failures.indexOf('export') + 1));
  for (const failure of failures) {
    assert.equal(new g.GlypharoError('made', {failure}).failure, failure);
  }
  // One made by hand needs a failure of the type, as the type says.
  for (const details of [undefined, {}, {failure: 'other'}, {failure: 0}]) {
    assert.throws(() => new g.GlypharoError('made', details), TypeError, JSON.stringify(details));
  }
});
