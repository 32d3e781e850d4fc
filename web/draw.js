// Drawing and decoding for the glypharo page: the bank, the editor grid,
// and the converted output read back from its own bytes. No state of the
// page lives here; the page's scripts call these with what to show.
'use strict';

var GlypharoDraw = (function () {
  // The bank: 16 patterns a row, 3 screen pixels a pattern pixel, the six
  // built-in patterns on a row of their own below the file's 256.
  var BANK_PIXEL = 3;
  var BANK_TILE = 8 * BANK_PIXEL;
  var BANK_GAP = 3;
  var BANK_STEP = BANK_TILE + BANK_GAP;
  var BUILTIN_GAP = 10;
  var BANK_WIDTH = 16 * BANK_STEP + BANK_GAP;
  var BANK_HEIGHT = 17 * BANK_STEP + BANK_GAP + BUILTIN_GAP;

  function ratio() {
    return Math.max(1, Math.round(window.devicePixelRatio || 1));
  }

  // Gives the canvas a backing store of width x height CSS pixels at the
  // screen's pixel ratio and returns its context, scaled to CSS pixels.
  function prepare(canvas, width, height) {
    var r = ratio();
    if (canvas.width !== width * r || canvas.height !== height * r) {
      canvas.width = width * r;
      canvas.height = height * r;
    }
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    var ctx = canvas.getContext('2d');
    ctx.setTransform(r, 0, 0, r, 0, 0);
    ctx.imageSmoothingEnabled = false;
    return ctx;
  }

  // The top left CSS pixel of pattern p in the bank.
  function bankOrigin(p) {
    var row = Math.floor(p / 16);
    var x = BANK_GAP + (p % 16) * BANK_STEP;
    var y = BANK_GAP + row * BANK_STEP + (row >= 16 ? BUILTIN_GAP : 0);
    return { x: x, y: y };
  }

  // The pattern under CSS pixel (x, y) of the bank, or -1.
  function bankHit(x, y, patterns) {
    var col = Math.floor((x - BANK_GAP + BANK_GAP / 2) / BANK_STEP);
    if (col < 0 || col > 15) {
      return -1;
    }
    var yy = y - BANK_GAP + BANK_GAP / 2;
    var row = Math.floor(yy / BANK_STEP);
    if (row >= 16) {
      row = Math.floor((yy - BUILTIN_GAP) / BANK_STEP);
      if (row !== 16) {
        return -1;
      }
    }
    if (row < 0) {
      return -1;
    }
    var p = row * 16 + col;
    return p < patterns ? p : -1;
  }

  function drawPattern(ctx, values, p, colours, ox, oy, px) {
    for (var y = 0; y < 8; y++) {
      for (var x = 0; x < 8; x++) {
        ctx.fillStyle = colours[values[p * 64 + y * 8 + x]];
        ctx.fillRect(ox + x * px, oy + y * px, px, px);
      }
    }
  }

  // values: 262 x 64 colours or pens; colours: the CSS colour of each value;
  // run: the patterns the conversion lays out, [first, end); selected: the
  // patterns being edited.
  function drawBank(canvas, values, colours, patterns, run, selected, focused) {
    var ctx = prepare(canvas, BANK_WIDTH, BANK_HEIGHT);
    ctx.fillStyle = '#101114';
    ctx.fillRect(0, 0, BANK_WIDTH, BANK_HEIGHT);
    ctx.fillStyle = '#8d919c';
    ctx.font = '9px sans-serif';
    for (var p = 0; p < patterns; p++) {
      var o = bankOrigin(p);
      drawPattern(ctx, values, p, colours, o.x, o.y, BANK_PIXEL);
    }
    // The run's patterns: a thin light frame each.
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#8cb8ff';
    for (var q = Math.max(0, run[0]); q < Math.min(patterns, run[1]); q++) {
      var r = bankOrigin(q);
      ctx.strokeRect(r.x - 1.5, r.y - 1.5, BANK_TILE + 3, BANK_TILE + 3);
    }
    // The patterns being edited: a thick frame, dark inside, bright outside.
    for (var i = 0; i < selected.length; i++) {
      var s = bankOrigin(selected[i]);
      ctx.lineWidth = 3;
      ctx.strokeStyle = focused ? '#ffd24a' : '#ffffff';
      ctx.strokeRect(s.x - 2.5, s.y - 2.5, BANK_TILE + 5, BANK_TILE + 5);
      ctx.lineWidth = 1;
      ctx.strokeStyle = '#000000';
      ctx.strokeRect(s.x - 0.5, s.y - 0.5, BANK_TILE + 1, BANK_TILE + 1);
    }
  }

  // The editor: the tiles of a character (tilesAcross x tilesDown from
  // pattern first on), every pixel a square of cell CSS pixels with a grid.
  function editorCell(across, down) {
    return Math.floor(288 / (8 * Math.max(across, down)));
  }

  function drawEditor(canvas, values, colours, geometry, cursor, focused, editable) {
    var cell = geometry.cell;
    var w = 8 * geometry.across * cell;
    var h = 8 * geometry.down * cell;
    var ctx = prepare(canvas, w + 1, h + 1);
    ctx.fillStyle = '#101114';
    ctx.fillRect(0, 0, w + 1, h + 1);
    for (var t = 0; t < geometry.tiles.length; t++) {
      var p = geometry.tiles[t];
      var tx = (t % geometry.across) * 8 * cell;
      var ty = Math.floor(t / geometry.across) * 8 * cell;
      if (p < 0 || p >= values.length / 64) {
        continue;
      }
      drawPattern(ctx, values, p, colours, tx, ty, cell);
      if (!editable(p)) {
        // Not editable: hatched over, so that it reads as locked.
        ctx.save();
        ctx.beginPath();
        ctx.rect(tx, ty, 8 * cell, 8 * cell);
        ctx.clip();
        ctx.strokeStyle = 'rgba(128, 128, 128, 0.55)';
        ctx.lineWidth = 2;
        for (var d = -8 * cell; d < 8 * cell; d += 10) {
          ctx.beginPath();
          ctx.moveTo(tx + d, ty + 8 * cell);
          ctx.lineTo(tx + d + 8 * cell, ty);
          ctx.stroke();
        }
        ctx.restore();
      }
    }
    // The pixel grid, and the pattern edges stronger.
    ctx.lineWidth = 1;
    for (var gx = 0; gx <= 8 * geometry.across; gx++) {
      ctx.strokeStyle = gx % 8 === 0 ? 'rgba(200, 205, 215, 0.9)' : 'rgba(128, 134, 148, 0.45)';
      ctx.beginPath();
      ctx.moveTo(gx * cell + 0.5, 0);
      ctx.lineTo(gx * cell + 0.5, h);
      ctx.stroke();
    }
    for (var gy = 0; gy <= 8 * geometry.down; gy++) {
      ctx.strokeStyle = gy % 8 === 0 ? 'rgba(200, 205, 215, 0.9)' : 'rgba(128, 134, 148, 0.45)';
      ctx.beginPath();
      ctx.moveTo(0, gy * cell + 0.5);
      ctx.lineTo(w, gy * cell + 0.5);
      ctx.stroke();
    }
    if (focused && cursor) {
      ctx.lineWidth = 3;
      ctx.strokeStyle = '#000000';
      ctx.strokeRect(cursor.x * cell + 1.5, cursor.y * cell + 1.5, cell - 2, cell - 2);
      ctx.lineWidth = 2;
      ctx.strokeStyle = '#ffd24a';
      ctx.strokeRect(cursor.x * cell + 1, cursor.y * cell + 1, cell - 1, cell - 1);
    }
  }

  // The pens of planar output, read back from its bytes: per character its
  // tiles in reading order, per tile 8 rows, per row the byte of pen bit 1
  // and, with two planes, the byte of pen bit 0; column 0 is bit 7. One
  // plane keeps only bit 1, so its pens are 0 and 2.
  function decodePlanar(bytes, layout) {
    var tiles = layout.tilesAcross * layout.tilesDown;
    var tileBytes = 8 * layout.planes;
    var characters = Math.floor(bytes.length / (tiles * tileBytes));
    var width = 8 * layout.tilesAcross;
    var height = 8 * layout.tilesDown * characters;
    var pens = new Uint8Array(width * height);
    var i = 0;
    for (var c = 0; c < characters; c++) {
      for (var t = 0; t < tiles; t++) {
        var ox = (t % layout.tilesAcross) * 8;
        var oy = c * 8 * layout.tilesDown + Math.floor(t / layout.tilesAcross) * 8;
        for (var y = 0; y < 8; y++) {
          var high = bytes[i++];
          var low = layout.planes === 2 ? bytes[i++] : 0;
          for (var x = 0; x < 8; x++) {
            var bit = 0x80 >> x;
            pens[(oy + y) * width + ox + x] = (high & bit ? 2 : 0) | (low & bit ? 1 : 0);
          }
        }
      }
    }
    return { width: width, height: height, values: pens };
  }

  function le32(b, i) {
    return (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)) | 0;
  }

  function le16(b, i) {
    return b[i] | (b[i + 1] << 8);
  }

  function hex2(v) {
    return (v < 16 ? '0' : '') + v.toString(16);
  }

  // A 4-bit uncompressed BMP read from its bytes: its palette as CSS
  // colours and its palette index per pixel, top row first. Null when the
  // bytes are no such picture or hold no rows.
  function decodeBmp(bytes) {
    if (bytes.length < 54 || bytes[0] !== 0x42 || bytes[1] !== 0x4d) {
      return null;
    }
    var dataOffset = le32(bytes, 10);
    var headerSize = le32(bytes, 14);
    var width = le32(bytes, 18);
    var height = le32(bytes, 22);
    if (le16(bytes, 28) !== 4 || le32(bytes, 30) !== 0 || width <= 0 || height === 0) {
      return null;
    }
    var bottomUp = height > 0;
    var rows = Math.abs(height);
    var stride = Math.ceil((width * 4) / 32) * 4;
    if (dataOffset + stride * rows > bytes.length) {
      return null;
    }
    var palette = [];
    var paletteAt = 14 + headerSize;
    for (var e = 0; e < 16; e++) {
      var a = paletteAt + 4 * e;
      palette.push('#' + hex2(bytes[a + 2]) + hex2(bytes[a + 1]) + hex2(bytes[a]));
    }
    var indices = new Uint8Array(width * rows);
    for (var r = 0; r < rows; r++) {
      var line = dataOffset + stride * (bottomUp ? rows - 1 - r : r);
      for (var x = 0; x < width; x++) {
        var byte = bytes[line + (x >> 1)];
        indices[r * width + x] = x & 1 ? byte & 15 : byte >> 4;
      }
    }
    return { width: width, height: rows, values: indices, palette: palette };
  }

  // Draws a picture of values (width x height, row by row) at px CSS pixels
  // a pixel.
  function drawPicture(canvas, picture, colours, px) {
    var ctx = prepare(canvas, picture.width * px, picture.height * px);
    for (var y = 0; y < picture.height; y++) {
      for (var x = 0; x < picture.width; x++) {
        ctx.fillStyle = colours[picture.values[y * picture.width + x]];
        ctx.fillRect(x * px, y * px, px, px);
      }
    }
  }

  // The refused pixels of an import over the picture as saved: every other
  // pixel veiled, so that the refused ones stand out, and each refused one
  // ringed in pink with its middle clear, so that its own colour shows.
  // side: CSS pixels the 128x128 sheet takes.
  var MARK = '#ff2bd6';

  function drawRefusedMarks(canvas, refused, side) {
    var ctx = prepare(canvas, side, side);
    ctx.clearRect(0, 0, side, side);
    var px = side / 128;
    for (var py = 0; py < 128; py++) {
      for (var qx = 0; qx < 128; qx++) {
        var x = qx * px;
        var y = py * px;
        if (!refused[py * 128 + qx]) {
          ctx.fillStyle = 'rgba(0, 0, 0, 0.6)';
          ctx.fillRect(x, y, px, px);
          continue;
        }
        ctx.fillStyle = MARK;
        ctx.fillRect(x, y, px, px);
        ctx.clearRect(x + 1, y + 1, px - 2, px - 2);
      }
    }
    // A wider frame around each, to find it at a glance; it crosses the
    // neighbours' blocks but never their corners, where the rings begin.
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#ffd24a';
    for (var i = 0; i < refused.length; i++) {
      if (refused[i]) {
        ctx.strokeRect((i % 128) * px - 2.5, Math.floor(i / 128) * px - 2.5, px + 5, px + 5);
      }
    }
  }

  // Bytes as lines of 16, each with its offset.
  function hexDump(bytes, limit) {
    var lines = [];
    var end = Math.min(bytes.length, limit);
    for (var i = 0; i < end; i += 16) {
      var parts = [];
      for (var j = i; j < Math.min(i + 16, end); j++) {
        parts.push(hex2(bytes[j]));
      }
      lines.push(('000' + i.toString(16)).slice(-4) + '  ' + parts.join(' '));
    }
    return lines.join('\n');
  }

  return {
    BANK_WIDTH: BANK_WIDTH,
    BANK_HEIGHT: BANK_HEIGHT,
    BANK_TILE: BANK_TILE,
    prepare: prepare,
    bankOrigin: bankOrigin,
    bankHit: bankHit,
    drawBank: drawBank,
    editorCell: editorCell,
    drawEditor: drawEditor,
    decodePlanar: decodePlanar,
    decodeBmp: decodeBmp,
    drawPicture: drawPicture,
    drawRefusedMarks: drawRefusedMarks,
    hexDump: hexDump,
  };
})();
