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

  var lastPng = null; // the PNG opened or refused last, read again by another rule

  // Opens bytes read from the start of a file of size bytes in all.
  function openBytes(name, bytes, size, handle) {
    var W = P.work;
    if (P.g.isPng(bytes)) {
      // How a PNG is read is chosen where one is opened; choosing again reads it again.
      lastPng = { name: name, bytes: bytes, size: size };
      els.pngRule.hidden = false;
      var patterns;
      try {
        patterns = P.g.importPng(bytes, els.byIndex.checked);
      } catch (e) {
        if (e instanceof P.g.GlypharoError) {
          // Not a picture at all, or too large for one: it may be patterns
          // whose first bytes happen to be the signature.
          var asPatterns = e.failure === 'notDecoded' || e.failure === 'tooLarge' ? function () {
            openPatterns(name, bytes.subarray(0, P.g.PATTERN_FILE_BYTES), size, handle,
              name + ' starts with the eight bytes of a PNG signature, but is not a PNG picture this page can read (' +
              e.message + '). It is opened as a pattern file: its first ' + P.g.PATTERN_FILE_BYTES + ' bytes are the patterns.');
          } : null;
          F.showRefused(name, bytes, e, asPatterns);
          return Promise.resolve(false);
        }
        throw e;
      }
      return W.confirmReplace(name).then(function (yes) {
        if (yes) {
          W.replace(W.create(name, patterns, 'png', null), 'Opened the picture ' + name +
            ' as a pattern file. Save writes the pattern file ' + W.downloadBase(name) + '.pat; the PNG stays as it is.');
        }
        return yes;
      });
    }
    return openPatterns(name, bytes, size, handle, lengthNotice(name, size));
  }

  function openPatterns(name, bytes, size, handle, notice) {
    var W = P.work;
    return W.confirmReplace(name).then(function (yes) {
      if (yes) {
        lastPng = null;
        els.pngRule.hidden = true;
        W.replace(W.create(name, P.g.patternFile(bytes), 'pat', handle), notice);
      }
      return yes;
    });
  }

  // Reads only what a run reads of a file, whatever its size: a pattern
  // file's first 6144 bytes, and of a PNG one byte more than the import
  // takes, so that a larger one is told too large.
  F.openFile = function (file, handle) {
    var g = P.g;
    return file.slice(0, g.PATTERN_FILE_BYTES).arrayBuffer().then(function (buffer) {
      var head = new Uint8Array(buffer);
      if (!g.isPng(head) || file.size <= head.length) {
        return openBytes(file.name, head, file.size, handle);
      }
      return file.slice(0, g.PICTURE_FILE_BYTES + 1).arrayBuffer().then(function (picture) {
        return openBytes(file.name, new Uint8Array(picture), file.size, handle);
      });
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
    var ask = W.isDirty() ? W.confirmReplace('a new pattern file')
      : W.confirmOverOffer('New starts an empty pattern file.', 'Start a new file');
    ask.then(function (yes) {
      if (yes) {
        W.replace(W.create('untitled.pat', P.g.patternFile(new Uint8Array(0)), 'new', null), null,
          'A new pattern file: every pixel is colour 7, as in a file with no bytes.');
      }
    });
  };

  // ---- A refused PNG ----------------------------------------------------

  var refusedUrl = null;

  var openRefusedAsPatterns = null;

  // Shows why a PNG is refused; asPatterns, where given, opens the file as
  // patterns instead.
  F.showRefused = function (name, bytes, error, asPatterns) {
    F.hideRefused();
    openRefusedAsPatterns = asPatterns || null;
    els.refusedAsPatterns.hidden = !asPatterns;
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
      D.drawRefusedMarks(els.refusedMarks, error.refused, 6 * P.g.PICTURE_SIDE, P.g.PICTURE_SIDE);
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

  // Offers bytes as a download named name, which the page made safe.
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

  // A download is a copy offered: the page cannot tell whether the browser
  // saved it, or where. So the work stays kept, and shown as not written
  // into the opened file, until it is written through a handle or the user
  // says to stop keeping it.
  function offerCopy(reason) {
    var doc = P.doc;
    var name = doc.base + '.pat';
    F.download(name, doc.bytes.slice());
    doc.copy = name;
    doc.released = false;
    var copy = 'A copy was offered as a download, ' + name;
    var keptUntil = ' The edits stay kept in this browser until ' +
      (doc.kind === 'pat' ? 'they are written into ' + doc.name + ' or you stop keeping them.' : 'you stop keeping them.');
    var text;
    if (doc.kind === 'pat') {
      var why = reason ? reason + '. '
        : doc.restored ? 'The restored edits are not tied to the file on your disk. '
          : 'The browser gave this page ' + doc.name + ' to read, not to write' +
            (location.protocol === 'file:' ? ', as it does a page opened from a file (file://). ' : '. ');
      text = why + copy + ': ' + doc.name + ' on your disk is unchanged.' + keptUntil;
    } else if (doc.kind === 'png') {
      text = copy + ': the picture ' + doc.name + ' is unchanged.' + keptUntil;
    } else {
      text = copy + '.' + keptUntil;
    }
    P.work.persist();
    P.setNotice('action', text);
    P.work.refreshStatus();
  }

  // What the user says once the copy offered replaced the file: the edits
  // need not be kept any longer.
  F.stopKeeping = function () {
    var doc = P.doc;
    doc.baseline = doc.bytes.slice();
    doc.released = true;
    P.work.persist();
    P.setNotice('action', 'The edits to ' + doc.name + ' are no longer kept in this browser; the copy offered as ' +
      doc.copy + ' holds them.');
    P.work.refreshStatus();
  };

  function writeOrOffer() {
    var doc = P.doc;
    if (doc.handle && doc.kind === 'pat' && doc.handle.createWritable) {
      var bytes = doc.bytes.slice();
      var handle = doc.handle;
      handle.createWritable().then(function (w) {
        return w.write(bytes).then(function () {
          return w.close();
        });
      }).then(function () {
        // Written through the handle the user granted: now it is saved.
        doc.baseline = bytes;
        doc.copy = null;
        P.work.persist();
        P.setNotice('action', 'Saved into ' + doc.name + '.');
        P.work.refreshStatus();
      }).catch(function (e) {
        offerCopy('Could not write into ' + doc.name + ' (' + (e && e.message ? e.message : e) + ')');
      });
      return;
    }
    offerCopy(null);
  }

  F.save = function () {
    P.work.confirmOverOffer('Save writes ' + P.doc.name + ' as it is open now, without them.',
      'Save ' + P.doc.name).then(function (yes) {
      if (yes) {
        writeOrOffer();
      }
    });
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
    els.forgetButton.addEventListener('click', F.stopKeeping);
    els.refusedClose.addEventListener('click', F.hideRefused);
    els.byIndex.addEventListener('change', function () {
      if (lastPng) {
        openBytes(lastPng.name, lastPng.bytes, lastPng.size, null);
      }
    });
    els.refusedAsPatterns.addEventListener('click', function () {
      if (openRefusedAsPatterns) {
        openRefusedAsPatterns();
      }
    });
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
      P.conversion.catchUp();
      var last = P.conversion.lastOutputs;
      if (last) {
        F.download(P.conversion.outputName(last.o, 'chr'), last.planar);
      }
    });
    els.downloadBmp.addEventListener('click', function () {
      P.conversion.catchUp();
      var last = P.conversion.lastOutputs;
      if (last) {
        F.download(P.conversion.outputName(last.o, 'bmp'), last.bmp, 'image/bmp');
      }
    });
  };
})(GlypharoPage);
