// The preview: the converted output read back from its own bytes, drawn
// character by character in rows that wrap to the panel's width, at the
// zoom and in the colours the user chose, beside the source characters in
// their eight colours. The choice of colours is kept with the work and in
// the address.
'use strict';

(function (P) {
  var D = GlypharoDraw;
  var els = P.els;
  var GREY = ['#000000', '#555555', '#aaaaaa', '#ffffff'];

  var V = {
    palette: 'bmp', // 'bmp': the BMP's pens; 'grey': a grey ramp; 'own': the user's four
    own: ['#000000', '#0000ff', '#ff0000', '#ffffff'],
    zoom: 6, // CSS pixels a pattern pixel
  };
  P.preview = V;

  V.ZOOMS = [2, 4, 6, 8, 12, 16];

  // The colours of pens 0 to 3 as the preview shows them.
  V.penColours = function () {
    if (V.palette === 'grey') {
      return GREY;
    }
    if (V.palette === 'own') {
      return V.own;
    }
    return P.g.penColours;
  };

  // The choice as the address and the kept work hold it: null for the default.
  V.state = function () {
    var s = {};
    if (V.palette !== 'bmp') {
      s.palette = V.palette;
    }
    if (V.palette === 'own') {
      s.pens = V.own.map(function (c) { return c.slice(1); }).join('.');
    }
    if (V.zoom !== 6) {
      s.zoom = String(V.zoom);
    }
    return s;
  };

  // Takes a choice from the address or kept work; what is not understood is left.
  V.take = function (s) {
    if (!s) {
      return;
    }
    if (s.palette === 'bmp' || s.palette === 'grey' || s.palette === 'own') {
      V.palette = s.palette;
    }
    if (typeof s.pens === 'string') {
      var pens = s.pens.split('.');
      if (pens.length === 4 && pens.every(function (c) { return /^[0-9a-fA-F]{6}$/.test(c); })) {
        V.own = pens.map(function (c) { return '#' + c.toLowerCase(); });
      }
    }
    var zoom = Number(s.zoom);
    if (V.ZOOMS.indexOf(zoom) >= 0) {
      V.zoom = zoom;
    }
    V.showChoice();
  };

  V.showChoice = function () {
    P.$('palette-' + V.palette).checked = true;
    for (var i = 0; i < 4; i++) {
      P.$('own-pen-' + i).value = V.own[i];
    }
    els.previewZoom.value = String(V.zoom);
  };

  // Characters that stand one below the other in a picture, count of them,
  // drawn in rows of columns at px CSS pixels a picture pixel, gap picture
  // pixels apart (by default one); only those that changed are drawn again
  // (draw.js).
  function drawCharacters(canvas, picture, count, colours, px, columns, gap) {
    var steps = D.drawCharacters(canvas, picture, count, colours, px, columns, gap || 1);
    // Where each character is, for whoever reads the picture back.
    P.setData(canvas, 'columns', String(columns));
    P.setData(canvas, 'stepX', String(steps.stepX));
    P.setData(canvas, 'stepY', String(steps.stepY));
  }

  // The plain form of drawCharacters, a rectangle a pixel: what the fast
  // one must draw (the page's tests read both back alike).
  V.drawCharactersPlainly = function (canvas, picture, count, colours, px, columns, gap) {
    D.drawCharactersPlain(canvas, picture, count, colours, px, columns, gap || 1);
  };
  V.drawCharacters = drawCharacters;

  // The source characters: the patterns the conversion reads, in the
  // character's tiles, as a picture of colours one below the other.
  function sourcePicture(o, l) {
    var across = l.tilesAcross;
    var down = l.tilesDown;
    var tiles = across * down;
    var cells = P.cells(false);
    var width = 8 * across;
    var values = new Uint8Array(width * 8 * down * o.patnum);
    for (var c = 0; c < o.patnum; c++) {
      for (var t = 0; t < tiles; t++) {
        var p = o.offset + c * tiles + t;
        var ox = (t % across) * 8;
        var oy = c * 8 * down + Math.floor(t / across) * 8;
        for (var y = 0; y < 8; y++) {
          for (var x = 0; x < 8; x++) {
            values[(oy + y) * width + ox + x] = cells[p * 64 + y * 8 + x];
          }
        }
      }
    }
    return { width: width, height: 8 * down * o.patnum, values: values };
  }

  // Draws the output of operands o (layout l) and the source beside it,
  // characters a pattern pixel apart; the picture read back, or null when
  // the bytes read back as none.
  V.draw = function (o, l, out) {
    var z = V.zoom;
    var colours;
    var px = z;
    var picture = P.g.readOutput(out, o.size, o.bmp);
    if (picture && o.bmp) {
      // Pens 0 to 3 are the BMP's palette entries 0 to 3; a BMP pixel is half a pattern pixel.
      colours = V.palette === 'bmp' ? picture.palette : V.penColours().concat(picture.palette.slice(4));
      px = z / 2;
    } else {
      colours = V.penColours();
    }
    var gap = z / px; // a pattern pixel, in pixels of the picture
    var room = Math.max(80, resultWidth() / 2 - 16);
    var columns = Math.max(1, Math.min(o.patnum, Math.floor((room + z) / ((8 * l.tilesAcross + 1) * z))));
    if (picture) {
      drawCharacters(els.preview, picture, o.patnum, colours, px, columns, gap);
    }
    drawCharacters(els.previewSource, sourcePicture(o, l), o.patnum, P.g.patternColours, z, columns, 1);
    return picture;
  };

  // The result's width, read again only when it changes size, so that an
  // edit does not have the page laid out before it draws.
  var shownWidth = null;

  function resultWidth() {
    if (!shownWidth) {
      shownWidth = els.result.clientWidth;
    }
    return shownWidth;
  }

  V.bind = function () {
    ['bmp', 'grey', 'own'].forEach(function (name) {
      P.$('palette-' + name).addEventListener('change', function () {
        V.palette = name;
        V.changed();
      });
    });
    for (var i = 0; i < 4; i++) {
      (function (pen) {
        P.$('own-pen-' + pen).addEventListener('input', function (e) {
          V.own[pen] = e.target.value.toLowerCase();
          V.palette = 'own';
          V.changed();
        });
      })(i);
    }
    els.previewZoom.addEventListener('change', function () {
      V.zoom = Number(els.previewZoom.value);
      V.changed();
    });
    var resized = function () {
      var width = els.result.clientWidth;
      if (width !== shownWidth) {
        shownWidth = width;
        P.conversion.update(false);
      }
    };
    if (window.ResizeObserver) {
      new ResizeObserver(resized).observe(els.result);
    } else {
      window.addEventListener('resize', resized);
    }
  };

  // A new choice: shown, written into the address, kept with the work.
  V.changed = function () {
    V.showChoice();
    P.conversion.update(true);
    P.work.persist();
  };
})(GlypharoPage);
