// The glypharo page: open a pattern file or a PNG, see and edit its
// patterns, and convert them as the glypharo command line does, all in this
// browser. The conversion itself is the program's own code, compiled to
// WebAssembly (glypharo-module.js, wrapped by glypharo-api.js).
'use strict';

(function () {
  var KEPT_KEY = 'glypharo-page.kept-work';
  var COLOUR_NAMES = ['black', 'blue', 'red', 'magenta', 'green', 'cyan', 'yellow', 'white'];
  var PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  var D = GlypharoDraw;

  var g = null; // the API, once the module has started
  var doc = null; // the opened pattern file
  var undoStack = [];
  var redoStack = [];
  var stroke = null;
  var selected = 0;
  var cursor = { x: 0, y: 0 };
  var colour = 0;
  var kept = null; // kept work offered back, not yet restored or discarded
  var notices = { file: null, action: null };
  var lastOutputs = null;
  var els = {};

  function $(id) {
    return document.getElementById(id);
  }

  // ---- The document ----------------------------------------------------

  function baseName(name) {
    var dot = name.lastIndexOf('.');
    var base = dot > 0 ? name.slice(0, dot) : name;
    return base === '' ? 'untitled' : base;
  }

  function newDocument(name, patterns, kind, handle) {
    return {
      name: name,
      base: baseName(name),
      kind: kind, // 'new', 'pat' or 'png'
      handle: handle || null,
      bytes: patterns,
      baseline: patterns.slice(),
    };
  }

  function isDirty() {
    var a = doc.bytes;
    var b = doc.baseline;
    for (var i = 0; i < a.length; i++) {
      if (a[i] !== b[i]) {
        return true;
      }
    }
    return false;
  }

  function colourAt(bytes, p, x, y) {
    var bit = 0x80 >> x;
    var c = 0;
    for (var n = 0; n < 3; n++) {
      if (bytes[n * 2048 + p * 8 + y] & bit) {
        c |= 1 << n;
      }
    }
    return c;
  }

  // ---- Kept work: the browser's own storage ----------------------------

  function toBase64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i++) {
      s += String.fromCharCode(bytes[i]);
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
      if (bytes.length !== 6144 || baseline.length !== 6144) {
        return null;
      }
      return { name: String(k.name), kind: String(k.kind), bytes: bytes, baseline: baseline, time: Number(k.time) };
    } catch (e) {
      return null;
    }
  }

  // Keeps the edits as they are made; an unchanged file keeps nothing.
  function persist() {
    try {
      if (isDirty()) {
        localStorage.setItem(KEPT_KEY, JSON.stringify({
          name: doc.name,
          kind: doc.kind,
          bytes: toBase64(doc.bytes),
          baseline: toBase64(doc.baseline),
          time: Date.now(),
        }));
      } else {
        localStorage.removeItem(KEPT_KEY);
      }
    } catch (e) {
      setNotice('action', 'This browser could not keep the edits in its storage (' + e.message +
        '): save the file to keep them.', true);
    }
  }

  function describeTime(ms) {
    try {
      return new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
    } catch (e) {
      return new Date(ms).toString();
    }
  }

  function offerKept() {
    kept = readKept();
    if (!kept) {
      els.restoreOffer.hidden = true;
      return;
    }
    els.restoreText.textContent = 'Unsaved edits to ' + kept.name + ' from ' + describeTime(kept.time) +
      ' are kept in this browser.';
    els.restoreOffer.hidden = false;
  }

  function restoreKept() {
    if (!kept) {
      return;
    }
    doc = newDocument(kept.name, kept.bytes, kept.kind === 'png' ? 'png' : kept.kind === 'new' ? 'new' : 'pat', null);
    doc.baseline = kept.baseline;
    doc.restored = true;
    kept = null;
    els.restoreOffer.hidden = true;
    undoStack = [];
    redoStack = [];
    setNotice('file', null);
    setNotice('action', 'Restored the unsaved edits to ' + doc.name + '. Save to write them into a file.');
    refreshAll();
  }

  function discardKept() {
    kept = null;
    try {
      localStorage.removeItem(KEPT_KEY);
    } catch (e) {
      // Nothing kept that could be removed.
    }
    els.restoreOffer.hidden = true;
    setNotice('action', 'Discarded the kept edits.');
    if (isDirty()) {
      persist();
    }
  }

  // ---- Notices ----------------------------------------------------------

  function setNotice(slot, text, isError) {
    notices[slot] = text ? { text: text, error: !!isError } : null;
    els.notices.textContent = '';
    ['file', 'action'].forEach(function (name) {
      var n = notices[name];
      if (n) {
        var p = document.createElement('p');
        p.textContent = n.text;
        p.id = 'notice-' + name;
        if (n.error) {
          p.className = 'error';
        }
        els.notices.appendChild(p);
      }
    });
  }

  // ---- Asking before unsaved edits are replaced ------------------------

  function confirmReplace(what) {
    if (els.replaceDialog.open) {
      return Promise.resolve(false); // one question at a time
    }
    var unsaved = isDirty();
    if (!unsaved && !kept) {
      return Promise.resolve(true);
    }
    var text = unsaved
      ? doc.name + ' has unsaved changes. Opening ' + what + ' discards them.'
      : 'The unsaved edits to ' + kept.name + ' kept in this browser have not been restored. Opening ' + what +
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
  }

  function replaceDocument(next, fileNotice, actionNotice) {
    doc = next;
    if (kept) {
      kept = null;
      els.restoreOffer.hidden = true;
    }
    try {
      localStorage.removeItem(KEPT_KEY);
    } catch (e) {
      // Nothing kept.
    }
    undoStack = [];
    redoStack = [];
    setNotice('file', fileNotice);
    setNotice('action', actionNotice || null);
    hideRefused();
    refreshAll();
  }

  // ---- Opening files ----------------------------------------------------

  function isPng(bytes) {
    if (bytes.length < 8) {
      return false;
    }
    for (var i = 0; i < 8; i++) {
      if (bytes[i] !== PNG_SIGNATURE[i]) {
        return false;
      }
    }
    return true;
  }

  function lengthNotice(name, length) {
    if (length === 6144) {
      return null;
    }
    if (length < 6144) {
      return name + ' is ' + length + ' byte' + (length === 1 ? '' : 's') + ', shorter than a pattern file\'s 6144: ' +
        'the missing ' + (6144 - length) + ' bytes count as 0xFF (colour 7), as glypharo reads it. ' +
        'Saving writes all 6144 bytes.';
    }
    return name + ' is ' + length + ' bytes: only its first 6144 bytes are patterns, and glypharo reads nothing ' +
      'after them. Saving keeps only those 6144 bytes.';
  }

  function openBytes(name, bytes, handle) {
    if (isPng(bytes)) {
      var patterns;
      try {
        patterns = g.importPng(bytes, els.byIndex.checked);
      } catch (e) {
        if (e instanceof g.GlypharoError) {
          showRefused(name, bytes, e);
          return Promise.resolve(false);
        }
        throw e;
      }
      return confirmReplace(name).then(function (yes) {
        if (yes) {
          replaceDocument(newDocument(name, patterns, 'png', null), 'Opened the picture ' + name +
            ' as a pattern file. Save writes the pattern file ' + baseName(name) + '.pat; the PNG stays as it is.');
        }
        return yes;
      });
    }
    return confirmReplace(name).then(function (yes) {
      if (yes) {
        replaceDocument(newDocument(name, g.patternFile(bytes), 'pat', handle), lengthNotice(name, bytes.length));
      }
      return yes;
    });
  }

  function openFile(file, handle) {
    return file.arrayBuffer().then(function (buffer) {
      return openBytes(file.name, new Uint8Array(buffer), handle);
    }).catch(function (e) {
      setNotice('action', 'Could not read ' + file.name + ': ' + e.message, true);
    });
  }

  function openWithPicker() {
    window.showOpenFilePicker({
      multiple: false,
      types: [{
        description: 'Pattern files and PNG pictures',
        accept: { 'application/octet-stream': ['.pat'], 'image/png': ['.png'] },
      }],
    }).then(function (handles) {
      var handle = handles[0];
      return handle.getFile().then(function (file) {
        return openFile(file, handle);
      });
    }).catch(function (e) {
      if (e && e.name === 'AbortError') {
        return;
      }
      // The picker is refused here: the plain file input does the job.
      els.fileInput.dataset.plain = '1';
      els.fileInput.click();
    });
  }

  function newFile() {
    confirmReplace('a new pattern file').then(function (yes) {
      if (yes) {
        replaceDocument(newDocument('untitled.pat', g.patternFile(new Uint8Array(0)), 'new', null), null,
          'A new pattern file: every pixel is colour 7, as in a file with no bytes.');
      }
    });
  }

  // ---- A refused PNG ----------------------------------------------------

  var refusedUrl = null;

  function showRefused(name, bytes, error) {
    hideRefused();
    els.refusedMessage.textContent = name + ': ' + error.message;
    var count = 0;
    if (error.refused) {
      for (var i = 0; i < error.refused.length; i++) {
        count += error.refused[i] ? 1 : 0;
      }
    }
    els.refusedHelp.textContent = count > 0
      ? count + ' pixel' + (count === 1 ? '' : 's') + ' of the picture cannot be read as one of the eight pattern colours; ' +
        'each is ringed in pink below, the rest of the picture dimmed. Correct them in your editor and open the picture again.'
      : 'The picture is shown as your browser reads it, where it can.';
    refusedUrl = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    els.refusedPicture.hidden = false;
    els.refusedImage.src = refusedUrl;
    if (count > 0) {
      D.drawRefusedMarks(els.refusedMarks, error.refused, 768);
      // Over the picture at whatever size the window gives it.
      els.refusedMarks.style.width = '100%';
      els.refusedMarks.style.height = '100%';
      els.refusedMarks.hidden = false;
    } else {
      els.refusedMarks.hidden = true;
    }
    els.refused.dataset.failure = error.failure || '';
    els.refused.hidden = false;
    setNotice('action', name + ' was not opened: ' + error.message, true);
    els.refused.scrollIntoView({ block: 'start' });
    els.refusedClose.focus();
  }

  function hideRefused() {
    els.refused.hidden = true;
    if (refusedUrl) {
      URL.revokeObjectURL(refusedUrl);
      refusedUrl = null;
    }
  }

  // ---- Saving and downloads --------------------------------------------

  function download(name, bytes, type) {
    var url = URL.createObjectURL(new Blob([bytes], { type: type || 'application/octet-stream' }));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () {
      URL.revokeObjectURL(url);
    }, 60000);
  }

  function markSaved(message) {
    doc.baseline = doc.bytes.slice();
    if (doc.kind === 'new' || doc.kind === 'png') {
      doc.kind = 'pat';
      doc.name = doc.base + '.pat';
    }
    persist();
    setNotice('action', message);
    refreshStatus();
  }

  function saveByDownload(reason) {
    var name = doc.base + '.pat';
    var bytes = doc.bytes.slice();
    var wasKind = doc.kind;
    var opened = doc.name;
    download(name, bytes);
    var text;
    if (wasKind === 'pat' && doc.restored && !reason) {
      text = 'The restored edits are not tied to the file on your disk, so the pattern file was downloaded as ' + name +
        '. ' + opened + ' on your disk stays unchanged until the download replaces it.';
    } else if (wasKind === 'pat') {
      text = (reason || 'This browser cannot write into the opened file') + ', so the pattern file was downloaded as ' +
        name + '. ' + opened + ' on your disk stays unchanged until the download replaces it.';
    } else if (wasKind === 'png') {
      text = 'The pattern file was downloaded as ' + name + '; the picture ' + opened + ' is unchanged.';
    } else {
      text = 'The pattern file was downloaded as ' + name + '.';
    }
    markSaved(text);
  }

  function save() {
    if (doc.handle && doc.kind === 'pat' && doc.handle.createWritable) {
      var bytes = doc.bytes.slice();
      var handle = doc.handle;
      handle.createWritable().then(function (w) {
        return w.write(bytes).then(function () {
          return w.close();
        });
      }).then(function () {
        doc.baseline = bytes;
        persist();
        setNotice('action', 'Saved into ' + doc.name + '.');
        refreshStatus();
      }).catch(function (e) {
        saveByDownload('Could not write into ' + doc.name + ' (' + (e && e.message ? e.message : e) + ')');
      });
      return;
    }
    saveByDownload(null);
  }

  // ---- The operands -----------------------------------------------------

  function operands() {
    return {
      sizeText: els.size.value,
      patnumText: els.patnum.value,
      offsetText: els.offset.value,
      size: g.parseDecimal(els.size.value),
      patnum: g.parseDecimal(els.patnum.value),
      offset: g.parseDecimal(els.offset.value),
      bmp: els.bmp.checked,
    };
  }

  function writeHash(o) {
    var h = '#size=' + encodeURIComponent(o.sizeText) + '&patnum=' + encodeURIComponent(o.patnumText) +
      '&offset=' + encodeURIComponent(o.offsetText) + '&bmp=' + (o.bmp ? '1' : '0');
    if (location.hash !== h) {
      try {
        history.replaceState(null, '', h);
      } catch (e) {
        location.hash = h;
      }
    }
  }

  function readHash() {
    var text = location.hash.replace(/^#/, '');
    if (text === '') {
      return false;
    }
    var params = new URLSearchParams(text);
    if (params.has('size')) {
      els.size.value = params.get('size');
    }
    if (params.has('patnum')) {
      els.patnum.value = params.get('patnum');
    }
    if (params.has('offset')) {
      els.offset.value = params.get('offset');
    }
    if (params.has('bmp')) {
      var b = params.get('bmp');
      els.bmp.checked = !(b === '0' || b === 'false' || b === 'no');
    }
    return true;
  }

  // A word of the command line as a POSIX shell reads it.
  function shellWord(word) {
    if (/^[A-Za-z0-9_.,+:@%/=-]+$/.test(word) && word.charAt(0) !== '-') {
      return word;
    }
    if (word.charAt(0) === '-' && /^[A-Za-z0-9_.,+:@%/=-]+$/.test(word)) {
      return './' + word;
    }
    return "'" + word.replace(/'/g, "'\\''") + "'";
  }

  function outputName(o, ext) {
    return doc.base + '-' + o.size + '-' + o.patnum + '-' + o.offset + '.' + ext;
  }

  function describeSize(size) {
    var l = g.layout(size);
    var text = 8 * l.tilesAcross + '×' + 8 * l.tilesDown + ' characters, ' + l.planes + (l.planes === 1 ? ' plane' : ' planes');
    if (size !== 0 && size !== 1 && size !== 2 && size !== 3) {
      text += ' (any size but 0, 1 and 2)';
    }
    return text;
  }

  function plural(n, one, many) {
    return n + ' ' + (n === 1 ? one : many);
  }

  function updateConversion(fromUser) {
    var o = operands();
    if (fromUser) {
      writeHash(o);
    }
    var l = g.layout(o.size);
    var tiles = l.tilesAcross * l.tilesDown;
    els.sizeMeaning.textContent = describeSize(o.size);
    var message = g.limitMessage(o.size, o.patnum, o.offset);
    var fit = g.largestPatnum(o.size, o.offset);
    var shape = 8 * l.tilesAcross + '×' + 8 * l.tilesDown;
    els.fitText.textContent = fit > 0
      ? 'What fits: at most ' + plural(fit, 'character', 'characters') + ' of ' + shape + ' from offset ' + o.offset + '.'
      : 'What fits: no character of ' + shape + ' from offset ' + o.offset + ' (patterns 0 to 261).';
    els.fitButton.hidden = !(fit > 0 && fit !== o.patnum);
    els.fitButton.textContent = 'Use ' + fit;
    els.fitButton.dataset.value = String(fit);

    var ext = o.bmp ? 'bmp' : 'chr';
    var words = ['glypharo', shellWord(doc.base + '.pat'), shellWord(outputName(o, ext)), String(o.size), String(o.patnum), String(o.offset)];
    if (o.bmp) {
      words.push('-b');
    }
    els.commandLine.textContent = words.join(' ');
    els.downloadChrName.textContent = outputName(o, 'chr');
    els.downloadBmpName.textContent = outputName(o, 'bmp');

    if (message) {
      els.limit.hidden = false;
      els.limitMessage.textContent = message;
      lastOutputs = null;
      els.resultSummary.textContent = 'glypharo refuses these operands and writes nothing.';
      els.preview.hidden = true;
      els.hexDetails.hidden = true;
      els.downloadChr.disabled = true;
      els.downloadBmp.disabled = true;
      drawBankNow(null);
      return;
    }
    els.limit.hidden = true;
    els.limitMessage.textContent = '';
    var planar = g.convert(doc.bytes, { size: o.size, patnum: o.patnum, offset: o.offset, bmp: false });
    var bmp = g.convert(doc.bytes, { size: o.size, patnum: o.patnum, offset: o.offset, bmp: true });
    lastOutputs = { planar: planar, bmp: bmp, o: o };
    els.downloadChr.disabled = false;
    els.downloadBmp.disabled = false;
    var out = o.bmp ? bmp : planar;
    els.hexDetails.hidden = false;
    els.hexSummary.textContent = outputName(o, ext) + ': ' + plural(out.length, 'byte', 'bytes');
    els.hexDump.textContent = out.length ? D.hexDump(out, out.length) : '(no bytes)';
    if (o.patnum <= 0) {
      els.resultSummary.textContent = o.bmp
        ? 'No characters: the BMP is its 118 header bytes alone, a picture with no rows.'
        : 'No characters: glypharo writes an empty file (0 bytes).';
      els.preview.hidden = true;
      drawBankNow(null);
      return;
    }
    var rows = 8 * l.tilesDown * o.patnum;
    var cell = Math.max(2, Math.min(8, 2 * Math.floor(2048 / rows / 2)));
    var picture;
    if (o.bmp) {
      picture = D.decodeBmp(bmp);
      if (picture) {
        D.drawPicture(els.preview, picture, picture.palette, cell / 2);
      }
    } else {
      picture = D.decodePlanar(planar, l);
      D.drawPicture(els.preview, picture, g.penColours, cell);
    }
    els.preview.hidden = !picture;
    els.preview.setAttribute('aria-label', 'The ' + (o.bmp ? 'BMP picture' : 'planar bytes') + ' read back: ' +
      plural(o.patnum, 'character', 'characters') + ' of ' + shape + ' from pattern ' + o.offset + ', one below the other' +
      (l.planes === 1 ? ', in the two levels one plane keeps' : ''));
    var form = !o.bmp ? ', ' + plural(l.planes, 'plane', 'planes')
      : picture ? ' as a ' + picture.width + '×' + picture.height + ' BMP picture' : ' as a BMP picture';
    els.resultSummary.textContent = plural(out.length, 'byte', 'bytes') + ': ' + plural(o.patnum, 'character', 'characters') +
      ' of ' + shape + form + '.';
    drawBankNow([o.offset, o.offset + o.patnum * tiles]);
  }

  // ---- Drawing ----------------------------------------------------------

  var lastRun = [0, 0];

  function penView() {
    return els.penView.checked;
  }

  function shownValues() {
    return g.cells(doc.bytes, penView());
  }

  function shownColours() {
    if (!penView()) {
      return g.patternColours;
    }
    var c = g.penColours.slice();
    while (c.length < 8) {
      c.push(g.blankColour);
    }
    return c;
  }

  function editorGeometry() {
    var across = 1;
    var down = 1;
    if (els.scopeCharacter.checked) {
      var l = g.layout(g.parseDecimal(els.size.value));
      across = l.tilesAcross;
      down = l.tilesDown;
    }
    var tiles = [];
    for (var t = 0; t < across * down; t++) {
      var p = selected + t;
      tiles.push(p < g.BANK_PATTERNS ? p : -1);
    }
    return { across: across, down: down, tiles: tiles, cell: D.editorCell(across, down) };
  }

  function editable(p) {
    return p >= 0 && p < g.FILE_PATTERNS;
  }

  function drawBankNow(run) {
    if (run) {
      lastRun = run;
    } else if (run === null) {
      lastRun = [0, 0];
    }
    var geo = editorGeometry();
    D.drawBank(els.bank, shownValues(), shownColours(), g.BANK_PATTERNS, lastRun,
      geo.tiles.filter(function (p) { return p >= 0; }), document.activeElement === els.bank);
  }

  function drawEditorNow() {
    var geo = editorGeometry();
    cursor.x = Math.min(cursor.x, 8 * geo.across - 1);
    cursor.y = Math.min(cursor.y, 8 * geo.down - 1);
    D.drawEditor(els.editor, shownValues(), shownColours(), geo, cursor, document.activeElement === els.editor, editable);
    var valid = geo.tiles.filter(function (p) { return p >= 0; });
    var title = geo.tiles.length === 1
      ? 'pattern ' + selected
      : 'the character at pattern ' + selected + ' (patterns ' + valid[0] + ' to ' + valid[valid.length - 1] + ')';
    els.editorTitle.textContent = title;
    var locked = valid.some(function (p) { return !editable(p); });
    els.builtinNote.hidden = !locked;
    var p = tileAt(geo, cursor.x, cursor.y);
    var where = p < 0 ? 'outside the bank' : 'pattern ' + p + ', pixel (' + (cursor.x % 8) + ', ' + (cursor.y % 8) + ')';
    var c = p >= 0 ? g.cells(doc.bytes, false)[p * 64 + (cursor.y % 8) * 8 + (cursor.x % 8)] : -1;
    els.editorCursor.textContent = 'Cursor: ' + where + (c >= 0 ? ', colour ' + c + ' ' + COLOUR_NAMES[c] : '') +
      (p >= 0 && !editable(p) ? ' (built in, cannot be edited)' : '');
    els.editor.setAttribute('aria-label', 'Pixel editor, ' + title);
  }

  function refreshStatus() {
    var dirty = isDirty();
    els.fileName.textContent = doc.name;
    els.fileState.textContent = dirty ? 'unsaved changes' : doc.kind === 'new' ? 'new, not saved' : 'no unsaved changes';
    els.fileState.className = 'state ' + (dirty ? 'unsaved' : 'saved');
    document.title = (dirty ? '• ' : '') + doc.name + ' · glypharo';
    document.body.dataset.dirty = dirty ? '1' : '0';
    els.saveButton.classList.toggle('primary', dirty);
    els.undo.disabled = undoStack.length === 0;
    els.redo.disabled = redoStack.length === 0;
    els.downloadPatName.textContent = doc.base + '.pat';
    els.downloadPngName.textContent = doc.base + '.png';
  }

  function refreshSelection() {
    var where = selected < g.FILE_PATTERNS ? 'from the file' : 'built in, cannot be edited';
    els.bankSelection.textContent = 'Chosen: pattern ' + selected + ' (' + where + ').';
    els.bank.setAttribute('aria-label', 'Pattern bank, pattern ' + selected + ' chosen');
  }

  function refreshAll() {
    refreshStatus();
    refreshSelection();
    drawEditorNow();
    updateConversion(false);
  }

  // After an edit: what the pixels show and what the conversion gives.
  function refreshAfterEdit() {
    refreshStatus();
    drawEditorNow();
    updateConversion(false);
  }

  // ---- Choosing and editing --------------------------------------------

  function choose(p) {
    if (p < 0 || p >= g.BANK_PATTERNS) {
      return;
    }
    selected = p;
    if (els.clickSetsOffset.checked) {
      els.offset.value = String(p);
      updateConversion(true);
    } else {
      drawBankNow();
    }
    refreshSelection();
    drawEditorNow();
  }

  function tileAt(geo, ex, ey) {
    if (ex < 0 || ey < 0 || ex >= 8 * geo.across || ey >= 8 * geo.down) {
      return -1;
    }
    return geo.tiles[Math.floor(ey / 8) * geo.across + Math.floor(ex / 8)];
  }

  function setColour(c) {
    colour = c;
    var radio = $('colour-' + c);
    if (radio) {
      radio.checked = true;
    }
  }

  // Takes the colour of the pixel under the cursor as the colour to paint with.
  function pickColour() {
    var geo = editorGeometry();
    var p = tileAt(geo, cursor.x, cursor.y);
    if (p >= 0) {
      setColour(g.cells(doc.bytes, false)[p * 64 + (cursor.y % 8) * 8 + (cursor.x % 8)]);
      drawEditorNow();
    }
  }

  var lockedToldAt = 0;

  // Paints editor pixel (ex, ey); returns whether a pixel changed.
  function paintAt(ex, ey) {
    var geo = editorGeometry();
    var p = tileAt(geo, ex, ey);
    if (p < 0) {
      return false;
    }
    if (!editable(p)) {
      var now = Date.now();
      if (now - lockedToldAt > 1500) {
        lockedToldAt = now;
        setNotice('action', 'Pattern ' + p + ' is built into glypharo and cannot be edited.', true);
      }
      return false;
    }
    if (kept) {
      setNotice('action', 'Restore or discard the kept edits to ' + kept.name + ' first.', true);
      els.restoreOffer.querySelector('button').focus();
      return false;
    }
    var x = ex % 8;
    var y = ey % 8;
    var before = colourAt(doc.bytes, p, x, y);
    if (before === colour) {
      return false;
    }
    g.setPixel(doc.bytes, p, x, y, colour);
    if (stroke) {
      stroke.push({ p: p, x: x, y: y, before: before, after: colour });
    } else {
      undoStack.push([{ p: p, x: x, y: y, before: before, after: colour }]);
      redoStack = [];
    }
    persist();
    return true;
  }

  function endStroke() {
    if (stroke && stroke.length) {
      undoStack.push(stroke);
      redoStack = [];
    }
    stroke = null;
    refreshStatus();
  }

  function applyStep(step, field) {
    var list = field === 'before' ? step.slice().reverse() : step;
    list.forEach(function (c) {
      g.setPixel(doc.bytes, c.p, c.x, c.y, c[field]);
    });
  }

  function undo() {
    if (stroke) {
      endStroke();
    }
    var step = undoStack.pop();
    if (!step) {
      return;
    }
    applyStep(step, 'before');
    redoStack.push(step);
    persist();
    refreshAfterEdit();
    drawBankNow();
  }

  function redo() {
    var step = redoStack.pop();
    if (!step) {
      return;
    }
    applyStep(step, 'after');
    undoStack.push(step);
    persist();
    refreshAfterEdit();
    drawBankNow();
  }

  // ---- Events -----------------------------------------------------------

  function editorPixel(e) {
    var geo = editorGeometry();
    var r = els.editor.getBoundingClientRect();
    // The canvas may be drawn smaller than its size on a narrow screen.
    var k = (8 * geo.across * geo.cell + 1) / r.width;
    return { x: Math.floor((e.clientX - r.left) * k / geo.cell), y: Math.floor((e.clientY - r.top) * k / geo.cell) };
  }

  // The pixels on the line from a to b, so that a quick stroke leaves no gaps.
  function line(a, b) {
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
        break;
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
    return points;
  }

  function bindEditor() {
    var last = null;
    els.editor.addEventListener('contextmenu', function (e) {
      e.preventDefault();
    });
    els.editor.addEventListener('pointerdown', function (e) {
      if (e.button === 2 || (e.button === 0 && e.altKey)) {
        // Picks the colour of the pixel, as pixel editors do.
        e.preventDefault();
        var at = editorPixel(e);
        cursor = { x: Math.max(0, at.x), y: Math.max(0, at.y) };
        pickColour();
        return;
      }
      if (e.button !== 0) {
        return;
      }
      e.preventDefault();
      els.editor.focus({ preventScroll: true });
      els.editor.setPointerCapture(e.pointerId);
      stroke = [];
      last = editorPixel(e);
      cursor = { x: Math.max(0, last.x), y: Math.max(0, last.y) };
      paintAt(last.x, last.y);
      refreshAfterEdit();
      drawBankNow();
    });
    els.editor.addEventListener('pointermove', function (e) {
      if (!stroke || !last) {
        return;
      }
      var here = editorPixel(e);
      if (here.x === last.x && here.y === last.y) {
        return;
      }
      var changed = false;
      line(last, here).forEach(function (pt) {
        changed = paintAt(pt.x, pt.y) || changed;
      });
      last = here;
      if (changed) {
        refreshAfterEdit();
        drawBankNow();
      }
    });
    function finish() {
      if (stroke) {
        endStroke();
        last = null;
        drawEditorNow();
      }
    }
    els.editor.addEventListener('pointerup', finish);
    els.editor.addEventListener('pointercancel', finish);
    els.editor.addEventListener('lostpointercapture', finish);
    els.editor.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.metaKey || e.altKey) {
        return;
      }
      var geo = editorGeometry();
      var moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
      if (moves[e.key]) {
        cursor.x = Math.max(0, Math.min(8 * geo.across - 1, cursor.x + moves[e.key][0]));
        cursor.y = Math.max(0, Math.min(8 * geo.down - 1, cursor.y + moves[e.key][1]));
        e.preventDefault();
        drawEditorNow();
      } else if (e.key === ' ' || e.key === 'Enter') {
        e.preventDefault();
        if (paintAt(cursor.x, cursor.y)) {
          refreshAfterEdit();
          drawBankNow();
        }
      } else if (/^[0-7]$/.test(e.key)) {
        e.preventDefault();
        setColour(Number(e.key));
      } else if (e.key === 'p' || e.key === 'P') {
        e.preventDefault();
        pickColour();
      }
    });
    els.editor.addEventListener('focus', drawEditorNow);
    els.editor.addEventListener('blur', drawEditorNow);
  }

  function bindBank() {
    els.bank.addEventListener('pointerdown', function (e) {
      var r = els.bank.getBoundingClientRect();
      var k = D.BANK_WIDTH / r.width;
      var p = D.bankHit((e.clientX - r.left) * k, (e.clientY - r.top) * k, g.BANK_PATTERNS);
      if (p >= 0) {
        e.preventDefault();
        els.bank.focus({ preventScroll: true });
        choose(p);
      }
    });
    els.bank.addEventListener('pointermove', function (e) {
      var r = els.bank.getBoundingClientRect();
      var k = D.BANK_WIDTH / r.width;
      var p = D.bankHit((e.clientX - r.left) * k, (e.clientY - r.top) * k, g.BANK_PATTERNS);
      els.bankHover.textContent = p >= 0 ? 'Pointer over pattern ' + p + (p >= g.FILE_PATTERNS ? ' (built in).' : '.') : '';
    });
    els.bank.addEventListener('pointerleave', function () {
      els.bankHover.textContent = '';
    });
    els.bank.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.metaKey || e.altKey) {
        return;
      }
      var steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -16, ArrowDown: 16, PageUp: -64, PageDown: 64 };
      var next = null;
      if (steps[e.key] !== undefined) {
        next = Math.max(0, Math.min(g.BANK_PATTERNS - 1, selected + steps[e.key]));
      } else if (e.key === 'Home') {
        next = 0;
      } else if (e.key === 'End') {
        next = g.BANK_PATTERNS - 1;
      } else if (e.key === 'Enter') {
        e.preventDefault();
        els.editor.focus();
        return;
      }
      if (next !== null) {
        e.preventDefault();
        choose(next);
      }
    });
    els.bank.addEventListener('focus', function () {
      drawBankNow();
    });
    els.bank.addEventListener('blur', function () {
      drawBankNow();
    });
  }

  function bindFiles() {
    els.fileInput.addEventListener('click', function (e) {
      if (window.showOpenFilePicker && els.fileInput.dataset.plain !== '1') {
        e.preventDefault();
        openWithPicker();
      }
    });
    els.fileInput.addEventListener('change', function () {
      var file = els.fileInput.files && els.fileInput.files[0];
      if (file) {
        openFile(file, null).then(function () {
          els.fileInput.value = '';
        });
      }
    });
    // Drag and drop anywhere on the page.
    var depth = 0;
    function hasFiles(e) {
      return e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types || [], 'Files') >= 0;
    }
    document.addEventListener('dragenter', function (e) {
      if (hasFiles(e)) {
        depth++;
        els.dropZone.hidden = false;
      }
    });
    document.addEventListener('dragleave', function (e) {
      if (hasFiles(e)) {
        depth = Math.max(0, depth - 1);
        if (depth === 0) {
          els.dropZone.hidden = true;
        }
      }
    });
    document.addEventListener('dragover', function (e) {
      if (hasFiles(e)) {
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }
    });
    document.addEventListener('drop', function (e) {
      if (!hasFiles(e)) {
        return;
      }
      e.preventDefault();
      depth = 0;
      els.dropZone.hidden = true;
      var item = e.dataTransfer.items && e.dataTransfer.items[0];
      var file = e.dataTransfer.files[0];
      if (!file) {
        return;
      }
      // Where the browser gives the dropped file's handle, Save can write into it.
      var handlePromise = item && item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(function () {
        return null;
      }) : Promise.resolve(null);
      handlePromise.then(function (handle) {
        openFile(file, handle && handle.kind === 'file' ? handle : null);
      });
    });
    els.newButton.addEventListener('click', newFile);
    els.saveButton.addEventListener('click', save);
    els.restoreButton.addEventListener('click', restoreKept);
    els.discardButton.addEventListener('click', discardKept);
    els.refusedClose.addEventListener('click', hideRefused);
    els.refusedImage.addEventListener('error', function () {
      if (!els.refused.hidden) {
        els.refusedPicture.hidden = true;
        els.refusedHelp.textContent = 'Your browser cannot show this picture either.';
      }
    });
    els.refusedShowMarks.addEventListener('change', function () {
      els.refusedMarks.classList.toggle('hidden-marks', !els.refusedShowMarks.checked);
    });
  }

  function bindDownloads() {
    els.downloadPat.addEventListener('click', function () {
      download(doc.base + '.pat', doc.bytes.slice());
    });
    els.downloadPng.addEventListener('click', function () {
      download(doc.base + '.png', g.exportPng(doc.bytes), 'image/png');
    });
    els.downloadChr.addEventListener('click', function () {
      if (lastOutputs) {
        download(outputName(lastOutputs.o, 'chr'), lastOutputs.planar);
      }
    });
    els.downloadBmp.addEventListener('click', function () {
      if (lastOutputs) {
        download(outputName(lastOutputs.o, 'bmp'), lastOutputs.bmp, 'image/bmp');
      }
    });
    els.copyCommand.addEventListener('click', function () {
      var text = els.commandLine.textContent;
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(text).then(function () {
          setNotice('action', 'Copied the command line.');
        }, function () {
          setNotice('action', 'This browser did not let the page copy; select the command line to copy it.', true);
        });
      }
    });
  }

  function bindOperands() {
    [els.size, els.patnum, els.offset].forEach(function (input) {
      input.addEventListener('input', function () {
        updateConversion(true);
        if (input === els.size && els.scopeCharacter.checked) {
          drawEditorNow();
          drawBankNow();
        }
      });
    });
    els.bmp.addEventListener('change', function () {
      updateConversion(true);
    });
    els.fitButton.addEventListener('click', function () {
      els.patnum.value = els.fitButton.dataset.value;
      updateConversion(true);
      els.patnum.focus();
    });
    window.addEventListener('hashchange', function () {
      if (readHash()) {
        updateConversion(false);
        drawEditorNow();
      }
    });
    els.penView.addEventListener('change', function () {
      drawEditorNow();
      drawBankNow();
    });
    [els.scopePattern, els.scopeCharacter].forEach(function (r) {
      r.addEventListener('change', function () {
        cursor = { x: 0, y: 0 };
        drawEditorNow();
        drawBankNow();
      });
    });
    els.undo.addEventListener('click', undo);
    els.redo.addEventListener('click', redo);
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
        save();
        return;
      }
      if (key === 'o' && !e.shiftKey) {
        e.preventDefault();
        els.fileInput.click();
        return;
      }
      if (key === 'z' && !e.shiftKey) {
        e.preventDefault();
        undo();
      } else if (key === 'y' || (key === 'z' && e.shiftKey)) {
        e.preventDefault();
        redo();
      }
    });
  }

  function buildPalette() {
    for (var c = 0; c < 8; c++) {
      var wrap = document.createElement('div');
      wrap.className = 'swatch';
      var input = document.createElement('input');
      input.type = 'radio';
      input.name = 'colour';
      input.id = 'colour-' + c;
      input.value = String(c);
      if (c === colour) {
        input.checked = true;
      }
      input.addEventListener('change', function (e) {
        colour = Number(e.target.value);
      });
      var label = document.createElement('label');
      label.htmlFor = input.id;
      var chip = document.createElement('span');
      chip.className = 'chip';
      chip.style.background = g.patternColours[c];
      label.appendChild(chip);
      label.appendChild(document.createTextNode(c + ' ' + COLOUR_NAMES[c]));
      wrap.appendChild(input);
      wrap.appendChild(label);
      els.palette.appendChild(wrap);
    }
  }

  function collectElements() {
    var ids = {
      fileInput: 'file-input', newButton: 'new-button', saveButton: 'save-button', fileName: 'file-name',
      fileState: 'file-state', restoreOffer: 'restore-offer', restoreText: 'restore-text', restoreButton: 'restore-button',
      discardButton: 'discard-button', notices: 'notices', penView: 'pen-view', bank: 'bank', bankSelection: 'bank-selection', bankHover: 'bank-hover',
      clickSetsOffset: 'click-sets-offset', editorTitle: 'editor-title', scopePattern: 'scope-pattern',
      scopeCharacter: 'scope-character', editor: 'editor', editorCursor: 'editor-cursor', builtinNote: 'builtin-note',
      palette: 'palette', undo: 'undo-button', redo: 'redo-button', size: 'size-input', patnum: 'patnum-input',
      offset: 'offset-input', bmp: 'bmp-input', sizeMeaning: 'size-meaning', limit: 'limit', limitMessage: 'limit-message',
      fitText: 'fit-text', fitButton: 'fit-button', commandLine: 'command-line', copyCommand: 'copy-command',
      resultSummary: 'result-summary', preview: 'preview', hexDetails: 'hex-details', hexSummary: 'hex-summary',
      hexDump: 'hex-dump', downloadPat: 'download-pat', downloadPng: 'download-png', downloadChr: 'download-chr',
      downloadBmp: 'download-bmp', downloadPatName: 'download-pat-name', downloadPngName: 'download-png-name',
      downloadChrName: 'download-chr-name', downloadBmpName: 'download-bmp-name', refused: 'refused',
      refusedMessage: 'refused-message', refusedHelp: 'refused-help', refusedImage: 'refused-image',
      refusedMarks: 'refused-marks', refusedPicture: 'refused-picture', refusedShowMarks: 'refused-show-marks', refusedClose: 'refused-close',
      replaceDialog: 'replace-dialog', replaceText: 'replace-text', replaceConfirm: 'replace-confirm',
      replaceCancel: 'replace-cancel', dropZone: 'drop-zone', byIndex: 'by-index',
    };
    Object.keys(ids).forEach(function (k) {
      els[k] = $(ids[k]);
    });
  }

  function start(api) {
    g = api;
    doc = newDocument('untitled.pat', g.patternFile(new Uint8Array(0)), 'new', null);
    buildPalette();
    bindFiles();
    bindDownloads();
    bindOperands();
    bindBank();
    bindEditor();
    readHash();
    var first = g.parseDecimal(els.offset.value);
    if (first >= 0 && first < g.BANK_PATTERNS) {
      selected = first;
    }
    offerKept();
    refreshAll();
    document.body.dataset.ready = '1';
    // The bank, the editor and the result are drawn: what the page's
    // start-up is measured to (bench/web_bench.py).
    performance.mark('glypharo-first-picture');
  }

  document.addEventListener('DOMContentLoaded', function () {
    collectElements();
    if (typeof GlypharoModule !== 'function' || typeof glypharoApi !== 'function') {
      setNotice('action', 'The converter is missing from this page (glypharo-module.js, glypharo-api.js).', true);
      return;
    }
    GlypharoModule().then(function (module) {
      start(glypharoApi(module));
    }).catch(function (e) {
      setNotice('action', 'The converter could not start: ' + (e && e.message ? e.message : e), true);
    });
  });
})();
