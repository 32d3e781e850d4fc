// The opened pattern file: its bytes and the bytes it was opened with,
// undo and redo by steps of pixel changes, and asking before it is put
// aside for another.
'use strict';

(function (P) {
  var els = P.els;

  var W = {
    undoStack: [],
    redoStack: [],
    step: null, // the changes of a step being made, as by a stroke
  };
  P.work = W;

  W.baseName = function (name) {
    var dot = name.lastIndexOf('.');
    var base = dot > 0 ? name.slice(0, dot) : name;
    return base === '' ? 'untitled' : base;
  };

  // A file name's base as every browser keeps it in a download's name:
  // letters, digits, '_', '-' and inner dots of ASCII, at most 64 of them,
  // never a device name of Windows.
  W.downloadBase = function (name) {
    var base = W.baseName(String(name).replace(/^[.\s]+/, ''));
    base = base.replace(/[^A-Za-z0-9._-]+/g, '_').replace(/^[._]+|[._]+$/g, '').slice(0, 64).replace(/[._]+$/, '');
    if (base === '') {
      base = 'untitled';
    }
    if (/^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\.|$)/i.test(base)) {
      base = '_' + base;
    }
    return base;
  };

  W.create = function (name, patterns, kind, handle) {
    return {
      name: name,
      base: W.downloadBase(name), // of the names its downloads get
      kind: kind, // 'new', 'pat' or 'png'
      handle: handle || null,
      id: P.kept.newId(), // its record among the kept work
      copy: null, // the name of the last copy offered as a download
      bytes: patterns,
      revision: 0, // counts the changes of bytes
      baseline: patterns.slice(),
    };
  };

  // Whether doc (the opened file, if left out) holds bytes its file lacks.
  W.isDirty = function (doc) {
    var a = (doc || P.doc).bytes;
    var b = (doc || P.doc).baseline;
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

  // A copy offered before an edit does not hold it.
  W.edited = function () {
    P.doc.copy = null;
    P.doc.released = false;
  };

  W.endStep = function () {
    if (W.step && W.step.length) {
      W.undoStack.push(W.step);
      W.redoStack = [];
    }
    W.step = null;
    W.refreshStatus();
  };

  // Applies the changes a tool made on a draft (edits.js): as changes of
  // the step being made (a stroke), or as a step of their own; the work is
  // kept once for them all. Returns whether any pixel changed.
  W.change = function (changes) {
    if (!changes.length) {
      return false;
    }
    applyStep(changes, 'after');
    if (W.step) {
      Array.prototype.push.apply(W.step, changes);
    } else {
      W.undoStack.push(changes);
      W.redoStack = [];
    }
    W.persist();
    return true;
  };

  // The changes a tool made on a draft as one step of their own.
  W.commit = function (changes) {
    if (W.step) {
      W.endStep();
    }
    var changed = W.change(changes);
    if (changed) {
      W.refreshStatus();
    }
    return changed;
  };

  // Every change of the bytes comes through here, and counts as a new
  // revision of them (what P.cells keeps its cells by).
  function applyStep(step, field) {
    GlypharoEdits.apply(P.g, P.doc.bytes, step, field);
    P.doc.revision++;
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
    W.edited();
    W.redoStack.push(step);
    W.persist();
    P.refreshAfterEdit();
  };

  W.redo = function () {
    var step = W.redoStack.pop();
    if (!step) {
      return;
    }
    applyStep(step, 'after');
    W.edited();
    W.undoStack.push(step);
    W.persist();
    P.refreshAfterEdit();
  };

  // ---- Kept work (kept.js) ----------------------------------------------

  // Keeps the edits as they are made, right after the frame that shows
  // them (kept.js); a file as it was opened keeps nothing.
  W.persist = function () {
    P.kept.keepSoon(P.doc);
  };

  // ---- Asking before work is put aside --------------------------------

  // Asks a question of the dialog: text, and the word of the button that
  // goes on; a promise of whether to go on.
  W.ask = function (title, text, goOn) {
    if (els.replaceDialog.open) {
      return Promise.resolve(false); // one question at a time
    }
    els.replaceTitle.textContent = title;
    els.replaceText.textContent = text;
    els.replaceConfirm.textContent = goOn;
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

  // Before another file takes the open one's place. Its unsaved edits are
  // not lost: they stay kept, and offered back; where the browser's
  // storage could not take them, the question says that they would be lost.
  W.confirmReplace = function (what) {
    P.kept.flush(); // whether the edits as they are now are kept
    if (!W.isDirty()) {
      return els.replaceDialog.open ? Promise.resolve(false) : Promise.resolve(true);
    }
    if (P.doc.unkept) {
      return W.ask('Unsaved changes not kept', P.doc.name + ' has unsaved changes that this browser could not keep ' +
        'in its storage. Opening ' + what + ' loses them; save first to keep them.', 'Lose them and open');
    }
    return W.ask('Unsaved changes', P.doc.name + ' has unsaved changes. Opening ' + what +
      ' puts them aside: they stay kept in this browser and offered back, until you restore or discard them.',
      'Put them aside and open');
  };

  // Before Save or New while kept work is offered and not restored.
  W.confirmOverOffer = function (action, goOn) {
    var offers = P.kept.offers;
    if (offers.length === 0) {
      return Promise.resolve(true);
    }
    var names = offers.map(function (r) { return r.name; }).join(', ');
    return W.ask('Kept edits not restored', 'The unsaved edits to ' + names + ' kept in this browser are offered and ' +
      'not restored. ' + action + ' They stay kept and offered either way.', goOn);
  };

  W.replace = function (next, fileNotice, actionNotice) {
    P.kept.flush(); // the work put aside is kept as it stands
    P.doc = next;
    W.undoStack = [];
    W.redoStack = [];
    W.step = null;
    P.setNotice('file', fileNotice);
    P.setNotice('action', actionNotice || null);
    P.files.hideRefused();
    P.refreshAll();
    P.kept.refresh();
  };

  // ---- The header's word on the file -----------------------------------

  W.refreshStatus = function () {
    var doc = P.doc;
    var dirty = W.isDirty();
    P.setText(els.fileName, doc.name);
    P.setText(els.fileState, dirty
      ? (doc.copy ? 'not written to ' + (doc.kind === 'pat' ? doc.name : 'a file') + '; a copy was offered as ' + doc.copy
        : 'unsaved changes')
      : doc.released ? 'not kept; a copy was offered as ' + doc.copy
        : doc.kind === 'new' ? 'new, not saved' : 'no unsaved changes');
    P.setHidden(els.forgetButton, !(dirty && doc.copy));
    P.setClass(els.fileState, 'unsaved', dirty);
    P.setClass(els.fileState, 'saved', !dirty);
    var title = (dirty ? '• ' : '') + doc.name + ' · glypharo';
    if (document.title !== title) {
      document.title = title;
    }
    P.setData(document.body, 'dirty', dirty ? '1' : '0');
    P.setClass(els.saveButton, 'primary', dirty);
    P.setDisabled(els.undo, W.undoStack.length === 0);
    P.setDisabled(els.redo, W.redoStack.length === 0);
    P.setText(els.downloadPatName, doc.base + '.pat');
    P.setText(els.downloadPngName, doc.base + '.png');
  };
})(GlypharoPage);
