// Files: opening a pattern file or a PNG (the Open button, the file
// picker, a drop), New, a PNG that the import refuses, Save, and the
// downloads.
'use strict';

(function (P) {
  var els = P.els;
  var D = GlypharoDraw;
  var F = {};
  P.files = F;

  // ---- Opening files ----------------------------------------------------

  function lengthNotice(name, length) {
    var whole = P.g.PATTERN_FILE_BYTES;
    if (length === whole) {
      return null;
    }
    if (length < whole) {
      return name + ' is ' + length + ' byte' + (length === 1 ? '' : 's') + ', shorter than a pattern file\'s ' + whole + ': ' +
        'the missing ' + (whole - length) + ' bytes count as 0xFF (colour 7), as glypharo reads it. ' +
        'Saving writes all ' + whole + ' bytes.';
    }
    return name + ' is ' + length + ' bytes: only its first ' + whole + ' bytes are patterns, and glypharo reads nothing ' +
      'after them. Saving keeps only those ' + whole + ' bytes.';
  }

  function openBytes(name, bytes, handle) {
    var W = P.work;
    if (P.g.isPng(bytes)) {
      var patterns;
      try {
        patterns = P.g.importPng(bytes, els.byIndex.checked);
      } catch (e) {
        if (e instanceof P.g.GlypharoError) {
          F.showRefused(name, bytes, e);
          return Promise.resolve(false);
        }
        throw e;
      }
      return W.confirmReplace(name).then(function (yes) {
        if (yes) {
          W.replace(W.create(name, patterns, 'png', null), 'Opened the picture ' + name +
            ' as a pattern file. Save writes the pattern file ' + W.baseName(name) + '.pat; the PNG stays as it is.');
        }
        return yes;
      });
    }
    return W.confirmReplace(name).then(function (yes) {
      if (yes) {
        W.replace(W.create(name, P.g.patternFile(bytes), 'pat', handle), lengthNotice(name, bytes.length));
      }
      return yes;
    });
  }

  F.openFile = function (file, handle) {
    return file.arrayBuffer().then(function (buffer) {
      return openBytes(file.name, new Uint8Array(buffer), handle);
    }).catch(function (e) {
      P.setNotice('action', 'Could not read ' + file.name + ': ' + e.message, true);
    });
  };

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
        return F.openFile(file, handle);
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

  F.newFile = function () {
    var W = P.work;
    W.confirmReplace('a new pattern file').then(function (yes) {
      if (yes) {
        W.replace(W.create('untitled.pat', P.g.patternFile(new Uint8Array(0)), 'new', null), null,
          'A new pattern file: every pixel is colour 7, as in a file with no bytes.');
      }
    });
  };

  // ---- A refused PNG ----------------------------------------------------

  var refusedUrl = null;

  F.showRefused = function (name, bytes, error) {
    F.hideRefused();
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
    P.setNotice('action', name + ' was not opened: ' + error.message, true);
    els.refused.scrollIntoView({ block: 'start' });
    els.refusedClose.focus();
  };

  F.hideRefused = function () {
    els.refused.hidden = true;
    if (refusedUrl) {
      URL.revokeObjectURL(refusedUrl);
      refusedUrl = null;
    }
  };

  // ---- Saving and downloads --------------------------------------------

  F.download = function (name, bytes, type) {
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
  };

  function markSaved(message) {
    var doc = P.doc;
    doc.baseline = doc.bytes.slice();
    if (doc.kind === 'new' || doc.kind === 'png') {
      doc.kind = 'pat';
      doc.name = doc.base + '.pat';
    }
    P.work.persist();
    P.setNotice('action', message);
    P.work.refreshStatus();
  }

  function saveByDownload(reason) {
    var doc = P.doc;
    var name = doc.base + '.pat';
    var bytes = doc.bytes.slice();
    var wasKind = doc.kind;
    var opened = doc.name;
    F.download(name, bytes);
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

  F.save = function () {
    var doc = P.doc;
    if (doc.handle && doc.kind === 'pat' && doc.handle.createWritable) {
      var bytes = doc.bytes.slice();
      var handle = doc.handle;
      handle.createWritable().then(function (w) {
        return w.write(bytes).then(function () {
          return w.close();
        });
      }).then(function () {
        doc.baseline = bytes;
        P.work.persist();
        P.setNotice('action', 'Saved into ' + doc.name + '.');
        P.work.refreshStatus();
      }).catch(function (e) {
        saveByDownload('Could not write into ' + doc.name + ' (' + (e && e.message ? e.message : e) + ')');
      });
      return;
    }
    saveByDownload(null);
  };

  // ---- Events -----------------------------------------------------------

  F.bind = function () {
    els.fileInput.addEventListener('click', function (e) {
      if (window.showOpenFilePicker && els.fileInput.dataset.plain !== '1') {
        e.preventDefault();
        openWithPicker();
      }
    });
    els.fileInput.addEventListener('change', function () {
      var file = els.fileInput.files && els.fileInput.files[0];
      if (file) {
        F.openFile(file, null).then(function () {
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
        F.openFile(file, handle && handle.kind === 'file' ? handle : null);
      });
    });
    els.newButton.addEventListener('click', F.newFile);
    els.saveButton.addEventListener('click', F.save);
    els.restoreButton.addEventListener('click', P.work.restoreKept);
    els.discardButton.addEventListener('click', P.work.discardKept);
    els.refusedClose.addEventListener('click', F.hideRefused);
    els.refusedImage.addEventListener('error', function () {
      if (!els.refused.hidden) {
        els.refusedPicture.hidden = true;
        els.refusedHelp.textContent = 'Your browser cannot show this picture either.';
      }
    });
    els.refusedShowMarks.addEventListener('change', function () {
      els.refusedMarks.classList.toggle('hidden-marks', !els.refusedShowMarks.checked);
    });

    els.downloadPat.addEventListener('click', function () {
      F.download(P.doc.base + '.pat', P.doc.bytes.slice());
    });
    els.downloadPng.addEventListener('click', function () {
      F.download(P.doc.base + '.png', P.g.exportPng(P.doc.bytes), 'image/png');
    });
    els.downloadChr.addEventListener('click', function () {
      var last = P.conversion.lastOutputs;
      if (last) {
        F.download(P.conversion.outputName(last.o, 'chr'), last.planar);
      }
    });
    els.downloadBmp.addEventListener('click', function () {
      var last = P.conversion.lastOutputs;
      if (last) {
        F.download(P.conversion.outputName(last.o, 'bmp'), last.bmp, 'image/bmp');
      }
    });
  };
})(GlypharoPage);
