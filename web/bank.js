// The pattern bank: the file's 256 patterns and the six built-in ones, in
// the eight colours or in the converted output's pens, the run of patterns
// the conversion reads, and choosing a pattern by pointer or keys.
'use strict';

(function (P) {
  var els = P.els;
  var D = GlypharoDraw;
  var B = {};
  P.bank = B;

  var lastRun = [0, 0]; // the patterns the conversion reads, [first, end)

  // Whether the bank and the editor show the pens rather than the colours.
  B.penView = function () {
    return els.penView.checked;
  };

  // The value of every pixel as shown: a colour, or a pen.
  B.shownValues = function () {
    return P.cells(B.penView());
  };

  B.shownColours = function () {
    var g = P.g;
    if (!B.penView()) {
      return g.patternColours;
    }
    var c = g.penColours.slice();
    while (c.length < 8) {
      c.push(g.blankColour);
    }
    return c;
  };

  // Draws the bank; run is the conversion's run of patterns, null for none,
  // or left out to keep the one drawn last.
  B.draw = function (run) {
    if (run) {
      lastRun = run;
    } else if (run === null) {
      lastRun = [0, 0];
    }
    var geo = P.editor.geometry();
    D.drawBank(els.bank, B.shownValues(), B.shownColours(), P.g.BANK_PATTERNS, lastRun,
      geo.tiles.filter(function (p) { return p >= 0; }), document.activeElement === els.bank);
    if (els.bankLarge.checked) {
      els.bank.style.width = 2 * D.BANK_WIDTH + 'px';
      els.bank.style.height = 2 * D.BANK_HEIGHT + 'px';
    }
  };

  B.refreshSelection = function () {
    var where = P.selected < P.g.FILE_PATTERNS ? 'from the file' : 'built in, cannot be edited';
    els.bankSelection.textContent = 'Chosen: pattern ' + P.selected + ' (' + where + ').';
    els.bank.setAttribute('aria-label', 'Pattern bank, pattern ' + P.selected + ' chosen');
  };

  // Makes pattern p the editor's, and the offset where the switch says so.
  B.choose = function (p) {
    if (p < 0 || p >= P.g.BANK_PATTERNS) {
      return;
    }
    P.selected = p;
    if (els.clickSetsOffset.checked) {
      els.offset.value = String(p);
      P.conversion.update(true);
    } else {
      B.draw();
    }
    B.refreshSelection();
    P.editor.draw();
  };

  // ---- Events -----------------------------------------------------------

  function patternAt(e) {
    var r = els.bank.getBoundingClientRect();
    var k = D.BANK_WIDTH / r.width;
    return D.bankHit((e.clientX - r.left) * k, (e.clientY - r.top) * k, P.g.BANK_PATTERNS);
  }

  B.bind = function () {
    els.bank.addEventListener('pointerdown', function (e) {
      var p = patternAt(e);
      if (p >= 0) {
        e.preventDefault();
        els.bank.focus({ preventScroll: true });
        B.choose(p);
      }
    });
    els.bank.addEventListener('pointermove', function (e) {
      var p = patternAt(e);
      els.bankHover.textContent = p >= 0 ? 'Pointer over pattern ' + p + (p >= P.g.FILE_PATTERNS ? ' (built in).' : '.') : '';
    });
    els.bank.addEventListener('pointerleave', function () {
      els.bankHover.textContent = '';
    });
    els.bank.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.metaKey || e.altKey) {
        return;
      }
      var last = P.g.BANK_PATTERNS - 1;
      var steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -16, ArrowDown: 16, PageUp: -64, PageDown: 64 };
      var next = null;
      if (steps[e.key] !== undefined) {
        next = Math.max(0, Math.min(last, P.selected + steps[e.key]));
      } else if (e.key === 'Home') {
        next = 0;
      } else if (e.key === 'End') {
        next = last;
      } else if (e.key === 'Enter') {
        e.preventDefault();
        els.editor.focus();
        return;
      }
      if (next !== null) {
        e.preventDefault();
        B.choose(next);
      }
    });
    els.bank.addEventListener('focus', function () {
      B.draw();
    });
    els.bank.addEventListener('blur', function () {
      B.draw();
    });
    els.bankLarge.addEventListener('change', function () {
      els.bank.classList.toggle('large', els.bankLarge.checked);
      B.draw();
    });
    els.penView.addEventListener('change', function () {
      P.editor.draw();
      B.draw();
    });
  };
})(GlypharoPage);
