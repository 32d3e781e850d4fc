// The opened pattern file: its bytes and the bytes it was opened with,
// undo and redo by steps of pixel changes, the work kept in the browser's
// own storage, and asking before unsaved edits are replaced.
'use strict';

(function (P) {
  var KEPT_KEY = 'glypharo-page.kept-work';
  var els = P.els;

  var W = {
    undoStack: [],
    redoStack: [],
    step: null, // the changes of a step being made, as by a stroke
    kept: null, // kept work offered back, not yet restored or discarded
  };
  P.work = W;

  W.baseName = function (name) {
    var dot = name.lastIndexOf('.');
    var base = dot > 0 ? name.slice(0, dot) : name;
    return base === '' ? 'untitled' : base;
  };

  W.create = function (name, patterns, kind, handle) {
    return {
      name: name,
      base: W.baseName(name),
      kind: kind, // 'new', 'pat' or 'png'
      handle: handle || null,
      bytes: patterns,
      baseline: patterns.slice(),
    };
  };

  W.isDirty = function () {
    var a = P.doc.bytes;
    var b = P.doc.baseline;
    for (var i = 0; i < a.length; i++) {
      if (a[i] !== b[i]) {
        return true;
      }
    }
    return false;
  };

  W.colourAt = function (bytes, p, x, y) {
    return P.g.colourAt(bytes, p, x, y);
  };

  // ---- Steps of changes: what undo and redo take back and give again ----

  // Starts a step that gathers every change until endStep.
  W.beginStep = function () {
    W.step = [];
  };

  // Sets pixel (x, y) of pattern p to colour c as a change of the step
  // being made, or as a step of its own; returns whether it changed.
  W.setPixel = function (p, x, y, c) {
    var before = W.colourAt(P.doc.bytes, p, x, y);
    if (before === c) {
      return false;
    }
    P.g.setPixel(P.doc.bytes, p, x, y, c);
    var change = { p: p, x: x, y: y, before: before, after: c };
    if (W.step) {
      W.step.push(change);
    } else {
      W.undoStack.push([change]);
      W.redoStack = [];
    }
    W.persist();
    return true;
  };

  W.endStep = function () {
    if (W.step && W.step.length) {
      W.undoStack.push(W.step);
      W.redoStack = [];
    }
    W.step = null;
    W.refreshStatus();
  };

  // Applies the changes a tool made on a draft (edits.js) as one step of
  // their own; returns whether any pixel changed.
  W.commit = function (changes) {
    if (W.step) {
      W.endStep();
    }
    if (!changes.length) {
      return false;
    }
    applyStep(changes, 'after');
    W.undoStack.push(changes);
    W.redoStack = [];
    W.persist();
    W.refreshStatus();
    return true;
  };

  function applyStep(step, field) {
    GlypharoEdits.apply(P.g, P.doc.bytes, step, field);
  }

  W.undo = function () {
    if (W.step) {
      W.endStep();
    }
    var step = W.undoStack.pop();
    if (!step) {
      return;
    }
    applyStep(step, 'before');
    W.redoStack.push(step);
    W.persist();
    P.refreshAfterEdit();
    P.bank.draw();
  };

  W.redo = function () {
    var step = W.redoStack.pop();
    if (!step) {
      return;
    }
    applyStep(step, 'after');
    W.undoStack.push(step);
    W.persist();
    P.refreshAfterEdit();
    P.bank.draw();
  };

  // ---- Kept work: the browser's own storage ----------------------------

  // Bytes as base64, 4096 of them a call of fromCharCode (persist runs
  // on every edit). The plain form: one character a byte, appended.
  function toBase64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 4096) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
    }
    return btoa(s);
  }

  function fromBase64(text) {
    var s = atob(text);
    var out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) {
      out[i] = s.charCodeAt(i);
    }
    return out;
  }

  function readKept() {
    try {
      var text = localStorage.getItem(KEPT_KEY);
      if (!text) {
        return null;
      }
      var k = JSON.parse(text);
      var bytes = fromBase64(k.bytes);
      var baseline = fromBase64(k.baseline);
      if (bytes.length !== P.g.PATTERN_FILE_BYTES || baseline.length !== P.g.PATTERN_FILE_BYTES) {
        return null;
      }
      return { name: String(k.name), kind: String(k.kind), bytes: bytes, baseline: baseline, time: Number(k.time) };
    } catch (e) {
      return null;
    }
  }

  // Keeps the edits as they are made; an unchanged file keeps nothing.
  W.persist = function () {
    try {
      if (W.isDirty()) {
        localStorage.setItem(KEPT_KEY, JSON.stringify({
          name: P.doc.name,
          kind: P.doc.kind,
          bytes: toBase64(P.doc.bytes),
          baseline: toBase64(P.doc.baseline),
          time: Date.now(),
        }));
      } else {
        localStorage.removeItem(KEPT_KEY);
      }
    } catch (e) {
      P.setNotice('action', 'This browser could not keep the edits in its storage (' + e.message +
        '): save the file to keep them.', true);
    }
  };

  function describeTime(ms) {
    try {
      return new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
    } catch (e) {
      return new Date(ms).toString();
    }
  }

  W.offerKept = function () {
    W.kept = readKept();
    if (!W.kept) {
      els.restoreOffer.hidden = true;
      return;
    }
    els.restoreText.textContent = 'Unsaved edits to ' + W.kept.name + ' from ' + describeTime(W.kept.time) +
      ' are kept in this browser.';
    els.restoreOffer.hidden = false;
  };

  W.restoreKept = function () {
    var kept = W.kept;
    if (!kept) {
      return;
    }
    P.doc = W.create(kept.name, kept.bytes, kept.kind === 'png' ? 'png' : kept.kind === 'new' ? 'new' : 'pat', null);
    P.doc.baseline = kept.baseline;
    P.doc.restored = true;
    W.kept = null;
    els.restoreOffer.hidden = true;
    W.undoStack = [];
    W.redoStack = [];
    P.setNotice('file', null);
    P.setNotice('action', 'Restored the unsaved edits to ' + P.doc.name + '. Save to write them into a file.');
    P.refreshAll();
  };

  W.discardKept = function () {
    W.kept = null;
    try {
      localStorage.removeItem(KEPT_KEY);
    } catch (e) {
      // Nothing kept that could be removed.
    }
    els.restoreOffer.hidden = true;
    P.setNotice('action', 'Discarded the kept edits.');
    if (W.isDirty()) {
      W.persist();
    }
  };

  // ---- Asking before unsaved edits are replaced ------------------------

  W.confirmReplace = function (what) {
    if (els.replaceDialog.open) {
      return Promise.resolve(false); // one question at a time
    }
    var unsaved = W.isDirty();
    if (!unsaved && !W.kept) {
      return Promise.resolve(true);
    }
    var text = unsaved
      ? P.doc.name + ' has unsaved changes. Opening ' + what + ' discards them.'
      : 'The unsaved edits to ' + W.kept.name + ' kept in this browser have not been restored. Opening ' + what +
        ' discards them.';
    els.replaceText.textContent = text;
    return new Promise(function (resolve) {
      function done(answer) {
        els.replaceConfirm.removeEventListener('click', yes);
        els.replaceCancel.removeEventListener('click', no);
        els.replaceDialog.removeEventListener('cancel', no);
        if (els.replaceDialog.open) {
          els.replaceDialog.close();
        }
        resolve(answer);
      }
      function yes() {
        done(true);
      }
      function no(e) {
        if (e) {
          e.preventDefault();
        }
        done(false);
      }
      els.replaceConfirm.addEventListener('click', yes);
      els.replaceCancel.addEventListener('click', no);
      els.replaceDialog.addEventListener('cancel', no);
      els.replaceDialog.showModal();
      els.replaceCancel.focus();
    });
  };

  W.replace = function (next, fileNotice, actionNotice) {
    P.doc = next;
    if (W.kept) {
      W.kept = null;
      els.restoreOffer.hidden = true;
    }
    try {
      localStorage.removeItem(KEPT_KEY);
    } catch (e) {
      // Nothing kept.
    }
    W.undoStack = [];
    W.redoStack = [];
    P.setNotice('file', fileNotice);
    P.setNotice('action', actionNotice || null);
    P.files.hideRefused();
    P.refreshAll();
  };

  // ---- The header's word on the file -----------------------------------

  W.refreshStatus = function () {
    var doc = P.doc;
    var dirty = W.isDirty();
    els.fileName.textContent = doc.name;
    els.fileState.textContent = dirty ? 'unsaved changes' : doc.kind === 'new' ? 'new, not saved' : 'no unsaved changes';
    els.fileState.className = 'state ' + (dirty ? 'unsaved' : 'saved');
    document.title = (dirty ? '• ' : '') + doc.name + ' · glypharo';
    document.body.dataset.dirty = dirty ? '1' : '0';
    els.saveButton.classList.toggle('primary', dirty);
    els.undo.disabled = W.undoStack.length === 0;
    els.redo.disabled = W.redoStack.length === 0;
    els.downloadPatName.textContent = doc.base + '.pat';
    els.downloadPngName.textContent = doc.base + '.png';
  };
})(GlypharoPage);
