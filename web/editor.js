// The editor: the pixels of one pattern or of a whole character of the
// chosen size, its keyboard cursor and the colour to paint with. What a
// press, a drag and a key do is the current tool's (tools.js): the editor
// turns pointer events into editor pixels and calls
//
//   tool.down(at, event)  the primary button, a pen or a finger went down
//   tool.move(at, event)  it moved while down, to another pixel or not
//   tool.up()             it was lifted, cancelled or lost
//   tool.key(event)       a key the editor does not use itself; true when
//                         the tool used it
//
// where at is {x, y} in editor pixels (outside the grid too). The editor
// keeps the keys that do not depend on the tool: the arrows move the
// cursor, 0 to 7 choose the colour, P takes the colour under the cursor.
'use strict';

(function (P) {
  var els = P.els;
  var D = GlypharoDraw;
  var E = {
    tool: null, // the current tool
  };
  P.editor = E;

  // The patterns the editor shows: across by down tiles from the chosen
  // pattern (-1 past the bank's end), and the size of a cell.
  E.geometry = function () {
    var g = P.g;
    var across = 1;
    var down = 1;
    if (els.scopeCharacter.checked) {
      var l = g.layout(P.conversion.number(els.size.value) || 0);
      across = l.tilesAcross;
      down = l.tilesDown;
    }
    var tiles = [];
    for (var t = 0; t < across * down; t++) {
      var p = P.selected + t;
      tiles.push(p < g.BANK_PATTERNS ? p : -1);
    }
    return { across: across, down: down, tiles: tiles, cell: D.editorCell(across, down) };
  };

  E.editable = function (p) {
    return p >= 0 && p < P.g.FILE_PATTERNS;
  };

  // The pattern under editor pixel (ex, ey), or -1.
  E.tileAt = function (geo, ex, ey) {
    if (ex < 0 || ey < 0 || ex >= 8 * geo.across || ey >= 8 * geo.down) {
      return -1;
    }
    return geo.tiles[Math.floor(ey / 8) * geo.across + Math.floor(ex / 8)];
  };

  // The colour of editor pixel (ex, ey), or -1 outside the bank.
  E.colourAt = function (geo, ex, ey) {
    var p = E.tileAt(geo, ex, ey);
    if (p < 0) {
      return -1;
    }
    return E.editable(p) ? P.g.colourAt(P.doc.bytes, p, ex % 8, ey % 8)
      : P.cells(false)[p * 64 + (ey % 8) * 8 + (ex % 8)];
  };

  E.draw = function () {
    var geo = E.geometry();
    var cursor = P.cursor;
    cursor.x = Math.min(cursor.x, 8 * geo.across - 1);
    cursor.y = Math.min(cursor.y, 8 * geo.down - 1);
    D.drawEditor(els.editor, P.bank.shownValues(), P.bank.shownColours(), geo, cursor, document.activeElement === els.editor,
      E.editable);
    P.tools.overlay(els.editor, geo);
    var valid = geo.tiles.filter(function (p) { return p >= 0; });
    var title = geo.tiles.length === 1
      ? 'pattern ' + P.selected
      : 'the character at pattern ' + P.selected + ' (patterns ' + valid[0] + ' to ' + valid[valid.length - 1] + ')';
    P.setText(els.editorTitle, title);
    var locked = valid.some(function (p) { return !E.editable(p); });
    P.setHidden(els.builtinNote, !locked);
    var p = E.tileAt(geo, cursor.x, cursor.y);
    var where = p < 0 ? 'outside the bank' : 'pattern ' + p + ', pixel (' + (cursor.x % 8) + ', ' + (cursor.y % 8) + ')';
    var c = E.colourAt(geo, cursor.x, cursor.y);
    P.setText(els.editorCursor, 'Cursor: ' + where + (c >= 0 ? ', colour ' + c + ' ' + P.g.colourNames[c] : '') +
      (p >= 0 && !E.editable(p) ? ' (built in, cannot be edited)' : ''));
    P.setAttribute(els.editor, 'aria-label', 'Pixel editor, ' + title);
  };

  // What an edit changed, shown: the editor, the status and the bank at
  // once, the result once the page is idle (P.refreshAfterEdit); each
  // draws again only what changed.
  E.changed = function () {
    P.refreshAfterEdit();
  };

  E.setColour = function (c) {
    P.colour = c;
    var radio = P.$('colour-' + c);
    if (radio) {
      radio.checked = true;
    }
  };

  // Takes the colour of the pixel under the cursor as the colour to paint with.
  E.pickColour = function () {
    var c = E.colourAt(E.geometry(), P.cursor.x, P.cursor.y);
    if (c >= 0) {
      E.setColour(c);
      E.draw();
    }
  };

  var lockedToldAt = 0;

  // Whether editor pixel (ex, ey) may be changed; says why not for a
  // built-in pattern.
  E.mayChange = function (ex, ey) {
    var p = E.tileAt(E.geometry(), ex, ey);
    if (p < 0) {
      return false;
    }
    if (!E.editable(p)) {
      var now = Date.now();
      if (now - lockedToldAt > 1500) {
        lockedToldAt = now;
        P.setNotice('action', 'Pattern ' + p + ' is built into glypharo and cannot be edited.', true);
      }
      return false;
    }
    return true;
  };

  // ---- Events -----------------------------------------------------------

  // The editor pixel under a pointer event.
  function pixelOf(e) {
    var geo = E.geometry();
    var r = els.editor.getBoundingClientRect();
    // The canvas may be drawn smaller than its size on a narrow screen.
    var k = (8 * geo.across * geo.cell + 1) / r.width;
    return { x: Math.floor((e.clientX - r.left) * k / geo.cell), y: Math.floor((e.clientY - r.top) * k / geo.cell) };
  }

  function putCursor(at) {
    P.cursor = { x: Math.max(0, at.x), y: Math.max(0, at.y) };
  }

  E.bind = function () {
    var pressed = false;
    els.editor.addEventListener('contextmenu', function (e) {
      e.preventDefault();
    });
    els.editor.addEventListener('pointerdown', function (e) {
      if (e.button === 2 || (e.button === 0 && e.altKey)) {
        // Picks the colour of the pixel, as pixel editors do.
        e.preventDefault();
        putCursor(pixelOf(e));
        E.pickColour();
        return;
      }
      if (e.button !== 0) {
        return;
      }
      e.preventDefault();
      els.editor.focus({ preventScroll: true });
      els.editor.setPointerCapture(e.pointerId);
      var at = pixelOf(e);
      putCursor(at);
      pressed = true;
      E.tool.down(at, e);
    });
    els.editor.addEventListener('pointermove', function (e) {
      if (pressed) {
        E.tool.move(pixelOf(e), e);
      }
    });
    function finish() {
      if (pressed) {
        pressed = false;
        E.tool.up();
        E.draw();
      }
    }
    els.editor.addEventListener('pointerup', finish);
    els.editor.addEventListener('pointercancel', finish);
    els.editor.addEventListener('lostpointercapture', finish);
    els.editor.addEventListener('keydown', function (e) {
      if (P.tools.key(e)) {
        e.preventDefault();
        return;
      }
      if (e.ctrlKey || e.metaKey || e.altKey) {
        return;
      }
      var geo = E.geometry();
      var cursor = P.cursor;
      var moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
      if (moves[e.key]) {
        cursor.x = Math.max(0, Math.min(8 * geo.across - 1, cursor.x + moves[e.key][0]));
        cursor.y = Math.max(0, Math.min(8 * geo.down - 1, cursor.y + moves[e.key][1]));
        e.preventDefault();
        E.draw();
      } else if (/^[0-7]$/.test(e.key)) {
        e.preventDefault();
        E.setColour(Number(e.key));
      } else if (e.key === 'p' || e.key === 'P') {
        e.preventDefault();
        E.pickColour();
      } else if (E.tool.key(e)) {
        e.preventDefault();
      }
    });
    els.editor.addEventListener('focus', E.draw);
    els.editor.addEventListener('blur', E.draw);
    [els.scopePattern, els.scopeCharacter].forEach(function (r) {
      r.addEventListener('change', function () {
        P.cursor = { x: 0, y: 0 };
        E.draw();
        P.bank.draw();
      });
    });
    els.undo.addEventListener('click', P.work.undo);
    els.redo.addEventListener('click', P.work.redo);
  };

  // The colours to paint with, as radio buttons.
  E.buildPalette = function () {
    for (var c = 0; c < 8; c++) {
      var wrap = document.createElement('div');
      wrap.className = 'swatch';
      var input = document.createElement('input');
      input.type = 'radio';
      input.name = 'colour';
      input.id = 'colour-' + c;
      input.value = String(c);
      if (c === P.colour) {
        input.checked = true;
      }
      input.addEventListener('change', function (e) {
        P.colour = Number(e.target.value);
      });
      var label = document.createElement('label');
      label.htmlFor = input.id;
      var chip = document.createElement('span');
      chip.className = 'chip';
      chip.style.background = P.g.patternColours[c];
      label.appendChild(chip);
      label.appendChild(document.createTextNode(c + ' ' + P.g.colourNames[c]));
      wrap.appendChild(input);
      wrap.appendChild(label);
      els.palette.appendChild(wrap);
    }
  };
})(GlypharoPage);
