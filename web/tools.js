// The editor's tools. A tool is an object of four calls that the editor
// makes (editor.js says when): down(at, event), move(at, event), up() and
// key(event), at being an editor pixel {x, y}. Every tool makes its
// changes on a draft of the bank (edits.js) and hands them to P.work: the
// pencil each move's as a change of the step of its stroke (beginStep,
// change, endStep), the others theirs as one step (commit), which undo
// takes back whole. P.editor.tool is the current one.
//
// Beside the tools: a selection of the editor's pixels with its copy, cut,
// paste, move, flips, turns, shifts and colour replacement, and the bank's
// copy, paste, swap and clear of whole patterns or characters. Their keys
// are the ones tile editors use (listed on the page, #tools-help).
'use strict';

(function (P) {
  var X = GlypharoEdits;
  var els = P.els;
  var T = {
    selection: null, // {x, y, w, h} of the editor's pixels, or null
    clip: null, // copied pixels {w, h, values}
    bankClip: null, // copied patterns {count, values, from}
    pending: null, // a shape or selection being drawn: {from, to, keyboard}
    dragging: null, // the selection being moved by the pointer: {from, to}
  };
  P.tools = T;

  // What cut, a move and clear leave behind.
  var BLANK = 0;

  T.line = X.linePoints;

  function area() {
    var geo = P.editor.geometry();
    return X.area(geo.tiles, geo.across, geo.down);
  }

  function same(a, b) {
    return a.x === b.x && a.y === b.y;
  }

  function cursorPixel() {
    return { x: P.cursor.x, y: P.cursor.y };
  }

  function say(text, isError) {
    P.setNotice('action', text, isError);
  }

  // Makes the edits of fn(draft, area) one undoable step; returns fn's
  // answer (false when it refused), and shows what changed.
  function edit(fn) {
    if (P.work.kept) {
      say('Restore or discard the kept edits to ' + P.work.kept.name + ' first.', true);
      return false;
    }
    var d = X.begin(P.g, P.doc.bytes, P.cells(false));
    var answer = fn(d, area());
    if (P.work.commit(d.changes())) {
      P.editor.changed();
    } else {
      P.editor.draw();
    }
    showSelection();
    return answer !== false;
  }

  // ---- The tools ----------------------------------------------------------

  // The pencil: a press paints a pixel, a drag a line of them, one step
  // for the whole stroke; Space or Enter paints the pixel under the cursor.
  // Each move's pixels are one change of the stroke, kept once.
  var last = null;

  function paintPoints(points) {
    var E = P.editor;
    var geo = E.geometry();
    for (var i = 0; i < points.length; i++) {
      // Says why where a pixel may not change: nothing does while kept work
      // is offered; a built-in pattern is told once, and the file's
      // patterns still take their pixels.
      if (E.tileAt(geo, points[i].x, points[i].y) >= 0 && !E.mayChange(points[i].x, points[i].y)) {
        if (P.work.kept) {
          return false;
        }
        break;
      }
    }
    var d = X.begin(P.g, P.doc.bytes, P.cells(false));
    X.pencil(d, area(), points, P.colour);
    return P.work.change(d.changes());
  }

  T.pencil = {
    name: 'pencil',
    down: function (at) {
      P.work.beginStep();
      last = at;
      paintPoints([at]);
      P.editor.changed();
    },
    move: function (at) {
      if (!P.work.step || !last || same(at, last)) {
        return;
      }
      var points = X.linePoints(last, at);
      last = at;
      if (paintPoints(points)) {
        P.editor.changed();
      }
    },
    up: function () {
      if (P.work.step) {
        P.work.endStep();
      }
      last = null;
    },
    key: function (e) {
      if (e.key !== ' ' && e.key !== 'Enter') {
        return false;
      }
      if (paintPoints([cursorPixel()])) {
        P.editor.changed();
      }
      return true;
    },
  };

  // A tool drawn from one corner to another: by a drag, or by Space at
  // one end and Space again at the other. make(draft, area, from, to).
  function twoPointTool(name, make) {
    return {
      name: name,
      make: make,
      down: function (at) {
        T.pending = { from: at, to: at };
        P.editor.draw();
      },
      move: function (at) {
        if (T.pending && !T.pending.keyboard && !same(at, T.pending.to)) {
          T.pending.to = at;
          P.editor.draw();
        }
      },
      up: function () {
        var p = T.pending;
        T.pending = null;
        if (p && !p.keyboard) {
          edit(function (d, a) {
            return make(d, a, p.from, p.to);
          });
        }
      },
      key: function (e) {
        if (e.key !== ' ' && e.key !== 'Enter') {
          return false;
        }
        var p = T.pending;
        if (!p) {
          T.pending = { from: cursorPixel(), to: cursorPixel(), keyboard: true };
          P.editor.draw();
        } else {
          T.pending = null;
          edit(function (d, a) {
            return make(d, a, p.from, cursorPixel());
          });
        }
        return true;
      },
    };
  }

  T.lineTool = twoPointTool('line', function (d, a, from, to) {
    X.line(d, a, from, to, P.colour);
  });
  T.rectangle = twoPointTool('rectangle', function (d, a, from, to) {
    X.rectangle(d, a, from, to, P.colour, false);
  });
  T.filledRectangle = twoPointTool('filled rectangle', function (d, a, from, to) {
    X.rectangle(d, a, from, to, P.colour, true);
  });

  // A tool that acts at one pixel: a press, or Space at the cursor.
  function onePointTool(name, act) {
    return {
      name: name,
      down: act,
      move: function () {},
      up: function () {},
      key: function (e) {
        if (e.key !== ' ' && e.key !== 'Enter') {
          return false;
        }
        act(cursorPixel());
        return true;
      },
    };
  }

  T.fill = onePointTool('fill', function (at) {
    var bound = els.fillCharacter.checked ? 'character' : 'pattern';
    edit(function (d, a) {
      X.fill(d, a, at, P.colour, bound);
    });
  });

  T.pick = onePointTool('pick', function (at) {
    var d = X.begin(P.g, P.doc.bytes, P.cells(false));
    var c = X.pick(d, area(), at);
    if (c >= 0) {
      P.editor.setColour(c);
      say('Took colour ' + c + ' ' + P.g.colourNames[c] + '.');
    }
    P.editor.draw();
  });

  function inside(sel, at) {
    return sel && at.x >= sel.x && at.y >= sel.y && at.x < sel.x + sel.w && at.y < sel.y + sel.h;
  }

  // Select: a drag (or Space at two corners) marks a rectangle; a drag
  // that starts inside it moves its pixels.
  T.select = {
    name: 'select',
    down: function (at) {
      if (inside(T.selection, at)) {
        T.dragging = { from: at, to: at };
      } else {
        T.selection = null;
        T.pending = { from: at, to: at };
      }
      P.editor.draw();
    },
    move: function (at) {
      var p = T.dragging || (T.pending && !T.pending.keyboard ? T.pending : null);
      if (p && !same(p.to, at)) {
        p.to = at;
        P.editor.draw();
      }
    },
    up: function () {
      var drag = T.dragging;
      var p = T.pending;
      T.dragging = null;
      if (drag) {
        T.moveBy(drag.to.x - drag.from.x, drag.to.y - drag.from.y);
      } else if (p && !p.keyboard) {
        T.pending = null;
        T.selection = X.select(area(), p.from, p.to);
        P.editor.draw();
        showSelection();
      }
    },
    key: function (e) {
      if (e.key !== ' ' && e.key !== 'Enter') {
        return false;
      }
      if (!T.pending) {
        T.selection = null;
        T.pending = { from: cursorPixel(), to: cursorPixel(), keyboard: true };
      } else {
        T.selection = X.select(area(), T.pending.from, cursorPixel());
        T.pending = null;
      }
      P.editor.draw();
      showSelection();
      return true;
    },
  };

  var TOOLS = {
    pencil: T.pencil, line: T.lineTool, rectangle: T.rectangle, filled: T.filledRectangle,
    fill: T.fill, pick: T.pick, select: T.select,
  };

  T.use = function (name) {
    var tool = TOOLS[name];
    if (!tool) {
      return;
    }
    if (P.editor.tool && P.editor.tool.up) {
      P.editor.tool.up();
    }
    T.pending = null;
    T.dragging = null;
    P.editor.tool = tool;
    var radio = P.$('tool-' + name);
    if (radio) {
      radio.checked = true;
    }
    P.editor.draw();
  };

  // ---- The selection -----------------------------------------------------

  // The selection, or the whole of what the editor shows.
  function selectionOrAll(a) {
    return T.selection || { x: 0, y: 0, w: a.width, h: a.height };
  }

  function showSelection() {
    var s = T.selection;
    var what = s ? 'Selection: ' + s.w + '×' + s.h + ' pixels from (' + s.x + ', ' + s.y + ').'
      : 'No selection: flip, turn, shift and replace act on all the editor shows.';
    var clip = T.clip ? ' Copied: ' + T.clip.w + '×' + T.clip.h + ' pixels.' : '';
    els.selectionStatus.textContent = what + clip;
  }

  T.copy = function () {
    if (!T.selection) {
      say('Select a rectangle first (M) to copy it.', true);
      return;
    }
    T.clip = X.copy(X.begin(P.g, P.doc.bytes, P.cells(false)), area(), T.selection);
    say('Copied ' + T.clip.w + '×' + T.clip.h + ' pixels.');
    showSelection();
  };

  T.cut = function () {
    if (!T.selection) {
      say('Select a rectangle first (M) to cut it.', true);
      return;
    }
    edit(function (d, a) {
      T.clip = X.cut(d, a, T.selection, BLANK);
    });
  };

  // Pastes the copy with its top left at the cursor; it is then the
  // selection, to be moved.
  T.paste = function () {
    if (!T.clip) {
      say('Nothing copied yet: select a rectangle (M) and copy it (Ctrl+C).', true);
      return;
    }
    var at = cursorPixel();
    var clip = T.clip;
    edit(function (d, a) {
      X.paste(d, a, clip, at);
      T.selection = X.select(a, at, { x: at.x + clip.w - 1, y: at.y + clip.h - 1 });
    });
  };

  T.moveBy = function (dx, dy) {
    if (!T.selection || (dx === 0 && dy === 0)) {
      P.editor.draw();
      return;
    }
    edit(function (d, a) {
      T.selection = X.move(d, a, T.selection, dx, dy, BLANK);
    });
  };

  T.clearSelection = function () {
    if (T.selection) {
      edit(function (d, a) {
        X.clear(d, a, T.selection, BLANK);
      });
    }
  };

  T.flip = function (horizontal) {
    edit(function (d, a) {
      X.flip(d, a, selectionOrAll(a), horizontal);
    });
  };

  T.rotate = function (clockwise) {
    var turned = edit(function (d, a) {
      return X.rotate(d, a, selectionOrAll(a), clockwise);
    });
    if (!turned) {
      say('Only a square turns by 90°: select a square (M) first.', true);
    }
  };

  T.shift = function (dx, dy) {
    edit(function (d, a) {
      X.shift(d, a, selectionOrAll(a), dx, dy);
    });
  };

  T.replace = function () {
    var from = Number(els.replaceFrom.value);
    edit(function (d, a) {
      X.replace(d, a, selectionOrAll(a), from, P.colour);
    });
  };

  T.drop = function () {
    var had = !!(T.selection || T.pending || T.dragging);
    T.selection = null;
    T.pending = null;
    T.dragging = null;
    P.editor.draw();
    showSelection();
    return had;
  };

  // ---- Whole patterns in the bank ----------------------------------------

  // The patterns the editor shows: the chosen pattern, or the character
  // from it.
  function chosen() {
    var valid = P.editor.geometry().tiles.filter(function (p) {
      return p >= 0;
    });
    return { first: valid[0], count: valid.length };
  }

  function patternsText(first, count) {
    return count === 1 ? 'pattern ' + first : 'patterns ' + first + ' to ' + (first + count - 1);
  }

  function readOnly() {
    return 'Patterns ' + P.g.FILE_PATTERNS + ' to ' + (P.g.BANK_PATTERNS - 1) +
      ' are built into glypharo and cannot be changed.';
  }

  function showBankClip() {
    var c = T.bankClip;
    els.bankClip.textContent = c ? 'Copied: ' + patternsText(c.from, c.count) + '.' : '';
  }

  T.bankCopy = function () {
    var c = chosen();
    var clip = X.copyPatterns(X.begin(P.g, P.doc.bytes, P.cells(false)), c.first, c.count);
    if (clip) {
      clip.from = c.first;
      T.bankClip = clip;
      say('Copied ' + patternsText(c.first, c.count) + '.');
      showBankClip();
    }
  };

  T.bankPaste = function () {
    var c = chosen();
    var clip = T.bankClip;
    if (!clip) {
      say('Nothing copied yet: choose a pattern and copy it (Ctrl+C in the bank).', true);
      return;
    }
    if (!edit(function (d) {
      return X.pastePatterns(d, c.first, clip);
    })) {
      say(readOnly(), true);
    } else {
      say('Pasted ' + patternsText(clip.from, clip.count) + ' over ' + patternsText(c.first, clip.count) + '.');
    }
  };

  T.bankSwap = function () {
    var c = chosen();
    var clip = T.bankClip;
    if (!clip) {
      say('Copy the patterns to swap with first (Ctrl+C in the bank).', true);
      return;
    }
    if (!edit(function (d) {
      return X.swapPatterns(d, c.first, clip.from, clip.count);
    })) {
      say(Math.abs(c.first - clip.from) < clip.count
        ? 'These patterns overlap the copied ones: choose others to swap with.' : readOnly(), true);
    } else {
      say('Swapped ' + patternsText(clip.from, clip.count) + ' and ' + patternsText(c.first, clip.count) + '.');
    }
  };

  T.bankClear = function () {
    var c = chosen();
    if (!edit(function (d) {
      return X.clearPatterns(d, c.first, c.count, BLANK);
    })) {
      say(readOnly(), true);
    } else {
      say('Cleared ' + patternsText(c.first, c.count) + ' to colour ' + BLANK + '.');
    }
  };

  // ---- Drawing over the editor -------------------------------------------

  // The pixels a shape being drawn would change, in their new colours, and
  // the selection's frame, over the editor as drawn.
  T.overlay = function (canvas, geo) {
    var tool = P.editor.tool;
    var ctx = canvas.getContext('2d');
    var cell = geo.cell;
    var a = X.area(geo.tiles, geo.across, geo.down);
    var p = T.pending;
    if (p && tool && tool.make) {
      var d = X.begin(P.g, P.doc.bytes, P.cells(false));
      tool.make(d, a, p.from, p.keyboard ? cursorPixel() : p.to);
      var where = {};
      geo.tiles.forEach(function (q, t) {
        where[q] = t;
      });
      d.changes().forEach(function (c) {
        var t = where[c.p];
        ctx.fillStyle = P.g.patternColours[c.after];
        ctx.fillRect(((t % geo.across) * 8 + c.x) * cell + 1, (Math.floor(t / geo.across) * 8 + c.y) * cell + 1,
          cell - 1, cell - 1);
      });
    }
    var frame = null;
    if (p && tool === T.select) {
      frame = X.select(a, p.from, p.keyboard ? cursorPixel() : p.to);
    } else if (T.selection) {
      frame = T.selection;
      if (T.dragging) {
        frame = { x: frame.x + T.dragging.to.x - T.dragging.from.x, y: frame.y + T.dragging.to.y - T.dragging.from.y,
          w: frame.w, h: frame.h };
      }
    }
    if (frame) {
      ctx.save();
      ctx.lineWidth = 2;
      ctx.setLineDash([4, 4]);
      ctx.strokeStyle = '#000000';
      ctx.strokeRect(frame.x * cell + 1, frame.y * cell + 1, frame.w * cell - 1, frame.h * cell - 1);
      ctx.lineDashOffset = 4;
      ctx.strokeStyle = '#ffffff';
      ctx.strokeRect(frame.x * cell + 1, frame.y * cell + 1, frame.w * cell - 1, frame.h * cell - 1);
      ctx.restore();
    }
  };

  // ---- Keys and buttons --------------------------------------------------

  var ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

  // The editor's keys of the selection; true for a key used.
  T.key = function (e) {
    var arrow = ARROWS[e.key];
    if ((e.ctrlKey || e.metaKey) && !e.altKey) {
      var k = e.key.toLowerCase();
      if (k === 'c' && !e.shiftKey) {
        T.copy();
      } else if (k === 'x' && !e.shiftKey) {
        T.cut();
      } else if (k === 'v' && !e.shiftKey) {
        T.paste();
      } else if (arrow && !e.shiftKey) {
        T.moveBy(arrow[0], arrow[1]);
      } else {
        return false;
      }
      return true;
    }
    if (e.altKey || e.metaKey) {
      return false;
    }
    if (arrow && e.shiftKey) {
      T.shift(arrow[0], arrow[1]);
      return true;
    }
    if (e.key === 'Escape') {
      return T.drop();
    }
    if (e.key === 'Delete' || e.key === 'Backspace') {
      T.clearSelection();
      return true;
    }
    return false;
  };

  var LETTERS = { b: 'pencil', l: 'line', u: 'rectangle', g: 'fill', i: 'pick', m: 'select' };

  function typing(t) {
    if (!t || !t.tagName) {
      return false;
    }
    if (t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable) {
      return true;
    }
    return t.tagName === 'INPUT' && !/^(radio|checkbox|button|file)$/.test(t.type);
  }

  T.bind = function () {
    ['fill-character', 'selection-status', 'replace-from', 'bank-clip'].forEach(function (id) {
      els[id.replace(/-(\w)/g, function (m, c) { return c.toUpperCase(); })] = P.$(id);
    });
    var names = Object.keys(TOOLS);
    names.forEach(function (name) {
      P.$('tool-' + name).addEventListener('change', function () {
        T.use(name);
      });
    });
    for (var c = 0; c < P.g.PATTERN_COLOURS; c++) {
      var option = document.createElement('option');
      option.value = String(c);
      option.textContent = c + ' ' + P.g.colourNames[c];
      els.replaceFrom.appendChild(option);
    }
    var buttons = {
      'selection-copy': T.copy, 'selection-cut': T.cut, 'selection-paste': T.paste,
      'selection-flip-h': function () { T.flip(true); },
      'selection-flip-v': function () { T.flip(false); },
      'selection-rotate': function () { T.rotate(true); },
      'selection-rotate-back': function () { T.rotate(false); },
      'selection-shift-left': function () { T.shift(-1, 0); },
      'selection-shift-right': function () { T.shift(1, 0); },
      'selection-shift-up': function () { T.shift(0, -1); },
      'selection-shift-down': function () { T.shift(0, 1); },
      'selection-replace': T.replace, 'selection-none': T.drop,
      'bank-copy': T.bankCopy, 'bank-paste': T.bankPaste, 'bank-swap': T.bankSwap, 'bank-clear': T.bankClear,
    };
    Object.keys(buttons).forEach(function (id) {
      P.$(id).addEventListener('click', buttons[id]);
    });
    // The tools' letters and the transforms anywhere but in a text field;
    // the bank's copy, cut, paste and clear where the bank has the focus.
    document.addEventListener('keydown', function (e) {
      if (e.defaultPrevented || typing(e.target)) {
        return;
      }
      var k = e.key.toLowerCase();
      if (e.target === els.bank) {
        var ctrl = (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey;
        var done = true;
        if (ctrl && k === 'c') {
          T.bankCopy();
        } else if (ctrl && k === 'x') {
          T.bankCopy();
          T.bankClear();
        } else if (ctrl && k === 'v') {
          T.bankPaste();
        } else if (!e.ctrlKey && !e.metaKey && !e.altKey && (e.key === 'Delete' || e.key === 'Backspace')) {
          T.bankClear();
        } else if (!e.ctrlKey && !e.metaKey && !e.altKey && k === 's') {
          T.bankSwap();
        } else {
          done = false;
        }
        if (done) {
          e.preventDefault();
          return;
        }
      }
      if (e.ctrlKey || e.metaKey || e.altKey) {
        return;
      }
      if (LETTERS[k]) {
        T.use(k === 'u' && e.shiftKey ? 'filled' : LETTERS[k]);
      } else if (k === 'h') {
        T.flip(true);
      } else if (k === 'v') {
        T.flip(false);
      } else if (k === 'r') {
        T.rotate(!e.shiftKey);
      } else {
        return;
      }
      e.preventDefault();
    });
    // A selection belongs to what the editor shows.
    [els.scopePattern, els.scopeCharacter].forEach(function (r) {
      r.addEventListener('change', T.drop);
    });
    showSelection();
  };

  P.editor.tool = T.pencil;
})(GlypharoPage);
