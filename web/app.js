// Starts the glypharo page once the module has started: binds each part's
// events and the page's own keys, reads the address, offers kept work and
// draws the first picture.
'use strict';

(function (P) {
  var els = P.els;

  // Ctrl+S saves, Ctrl+O opens, Ctrl+Z undoes, Ctrl+Y or Ctrl+Shift+Z redoes,
  // wherever the focus is but in a text field, which keeps its own undo.
  function bindKeys() {
    document.addEventListener('keydown', function (e) {
      if (!(e.ctrlKey || e.metaKey) || e.altKey) {
        return;
      }
      var t = e.target;
      var inField = t && (t.tagName === 'INPUT' && t.type === 'text' || t.tagName === 'TEXTAREA');
      if (inField && /^[zy]$/i.test(e.key)) {
        return; // the field's own undo
      }
      var key = e.key.toLowerCase();
      if (key === 's' && !e.shiftKey) {
        e.preventDefault();
        P.files.save();
        return;
      }
      if (key === 'o' && !e.shiftKey) {
        e.preventDefault();
        els.fileInput.click();
        return;
      }
      if (key === 'z' && !e.shiftKey) {
        e.preventDefault();
        P.work.undo();
      } else if (key === 'y' || (key === 'z' && e.shiftKey)) {
        e.preventDefault();
        P.work.redo();
      }
    });
  }

  function start(api) {
    var g = api;
    P.g = g;
    P.doc = P.work.create('untitled.pat', g.patternFile(new Uint8Array(0)), 'new', null);
    P.editor.buildPalette();
    P.conversion.buildSizeChoices();
    P.files.bind();
    P.conversion.bind();
    P.preview.showChoice();
    P.preview.bind();
    P.bank.bind();
    P.editor.bind();
    P.tools.bind();
    bindKeys();
    // Whatever the address holds, the page starts.
    try {
      P.conversion.readHash();
    } catch (e) {
      P.setNotice('action', 'The address\'s operands could not be read (' + e.message + ').', true);
    }
    var first = P.conversion.number(els.offset.value);
    if (first !== null && first >= 0 && first < g.BANK_PATTERNS) {
      P.selected = first;
    }
    P.refreshAll();
    // The bank, the editor and the result are drawn: what the page's
    // start-up is measured to (bench/web_bench.py).
    performance.mark('glypharo-first-picture');
    P.kept.start().then(function () {
      document.body.dataset.ready = '1';
    });
  }

  // The module starts compiling as soon as this script runs, while the
  // browser reads the rest of the page, rather than once it has.
  var starting = typeof GlypharoModule === 'function' && typeof glypharoApi === 'function' ? GlypharoModule() : null;
  if (starting) {
    starting.catch(function () {
      // Told once the page has its elements, below.
    });
  }

  document.addEventListener('DOMContentLoaded', function () {
    P.collectElements();
    if (!starting) {
      P.setNotice('action', 'The converter is missing from this page (glypharo-module.js, glypharo-api.js).', true);
      return;
    }
    starting.then(function (module) {
      start(glypharoApi(module));
    }).catch(function (e) {
      P.setNotice('action', 'The converter could not start: ' + (e && e.message ? e.message : e), true);
    });
  });
})(GlypharoPage);
