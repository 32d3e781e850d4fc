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
  // screen's pixel ratio and returns its context, scaled to CSS pixels. A
  // canvas shown at a whole multiple of its size (glypharoScale, as the
  // bank's large patterns are) takes that many CSS pixels a pixel.
  function prepare(canvas, width, height) {
    var r = ratio();
    if (canvas.width !== width * r || canvas.height !== height * r) {
      canvas.width = width * r;
      canvas.height = height * r;
    }
    // Set only when they change: the same size set again would still have
    // the page's style looked at again.
    var shown = canvas.glypharoScale || 1;
    if (canvas.style.width !== width * shown + 'px' || canvas.style.height !== height * shown + 'px') {
      canvas.style.width = width * shown + 'px';
      canvas.style.height = height * shown + 'px';
    }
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

  // A CSS colour '#rrggbb' as one pixel of an ImageData seen as 32-bit
  // words, whichever byte order the machine has.
  var LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

  function pixelWord(css) {
    var v = parseInt(css.slice(1), 16);
    var r = (v >> 16) & 255;
    var g = (v >> 8) & 255;
    var b = v & 255;
    return (LITTLE_ENDIAN ? (255 << 24) | (b << 16) | (g << 8) | r : (r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
  }

  function pixelWords(colours) {
    return colours.map(pixelWord);
  }

  // Fills pattern p of the bank into the bank's pixels (words, width
  // device pixels a row), r device pixels a CSS pixel.
  function fillBankPattern(words, width, r, values, p, colourWords) {
    var o = bankOrigin(p);
    var side = BANK_PIXEL * r;
    for (var y = 0; y < 8; y++) {
      for (var x = 0; x < 8; x++) {
        var c = colourWords[values[p * 64 + y * 8 + x]];
        var start = (o.y * r + y * side) * width + o.x * r + x * side;
        for (var k = 0; k < side; k++) {
          words.fill(c, start + k * width, start + k * width + side);
        }
      }
    }
  }

  // The frames of the bank: a thin light one round each of the run's
  // patterns, a thick one, dark inside and bright outside, round each
  // pattern being edited.
  function drawRunFrames(ctx, patterns, run) {
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#8cb8ff';
    for (var q = Math.max(0, run[0]); q < Math.min(patterns, run[1]); q++) {
      var r = bankOrigin(q);
      ctx.strokeRect(r.x - 1.5, r.y - 1.5, BANK_TILE + 3, BANK_TILE + 3);
    }
  }

  function drawSelectedFrames(ctx, selected, focused) {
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

  // values: 262 x 64 colours or pens; colours: the CSS colour of each value;
  // run: the patterns the conversion lays out, [first, end); selected: the
  // patterns being edited.
  //
  // The bank's pixels are kept with the canvas: when only pixels changed
  // since the last drawing, only the patterns they are in are drawn again
  // (and the frames of the patterns being edited, which reach one pixel
  // into their neighbours); anything else draws it all. drawBankPlain is
  // the same picture drawn the plain way, one rectangle a pixel.
  function drawBank(canvas, values, colours, patterns, run, selected, focused) {
    var r = ratio();
    var key = [r, canvas.glypharoScale || 1, colours.join(' '), patterns, run[0], run[1], selected.join(' '), focused].join('|');
    var kept = canvas.glypharoBank;
    var ctx;
    if (!kept || kept.key !== key || canvas.width !== BANK_WIDTH * r) {
      ctx = prepare(canvas, BANK_WIDTH, BANK_HEIGHT);
      var image = ctx.createImageData(BANK_WIDTH * r, BANK_HEIGHT * r);
      var words = new Uint32Array(image.data.buffer);
      words.fill(pixelWord('#101114'));
      var colourWords = pixelWords(colours);
      for (var p = 0; p < patterns; p++) {
        fillBankPattern(words, image.width, r, values, p, colourWords);
      }
      ctx.putImageData(image, 0, 0);
      drawRunFrames(ctx, patterns, run);
      drawSelectedFrames(ctx, selected, focused);
      canvas.glypharoBank = { key: key, values: values.slice(), image: image, words: words, colourWords: colourWords };
      return;
    }
    var drawn = kept.values;
    var changed = [];
    for (var q = 0; q < patterns; q++) {
      for (var i = q * 64; i < q * 64 + 64; i++) {
        if (drawn[i] !== values[i]) {
          changed.push(q);
          break;
        }
      }
    }
    if (!changed.length) {
      return;
    }
    ctx = canvas.getContext('2d');
    for (var c = 0; c < changed.length; c++) {
      var o = bankOrigin(changed[c]);
      fillBankPattern(kept.words, kept.image.width, r, values, changed[c], kept.colourWords);
      ctx.putImageData(kept.image, 0, 0, o.x * r, o.y * r, BANK_TILE * r, BANK_TILE * r);
    }
    drawSelectedFrames(ctx, selected, focused);
    kept.values.set(values);
  }

  function drawBankPlain(canvas, values, colours, patterns, run, selected, focused) {
    var ctx = prepare(canvas, BANK_WIDTH, BANK_HEIGHT);
    ctx.fillStyle = '#101114';
    ctx.fillRect(0, 0, BANK_WIDTH, BANK_HEIGHT);
    for (var p = 0; p < patterns; p++) {
      var o = bankOrigin(p);
      drawPattern(ctx, values, p, colours, o.x, o.y, BANK_PIXEL);
    }
    drawRunFrames(ctx, patterns, run);
    drawSelectedFrames(ctx, selected, focused);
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

  function hex2(v) {
    return (v < 16 ? '0' : '') + v.toString(16);
  }

  // A canvas whose backing store is width x height pixels, each shown as
  // px x px CSS pixels (the browser scales it up, pixelated): a picture
  // drawn one canvas pixel a picture pixel, whatever the zoom and the
  // screen. Its context is not scaled.
  function prepareScaled(canvas, width, height, px) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (canvas.style.width !== width * px + 'px' || canvas.style.height !== height * px + 'px') {
      canvas.style.width = width * px + 'px';
      canvas.style.height = height * px + 'px';
    }
    var ctx = canvas.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    return ctx;
  }

  // Where count characters of a picture, one below the other, stand when
  // drawn in rows of columns, gap picture pixels apart: a character's size
  // (cw x ch), the step from one to the next and the size of the whole
  // drawing, all in picture pixels.
  function characterGrid(picture, count, columns, gap) {
    var cw = picture.width;
    var ch = picture.height / count;
    var stepX = cw + gap;
    var stepY = ch + gap;
    return { cw: cw, ch: ch, stepX: stepX, stepY: stepY, width: columns * stepX - gap,
      height: Math.ceil(count / columns) * stepY - gap };
  }

  // Characters that stand one below the other in a picture (as an output
  // is read back), count of them, drawn in rows of columns, gap picture
  // pixels apart, on a canvas of one pixel a picture pixel shown at px CSS
  // pixels a pixel. Only the characters whose pixels changed since the
  // picture last drawn are written again. Gives the step from one
  // character to the next in CSS pixels. drawCharactersPlain draws them the
  // plain way, one rectangle a pixel.
  function drawCharacters(canvas, picture, count, colours, px, columns, gap) {
    var grid = characterGrid(picture, count, columns, gap);
    var cw = grid.cw;
    var ch = grid.ch;
    var key = [cw, picture.height, count, columns, gap, colours.join(' ')].join('|');
    var kept = canvas.glypharoCharacters;
    // A canvas given another size is cleared: all of it is drawn again.
    var resized = canvas.width !== grid.width || canvas.height !== grid.height;
    var ctx = prepareScaled(canvas, grid.width, grid.height, px);
    var changed = [];
    var c;
    if (!kept || kept.key !== key || resized) {
      ctx.clearRect(0, 0, grid.width, grid.height);
      var image = ctx.createImageData(cw, ch);
      kept = { key: key, image: image, words: new Uint32Array(image.data.buffer), colourWords: pixelWords(colours),
        values: null };
      for (c = 0; c < count; c++) {
        changed.push(c);
      }
    } else {
      var same = sameRuns(kept.values, picture.values);
      for (c = 0; c < count; c++) {
        if (!same(c * ch * cw, ch * cw)) {
          changed.push(c);
        }
      }
    }
    for (var k = 0; k < changed.length; k++) {
      c = changed[k];
      var from = c * ch * cw;
      for (var i = 0; i < ch * cw; i++) {
        kept.words[i] = kept.colourWords[picture.values[from + i]];
      }
      ctx.putImageData(kept.image, (c % columns) * grid.stepX, Math.floor(c / columns) * grid.stepY);
    }
    kept.values = picture.values; // the caller's own array, not changed after
    canvas.glypharoCharacters = kept;
    return { stepX: grid.stepX * px, stepY: grid.stepY * px };
  }

  function drawCharactersPlain(canvas, picture, count, colours, px, columns, gap) {
    var grid = characterGrid(picture, count, columns, gap);
    var cw = grid.cw;
    var ch = grid.ch;
    var ctx = prepareScaled(canvas, grid.width, grid.height, px);
    ctx.clearRect(0, 0, grid.width, grid.height);
    for (var c = 0; c < count; c++) {
      var ox = (c % columns) * grid.stepX;
      var oy = Math.floor(c / columns) * grid.stepY;
      for (var y = 0; y < ch; y++) {
        var row = (c * ch + y) * cw;
        for (var x = 0; x < cw; x++) {
          ctx.fillStyle = colours[picture.values[row + x]];
          ctx.fillRect(ox + x, oy + y, 1, 1);
        }
      }
    }
    return { stepX: grid.stepX * px, stepY: grid.stepY * px };
  }

  // Whether arrays of bytes a and b hold the same n bytes from at.
  function sameBytes(a, b, at, n) {
    for (var i = at; i < at + n; i++) {
      if (a[i] !== b[i]) {
        return false;
      }
    }
    return true;
  }

  // sameBytes(a, b, at, n) for a and b of one length, four bytes at a time
  // for runs of whole words of two Uint8Arrays that begin on a word, as the
  // module's outputs and the pictures read back from them do.
  function sameRuns(a, b) {
    var words = a instanceof Uint8Array && b instanceof Uint8Array && a.length === b.length &&
      a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0;
    var wa = words ? new Uint32Array(a.buffer, a.byteOffset, a.length >> 2) : null;
    var wb = words ? new Uint32Array(b.buffer, b.byteOffset, b.length >> 2) : null;
    return function (at, n) {
      if (!words || at % 4 !== 0 || n % 4 !== 0 || at + n > 4 * wa.length) {
        return sameBytes(a, b, at, n);
      }
      for (var i = at >> 2, end = (at + n) >> 2; i < end; i++) {
        if (wa[i] !== wb[i]) {
          return false;
        }
      }
      return true;
    };
  }

  // The refused pixels of an import over the picture as saved: every other
  // pixel veiled, so that the refused ones stand out, and each refused one
  // ringed in pink with its middle clear, so that its own colour shows.
  // side: CSS pixels the sheet of pictureSide x pictureSide pixels takes.
  var MARK = '#ff2bd6';

  function drawRefusedMarks(canvas, refused, side, pictureSide) {
    var ctx = prepare(canvas, side, side);
    ctx.clearRect(0, 0, side, side);
    var px = side / pictureSide;
    for (var py = 0; py < pictureSide; py++) {
      for (var qx = 0; qx < pictureSide; qx++) {
        var x = qx * px;
        var y = py * px;
        if (!refused[py * pictureSide + qx]) {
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
        ctx.strokeRect((i % pictureSide) * px - 2.5, Math.floor(i / pictureSide) * px - 2.5, px + 5, px + 5);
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

  // Shows bytes in a pre element as hexDump writes them, its lines in
  // blocks of HEX_BLOCK, one text node a line, kept with the element: bytes
  // of the same length as the last ones change only the lines that differ,
  // so that only their block is laid out again (and none that is scrolled
  // out of sight, style.css).
  var HEX_BLOCK = 64;

  function showHexDump(pre, bytes) {
    var kept = pre.glypharoDump;
    var lines = Math.ceil(bytes.length / 16);
    var text = function (n) {
      return hexLine(bytes, n) + (n + 1 < lines ? '\n' : '');
    };
    if (!kept || kept.bytes.length !== bytes.length) {
      var all = document.createDocumentFragment();
      var nodes = [];
      var block = null;
      for (var i = 0; i < lines; i++) {
        if (i % HEX_BLOCK === 0) {
          block = all.appendChild(document.createElement('span'));
          block.className = 'hex-block';
        }
        nodes.push(block.appendChild(document.createTextNode(text(i))));
      }
      pre.textContent = '';
      pre.appendChild(all);
      pre.glypharoDump = { bytes: bytes.slice(), nodes: nodes };
      return;
    }
    var same = sameRuns(kept.bytes, bytes);
    for (var n = 0; n < lines; n++) {
      if (!same(16 * n, Math.min(16, bytes.length - 16 * n))) {
        kept.nodes[n].data = text(n);
      }
    }
    kept.bytes.set(bytes);
  }

  // Line n of hexDump's text.
  function hexLine(bytes, n) {
    var parts = [];
    for (var j = 16 * n; j < Math.min(bytes.length, 16 * n + 16); j++) {
      parts.push(hex2(bytes[j]));
    }
    return ('000' + (16 * n).toString(16)).slice(-4) + '  ' + parts.join(' ');
  }

  // Forgets what showHexDump showed, for a pre given other text.
  function forgetHexDump(pre, text) {
    pre.glypharoDump = null;
    pre.textContent = text;
  }

  return {
    BANK_WIDTH: BANK_WIDTH,
    BANK_HEIGHT: BANK_HEIGHT,
    BANK_TILE: BANK_TILE,
    prepare: prepare,
    bankOrigin: bankOrigin,
    bankHit: bankHit,
    drawBank: drawBank,
    drawBankPlain: drawBankPlain,
    editorCell: editorCell,
    drawEditor: drawEditor,
    drawCharacters: drawCharacters,
    drawCharactersPlain: drawCharactersPlain,
    drawRefusedMarks: drawRefusedMarks,
    hexDump: hexDump,
    showHexDump: showHexDump,
    forgetHexDump: forgetHexDump,
  };
})();
