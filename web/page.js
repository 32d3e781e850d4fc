// The glypharo page's namespace: the state its scripts share, the page's
// elements by name, and the notices. Each script of the page does one job
// and adds its part to this namespace:
//
//   document.js    the opened file, undo and redo, asking before it is replaced
//   kept.js        the work kept in the browser, one record a piece of work
//   files.js       opening, saving, downloads, a refused PNG
//   conversion.js  the operands, the address's fragment, the result
//   preview.js     the result drawn: zoom, colours, the source beside it
//   bank.js        the pattern bank: what it shows, choosing a pattern
//   editor.js      the editor's cells, its keys and the pointer
//   tools.js       the editor's tools, which the editor calls
//   app.js         starts the page once the module has started
//
// The conversion itself is the program's own code, compiled to
// WebAssembly (glypharo-module.js, wrapped by glypharo-api.js).
'use strict';

var GlypharoPage = (function () {
  var P = {
    g: null, // the API, once the module has started
    doc: null, // the opened pattern file (document.js)
    selected: 0, // the pattern chosen in the bank, the editor's first
    cursor: { x: 0, y: 0 }, // the editor's keyboard cursor, in editor pixels
    colour: 0, // the colour to paint with
    els: {},
  };

  P.$ = function (id) {
    return document.getElementById(id);
  };

  // ---- Setting what the page shows ---------------------------------------
  // Each sets a text, flag or attribute only when it changes: an edit that
  // leaves it as it was then costs the browser no style, layout or paint.

  P.setText = function (el, text) {
    if (el.textContent !== text) {
      el.textContent = text;
    }
  };

  P.setHidden = function (el, hidden) {
    if (el.hidden !== hidden) {
      el.hidden = hidden;
    }
  };

  P.setDisabled = function (el, disabled) {
    if (el.disabled !== disabled) {
      el.disabled = disabled;
    }
  };

  P.setAttribute = function (el, name, value) {
    if (el.getAttribute(name) !== value) {
      el.setAttribute(name, value);
    }
  };

  P.setData = function (el, name, value) {
    if (el.dataset[name] !== value) {
      el.dataset[name] = value;
    }
  };

  P.setClass = function (el, name, on) {
    if (el.classList.contains(name) !== on) {
      el.classList.toggle(name, on);
    }
  };

  // ---- The bank's pixels -------------------------------------------------

  // Every pixel of the bank as the module's cells give it, in colours, or
  // in pens: worked out once for each revision of the opened file's bytes,
  // and shared by whoever reads them (not to be changed).
  var cellsKept = [null, null];
  P.cells = function (pens) {
    var doc = P.doc;
    var k = cellsKept[pens ? 1 : 0];
    if (!k || k.bytes !== doc.bytes || k.revision !== doc.revision) {
      k = { bytes: doc.bytes, revision: doc.revision, cells: P.g.cells(doc.bytes, pens) };
      cellsKept[pens ? 1 : 0] = k;
    }
    return k.cells;
  };

  P.plural = function (n, one, many) {
    return n + ' ' + (n === 1 ? one : many);
  };

  // ---- Notices: one about the file, one about the last action -----------

  var notices = { file: null, others: null, action: null };

  P.setNotice = function (slot, text, isError) {
    notices[slot] = text ? { text: text, error: !!isError } : null;
    P.els.notices.textContent = '';
    ['file', 'others', 'action'].forEach(function (name) {
      var n = notices[name];
      if (n) {
        var p = document.createElement('p');
        p.textContent = n.text;
        p.id = 'notice-' + name;
        if (n.error) {
          p.className = 'error';
        }
        P.els.notices.appendChild(p);
      }
    });
  };

  // ---- What is shown again after a change --------------------------------

  P.refreshAll = function () {
    P.work.refreshStatus();
    P.bank.refreshSelection();
    P.editor.draw();
    P.conversion.update(false);
  };

  // After an edit: the pixels at once, in the editor and the bank, and
  // what the conversion gives once the page is idle.
  P.refreshAfterEdit = function () {
    P.work.refreshStatus();
    P.editor.draw();
    P.bank.draw();
    P.conversion.updateSoon();
  };

  // Runs fn in the first idle time, or in 100 ms at the latest, idle or
  // not.
  P.whenIdle = function (fn) {
    if (window.requestIdleCallback) {
      requestIdleCallback(fn, { timeout: 100 });
    } else {
      setTimeout(fn, 100);
    }
  };

  // ---- The page's elements -----------------------------------------------

  P.collectElements = function () {
    var ids = {
      fileInput: 'file-input', newButton: 'new-button', saveButton: 'save-button', fileName: 'file-name',
      fileState: 'file-state', restoreOffer: 'restore-offer', restoreText: 'restore-text', restoreButton: 'restore-button',
      restoreList: 'restore-list', forgetButton: 'forget-button', notices: 'notices', penView: 'pen-view', bankLarge: 'bank-large', bank: 'bank', bankSelection: 'bank-selection', bankHover: 'bank-hover',
      clickSetsOffset: 'click-sets-offset', editorTitle: 'editor-title', scopePattern: 'scope-pattern',
      scopeCharacter: 'scope-character', editor: 'editor', editorCursor: 'editor-cursor', builtinNote: 'builtin-note',
      palette: 'palette', undo: 'undo-button', redo: 'redo-button', size: 'size-input', patnum: 'patnum-input',
      offset: 'offset-input', bmp: 'bmp-input', sizeMeaning: 'size-meaning', sizeChoice: 'size-choice', patnumMeaning: 'patnum-meaning',
      offsetMeaning: 'offset-meaning', pngRule: 'png-rule', limit: 'limit', limitMessage: 'limit-message',
      fitText: 'fit-text', fitButton: 'fit-button', commandLine: 'command-line', copyCommand: 'copy-command',
      resultSummary: 'result-summary', preview: 'preview', previewSource: 'preview-source', previewZoom: 'preview-zoom',
      result: 'result', hexDetails: 'hex-details', hexSummary: 'hex-summary',
      hexDump: 'hex-dump', downloadPat: 'download-pat', downloadPng: 'download-png', downloadChr: 'download-chr',
      downloadBmp: 'download-bmp', downloadPatName: 'download-pat-name', downloadPngName: 'download-png-name',
      downloadChrName: 'download-chr-name', downloadBmpName: 'download-bmp-name', refused: 'refused',
      refusedMessage: 'refused-message', refusedHelp: 'refused-help', refusedImage: 'refused-image',
      refusedMarks: 'refused-marks', refusedPicture: 'refused-picture', refusedShowMarks: 'refused-show-marks', refusedClose: 'refused-close', refusedAsPatterns: 'refused-as-patterns',
      replaceDialog: 'replace-dialog', replaceText: 'replace-text', replaceConfirm: 'replace-confirm',
      replaceCancel: 'replace-cancel', replaceTitle: 'replace-title', dropZone: 'drop-zone', byIndex: 'by-index',
    };
    Object.keys(ids).forEach(function (k) {
      P.els[k] = P.$(ids[k]);
    });
  };

  return P;
})();
