// What the editor's tools do, as plain functions over a pattern file: each
// reads the pixels it needs from a draft of the bank, and the draft gives
// back the changes made, {p, x, y, before, after} per pixel, which the page
// applies and keeps as one undoable step. No state of the page lives here,
// and nothing here knows how a pattern file stores its pixels: the draft
// reads them through glypharoApi's cells and the changes are written with
// its setPixels.
'use strict';

var GlypharoEdits = (function () {
  // A draft of the bank's colours, pattern p's pixel (x, y) at
  // 64 * p + 8 * y + x, as cells gives them. Only file patterns take a
  // colour; the built-in ones are read-only. Every pixel set remembers its
  // colour before the first set, so that changes() gives each once. cells:
  // the bank's colours as cells gives them for bytes, where the caller
  // has them already (they are copied, not changed).
  function begin(g, bytes, cells) {
    var colours = cells ? cells.slice() : g.cells(bytes, false);
    var before = new Int16Array(colours.length).fill(-1);
    var order = [];
    var writable = g.FILE_PATTERNS;
    var patterns = g.BANK_PATTERNS;

    function inBank(p, x, y) {
      return p >= 0 && p < patterns && x >= 0 && x < 8 && y >= 0 && y < 8;
    }

    return {
      patterns: patterns,
      writable: function (p) {
        return p >= 0 && p < writable;
      },
      get: function (p, x, y) {
        return inBank(p, x, y) ? colours[64 * p + 8 * y + x] : -1;
      },
      // Sets a pixel of a file pattern; false for any other, or no colour.
      set: function (p, x, y, c) {
        if (!inBank(p, x, y) || p >= writable || c < 0 || c > 7) {
          return false;
        }
        var i = 64 * p + 8 * y + x;
        if (before[i] < 0) {
          before[i] = colours[i];
          order.push(i);
        }
        colours[i] = c;
        return true;
      },
      // The pixels whose colour now differs, in the order first set.
      changes: function () {
        var out = [];
        for (var k = 0; k < order.length; k++) {
          var i = order[k];
          if (before[i] !== colours[i]) {
            out.push({ p: i >> 6, x: i & 7, y: (i >> 3) & 7, before: before[i], after: colours[i] });
          }
        }
        return out;
      },
    };
  }

  // Writes a step's pixels into the pattern file: 'after' does it, 'before'
  // undoes it.
  function apply(g, bytes, changes, field) {
    var list = field === 'before' ? changes.slice().reverse() : changes;
    g.setPixels(bytes, list.map(function (c) {
      return { pattern: c.p, x: c.x, y: c.y, colour: c[field] };
    }));
  }

  // An area of the editor: across x down patterns, tiles[t] the pattern of
  // tile t in reading order (-1 for none); its pixel (ex, ey) is pixel
  // (ex % 8, ey % 8) of its tile's pattern.
  function area(tiles, across, down) {
    return { tiles: tiles, across: across, down: down, width: 8 * across, height: 8 * down };
  }

  function tileOf(a, ex, ey) {
    if (ex < 0 || ey < 0 || ex >= a.width || ey >= a.height) {
      return -1;
    }
    var p = a.tiles[(ey >> 3) * a.across + (ex >> 3)];
    return p === undefined ? -1 : p;
  }

  function get(d, a, ex, ey) {
    return d.get(tileOf(a, ex, ey), ex & 7, ey & 7);
  }

  function put(d, a, ex, ey, c) {
    return d.set(tileOf(a, ex, ey), ex & 7, ey & 7, c);
  }

  // The pixels from a to b, both ends included, with no gaps.
  function linePoints(a, b) {
    var points = [];
    var dx = Math.abs(b.x - a.x);
    var dy = -Math.abs(b.y - a.y);
    var sx = a.x < b.x ? 1 : -1;
    var sy = a.y < b.y ? 1 : -1;
    var err = dx + dy;
    var x = a.x;
    var y = a.y;
    for (;;) {
      points.push({ x: x, y: y });
      if (x === b.x && y === b.y) {
        return points;
      }
      var e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }

  function pencil(d, a, points, c) {
    for (var i = 0; i < points.length; i++) {
      put(d, a, points[i].x, points[i].y, c);
    }
  }

  function line(d, a, from, to, c) {
    pencil(d, a, linePoints(from, to), c);
  }

  // The rectangle with corners p and q, both included.
  function box(p, q) {
    var x = Math.min(p.x, q.x);
    var y = Math.min(p.y, q.y);
    return { x: x, y: y, w: Math.abs(p.x - q.x) + 1, h: Math.abs(p.y - q.y) + 1 };
  }

  function rectangle(d, a, p, q, c, filled) {
    var r = box(p, q);
    for (var y = r.y; y < r.y + r.h; y++) {
      for (var x = r.x; x < r.x + r.w; x++) {
        if (filled || y === r.y || y === r.y + r.h - 1 || x === r.x || x === r.x + r.w - 1) {
          put(d, a, x, y, c);
        }
      }
    }
  }

  // Fills the pixels of the colour at (ex, ey) that touch it side by side,
  // within its pattern ('pattern') or the whole area ('character'). A pixel
  // that cannot be painted is a border.
  function fill(d, a, at, c, bound) {
    var start = tileOf(a, at.x, at.y);
    var from = get(d, a, at.x, at.y);
    if (!d.writable(start) || from === c) {
      return;
    }
    var x0 = 0;
    var y0 = 0;
    var x1 = a.width;
    var y1 = a.height;
    if (bound === 'pattern') {
      x0 = at.x & ~7;
      y0 = at.y & ~7;
      x1 = x0 + 8;
      y1 = y0 + 8;
    }
    var todo = [at.x, at.y];
    while (todo.length) {
      var y = todo.pop();
      var x = todo.pop();
      if (x < x0 || y < y0 || x >= x1 || y >= y1 || get(d, a, x, y) !== from || !put(d, a, x, y, c)) {
        continue;
      }
      todo.push(x + 1, y, x - 1, y, x, y + 1, x, y - 1);
    }
  }

  function pick(d, a, at) {
    return get(d, a, at.x, at.y);
  }

  // A selection is a rectangle {x, y, w, h} of the area; made from two
  // corners and cut to the area, or null when nothing of it is left.
  function select(a, p, q) {
    var r = box(p, q);
    var x0 = Math.max(0, r.x);
    var y0 = Math.max(0, r.y);
    var x1 = Math.min(a.width, r.x + r.w);
    var y1 = Math.min(a.height, r.y + r.h);
    return x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null;
  }

  // The colours of the selection, row by row (-1 where there is no pattern).
  function copy(d, a, sel) {
    var values = new Int8Array(sel.w * sel.h);
    for (var y = 0; y < sel.h; y++) {
      for (var x = 0; x < sel.w; x++) {
        values[y * sel.w + x] = get(d, a, sel.x + x, sel.y + y);
      }
    }
    return { w: sel.w, h: sel.h, values: values };
  }

  function clear(d, a, sel, c) {
    rectangle(d, a, { x: sel.x, y: sel.y }, { x: sel.x + sel.w - 1, y: sel.y + sel.h - 1 }, c, true);
  }

  // Copies the selection, then clears it to colour c.
  function cut(d, a, sel, c) {
    var clip = copy(d, a, sel);
    clear(d, a, sel, c);
    return clip;
  }

  // Puts a copied rectangle with its top left at (at.x, at.y); whatever of
  // it falls outside the area or on a built-in pattern is left out.
  function paste(d, a, clip, at) {
    for (var y = 0; y < clip.h; y++) {
      for (var x = 0; x < clip.w; x++) {
        var v = clip.values[y * clip.w + x];
        if (v >= 0) {
          put(d, a, at.x + x, at.y + y, v);
        }
      }
    }
  }

  // Moves the selection's pixels by (dx, dy), leaving colour c behind;
  // gives the selection where they now are.
  function move(d, a, sel, dx, dy, c) {
    var clip = cut(d, a, sel, c);
    paste(d, a, clip, { x: sel.x + dx, y: sel.y + dy });
    return select(a, { x: sel.x + dx, y: sel.y + dy }, { x: sel.x + dx + sel.w - 1, y: sel.y + dy + sel.h - 1 });
  }

  // Writes every selected pixel (x, y) from the copy's pixel source(x, y).
  function remap(d, a, sel, source) {
    var clip = copy(d, a, sel);
    for (var y = 0; y < sel.h; y++) {
      for (var x = 0; x < sel.w; x++) {
        var s = source(x, y);
        var v = clip.values[s.y * sel.w + s.x];
        if (v >= 0) {
          put(d, a, sel.x + x, sel.y + y, v);
        }
      }
    }
  }

  function flip(d, a, sel, horizontal) {
    remap(d, a, sel, function (x, y) {
      return horizontal ? { x: sel.w - 1 - x, y: y } : { x: x, y: sel.h - 1 - y };
    });
  }

  // Turns a square selection by 90 degrees; false for one that is not square.
  function rotate(d, a, sel, clockwise) {
    if (sel.w !== sel.h) {
      return false;
    }
    var n = sel.w;
    remap(d, a, sel, function (x, y) {
      return clockwise ? { x: y, y: n - 1 - x } : { x: n - 1 - y, y: x };
    });
    return true;
  }

  // Shifts the selection's pixels by (dx, dy), what leaves one side coming
  // in at the other.
  function shift(d, a, sel, dx, dy) {
    remap(d, a, sel, function (x, y) {
      return { x: (((x - dx) % sel.w) + sel.w) % sel.w, y: (((y - dy) % sel.h) + sel.h) % sel.h };
    });
  }

  // Replaces colour from by colour to in the selection.
  function replace(d, a, sel, from, to) {
    for (var y = sel.y; y < sel.y + sel.h; y++) {
      for (var x = sel.x; x < sel.x + sel.w; x++) {
        if (get(d, a, x, y) === from) {
          put(d, a, x, y, to);
        }
      }
    }
  }

  // ---- Whole patterns of the bank: count from first on -----------------

  function inBank(d, first, count) {
    return count > 0 && first >= 0 && first + count <= d.patterns;
  }

  function allWritable(d, first, count) {
    return inBank(d, first, count) && d.writable(first) && d.writable(first + count - 1);
  }

  // The patterns' colours, built-in ones too; null outside the bank.
  function copyPatterns(d, first, count) {
    if (!inBank(d, first, count)) {
      return null;
    }
    var values = new Int8Array(64 * count);
    for (var i = 0; i < values.length; i++) {
      values[i] = d.get(first + (i >> 6), i & 7, (i >> 3) & 7);
    }
    return { count: count, values: values };
  }

  function writePatterns(d, first, values) {
    for (var i = 0; i < values.length; i++) {
      d.set(first + (i >> 6), i & 7, (i >> 3) & 7, values[i]);
    }
  }

  // Each of these is false, changing nothing, where a pattern it would
  // write is built in or outside the bank.
  function pastePatterns(d, first, clip) {
    if (!allWritable(d, first, clip.count)) {
      return false;
    }
    writePatterns(d, first, clip.values);
    return true;
  }

  function swapPatterns(d, first, other, count) {
    var overlap = Math.abs(first - other) < count;
    if (overlap || !allWritable(d, first, count) || !allWritable(d, other, count)) {
      return false;
    }
    var mine = copyPatterns(d, first, count);
    writePatterns(d, first, copyPatterns(d, other, count).values);
    writePatterns(d, other, mine.values);
    return true;
  }

  function clearPatterns(d, first, count, c) {
    if (!allWritable(d, first, count)) {
      return false;
    }
    writePatterns(d, first, new Int8Array(64 * count).fill(c));
    return true;
  }

  return {
    begin: begin,
    apply: apply,
    area: area,
    tileOf: tileOf,
    linePoints: linePoints,
    pencil: pencil,
    line: line,
    rectangle: rectangle,
    fill: fill,
    pick: pick,
    select: select,
    copy: copy,
    cut: cut,
    paste: paste,
    move: move,
    clear: clear,
    flip: flip,
    rotate: rotate,
    shift: shift,
    replace: replace,
    copyPatterns: copyPatterns,
    pastePatterns: pastePatterns,
    swapPatterns: swapPatterns,
    clearPatterns: clearPatterns,
  };
})();
