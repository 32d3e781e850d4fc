// The conversion: the operands as the command line reads them, the
// address's fragment that holds them, the limits and what fits, the
// equivalent command line, and the result read back from its own bytes.
'use strict';

(function (P) {
  var els = P.els;
  var D = GlypharoDraw;
  var C = {
    lastOutputs: null, // the outputs of the operands in force, or null
  };
  P.conversion = C;

  // An operand's number as the command line reads its text, or null when
  // the text is more than the converter can hold (C.tooLong says so).
  C.number = function (text) {
    try {
      return P.g.parseDecimal(text);
    } catch (e) {
      if (e instanceof RangeError) {
        C.tooLong = e.message;
        return null;
      }
      throw e;
    }
  };

  // The operands in the fields, read again only when a text changed.
  var lastOperands = null;
  C.operands = function () {
    var last = lastOperands;
    if (last && last.sizeText === els.size.value && last.patnumText === els.patnum.value &&
        last.offsetText === els.offset.value && last.bmp === els.bmp.checked) {
      C.tooLong = last.tooLong;
      return Object.assign({}, last);
    }
    C.tooLong = null;
    var size = C.number(els.size.value);
    var patnum = C.number(els.patnum.value);
    var offset = C.number(els.offset.value);
    lastOperands = {
      sizeText: els.size.value,
      patnumText: els.patnum.value,
      offsetText: els.offset.value,
      size: size === null ? 0 : size,
      patnum: patnum === null ? 0 : patnum,
      offset: offset === null ? 0 : offset,
      bmp: els.bmp.checked,
      tooLong: C.tooLong,
    };
    return Object.assign({}, lastOperands);
  };

  function writeHash(o) {
    var h = '#size=' + encodeURIComponent(o.sizeText) + '&patnum=' + encodeURIComponent(o.patnumText) +
      '&offset=' + encodeURIComponent(o.offsetText) + '&bmp=' + (o.bmp ? '1' : '0');
    var view = P.preview.state();
    Object.keys(view).forEach(function (k) {
      h += '&' + k + '=' + encodeURIComponent(view[k]);
    });
    if (location.hash !== h) {
      try {
        history.replaceState(null, '', h);
      } catch (e) {
        location.hash = h;
      }
    }
  }

  // Sets the operands from the address's fragment; whether it held any.
  C.readHash = function () {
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
    P.preview.take({ palette: params.get('palette'), pens: params.get('pens'), zoom: params.get('zoom') });
    if (params.has('bmp')) {
      var b = params.get('bmp');
      els.bmp.checked = !(b === '0' || b === 'false' || b === 'no');
    }
    return true;
  };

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

  C.outputName = function (o, ext) {
    return P.doc.base + '-' + o.size + '-' + o.patnum + '-' + o.offset + '.' + ext;
  };

  // What a size's characters are, in the words of the size list.
  function shapeOf(l) {
    return 8 * l.tilesAcross + '×' + 8 * l.tilesDown + ', ' + P.plural(l.planes, 'plane', 'planes');
  }

  // The size list: each code the module knows a shape for, by what it makes.
  C.buildSizeChoices = function () {
    for (var code = 0; code <= 3; code++) {
      var option = document.createElement('option');
      option.value = String(code);
      option.textContent = shapeOf(P.g.layout(code)) + ' (code ' + code + ')';
      els.sizeChoice.appendChild(option);
    }
  };

  // Shows in the list the shape the size code makes.
  function showSizeChoice(size) {
    var l = P.g.layout(size);
    var options = els.sizeChoice.options;
    for (var i = 0; i < options.length; i++) {
      var k = P.g.layout(Number(options[i].value));
      if (k.tilesAcross === l.tilesAcross && k.tilesDown === l.tilesDown && k.planes === l.planes) {
        els.sizeChoice.selectedIndex = i;
        return;
      }
    }
  }

  var lastOffsets = {};

  // The last first pattern from which one character of this size fits.
  function lastOffset(size) {
    if (lastOffsets[size] === undefined) {
      var o = P.g.BANK_PATTERNS - 1;
      while (o > 0 && P.g.largestPatnum(size, o) <= 0) {
        o--;
      }
      lastOffsets[size] = o;
    }
    return lastOffsets[size];
  }

  function describeSize(size) {
    var l = P.g.layout(size);
    var text = 8 * l.tilesAcross + '×' + 8 * l.tilesDown + ' characters, ' + l.planes + (l.planes === 1 ? ' plane' : ' planes');
    if (size !== 0 && size !== 1 && size !== 2 && size !== 3) {
      text += ' (any size but 0, 1 and 2)';
    }
    return text;
  }

  // Shows what the operands give; fromUser writes them into the address.
  // What the operands and the file's name say: their meaning, their
  // limits, the command line and the names of the downloads. Shown again
  // only when one of them changed, which an edit never does.
  var said = { key: null };

  function sayOperands(o) {
    var g = P.g;
    var plural = P.plural;
    var key = [o.sizeText, o.patnumText, o.offsetText, o.bmp, P.doc.name, P.doc.base, P.doc.kind].join('\n');
    if (said.key === key) {
      return said;
    }
    var l = g.layout(o.size);
    var tiles = l.tilesAcross * l.tilesDown;
    P.setText(els.sizeMeaning, describeSize(o.size));
    showSizeChoice(o.size);
    var message = g.limitMessage(o.size, o.patnum, o.offset);
    var fit = g.largestPatnum(o.size, o.offset);
    var shape = 8 * l.tilesAcross + '×' + 8 * l.tilesDown;
    P.setText(els.fitText, fit > 0
      ? 'What fits: at most ' + plural(fit, 'character', 'characters') + ' of ' + shape + ' from offset ' + o.offset + '.'
      : 'What fits: no character of ' + shape + ' from offset ' + o.offset + ' (patterns 0 to ' + (g.BANK_PATTERNS - 1) + ').');
    P.setText(els.patnumMeaning, fit > 0 ? '0 to ' + fit + ' from this first pattern'
      : 'none fits from this first pattern');
    P.setText(els.offsetMeaning, '0 to ' + lastOffset(o.size) + ' for this size; ' + g.FILE_PATTERNS + ' to ' +
      (g.BANK_PATTERNS - 1) + ' are built in');
    P.setHidden(els.fitButton, !(fit > 0 && fit !== o.patnum));
    P.setText(els.fitButton, 'Use ' + fit);
    P.setData(els.fitButton, 'value', String(fit));

    var ext = o.bmp ? 'bmp' : 'chr';
    var infile = P.doc.kind === 'pat' ? P.doc.name : P.doc.base + '.pat';
    var words = ['glypharo', shellWord(infile), shellWord(C.outputName(o, ext)), String(o.size), String(o.patnum), String(o.offset)];
    if (o.bmp) {
      words.push('-b');
    }
    P.setText(els.commandLine, words.join(' '));
    P.setText(els.downloadChrName, C.outputName(o, 'chr'));
    P.setText(els.downloadBmpName, C.outputName(o, 'bmp'));

    if (o.tooLong) {
      message = o.tooLong.charAt(0).toUpperCase() + o.tooLong.slice(1) + '.';
    }
    said = { key: key, l: l, tiles: tiles, shape: shape, ext: ext, message: message };
    return said;
  }

  C.update = function (fromUser) {
    behind = false;
    var g = P.g;
    var plural = P.plural;
    var o = C.operands();
    if (fromUser) {
      writeHash(o);
    }
    var s = sayOperands(o);
    var l = s.l;
    var tiles = s.tiles;
    var shape = s.shape;
    var ext = s.ext;
    var message = s.message;
    if (message) {
      P.setHidden(els.limit, false);
      P.setText(els.limitMessage, message);
      C.lastOutputs = null;
      P.setText(els.resultSummary, 'glypharo refuses these operands and writes nothing.');
      P.setHidden(els.preview, true);
      P.setHidden(els.hexDetails, true);
      P.setDisabled(els.downloadChr, true);
      P.setDisabled(els.downloadBmp, true);
      P.bank.draw(null);
      return;
    }
    P.setHidden(els.limit, true);
    P.setText(els.limitMessage, '');
    // The output shown is converted now, the other form only when it is
    // downloaded, from the bytes as they are now.
    var out = g.convert(P.doc.bytes, { size: o.size, patnum: o.patnum, offset: o.offset, bmp: o.bmp });
    var converted = P.doc.bytes.slice();
    var other = null;
    var otherForm = function () {
      if (!other) {
        other = g.convert(converted, { size: o.size, patnum: o.patnum, offset: o.offset, bmp: !o.bmp });
      }
      return other;
    };
    C.lastOutputs = {
      o: o,
      get planar() {
        return o.bmp ? otherForm() : out;
      },
      get bmp() {
        return o.bmp ? out : otherForm();
      },
    };
    P.setDisabled(els.downloadChr, false);
    P.setDisabled(els.downloadBmp, false);
    P.setHidden(els.hexDetails, false);
    P.setText(els.hexSummary, C.outputName(o, ext) + ': ' + plural(out.length, 'byte', 'bytes'));
    if (out.length) {
      D.showHexDump(els.hexDump, out);
    } else {
      D.forgetHexDump(els.hexDump, '(no bytes)');
    }
    if (o.patnum <= 0) {
      P.setText(els.resultSummary, o.bmp
        ? 'No characters: the BMP is its ' + g.BMP_HEADER_BYTES + ' header bytes alone, a picture with no rows.'
        : 'No characters: glypharo writes an empty file (0 bytes).');
      P.setHidden(els.preview, true);
      P.bank.draw(null);
      return;
    }
    var picture = P.preview.draw(o, l, out);
    P.setHidden(els.preview, !picture);
    P.setAttribute(els.preview, 'aria-label', 'The ' + (o.bmp ? 'BMP picture' : 'planar bytes') + ' read back: ' +
      plural(o.patnum, 'character', 'characters') + ' of ' + shape + ' from pattern ' + o.offset + ', in rows' +
      (l.planes === 1 ? ', in the two levels one plane keeps' : ''));
    var form = !o.bmp ? ', ' + plural(l.planes, 'plane', 'planes')
      : picture ? ' as a ' + picture.width + '×' + picture.height + ' BMP picture' : ' as a BMP picture';
    P.setText(els.resultSummary, plural(out.length, 'byte', 'bytes') + ': ' + plural(o.patnum, 'character', 'characters') +
      ' of ' + shape + form + '.');
    P.bank.draw([o.offset, o.offset + o.patnum * tiles]);
  };

  // After an edit the result follows in the first idle time after the next
  // frame, or 100 ms after that frame at the latest (once for all the moves
  // of a stroke until then), so that the editor and the bank show each edit
  // in that frame. A hidden page has no frames: its result waits until it
  // is shown again. Whatever reads the result catches it up first
  // (C.catchUp: the downloads, a print), and an update in between takes its
  // place.
  var behind = false;
  C.updateSoon = function () {
    if (!behind) {
      behind = true;
      // Asked for from the next frame, so that the idle time is the one
      // after that frame and never holds it back.
      requestAnimationFrame(function () {
        P.whenIdle(C.catchUp);
      });
    }
  };

  C.catchUp = function () {
    if (behind) {
      C.update(false);
    }
  };

  // Whether the result shown is of bytes older than the document's.
  C.behind = function () {
    return behind;
  };

  // The editor follows a size or a first pattern chosen: it opens that
  // character.
  C.follow = function () {
    var offset = C.number(els.offset.value);
    if (offset !== null && offset >= 0 && offset < P.g.BANK_PATTERNS) {
      P.selected = offset;
    }
    els.scopeCharacter.checked = true;
    P.bank.refreshSelection();
    P.editor.draw();
    P.bank.draw();
  };

  // ---- Events -----------------------------------------------------------

  C.bind = function () {
    [els.size, els.patnum, els.offset].forEach(function (input) {
      input.addEventListener('input', function () {
        C.update(true);
        if (input !== els.patnum) {
          C.follow();
        }
      });
    });
    els.sizeChoice.addEventListener('change', function () {
      els.size.value = els.sizeChoice.value;
      C.update(true);
      C.follow();
    });
    els.bmp.addEventListener('change', function () {
      C.update(true);
    });
    els.fitButton.addEventListener('click', function () {
      els.patnum.value = els.fitButton.dataset.value;
      C.update(true);
      els.patnum.focus();
    });
    // A print takes the page as it is: the result first follows the edits.
    window.addEventListener('beforeprint', C.catchUp);
    window.addEventListener('hashchange', function () {
      if (C.readHash()) {
        C.update(false);
        P.editor.draw();
        P.work.persist(); // the preview's choice, kept with the work
      }
    });
    els.copyCommand.addEventListener('click', function () {
      var text = els.commandLine.textContent;
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(text).then(function () {
          P.setNotice('action', 'Copied the command line.');
        }, function () {
          P.setNotice('action', 'This browser did not let the page copy; select the command line to copy it.', true);
        });
      }
    });
  };
})(GlypharoPage);
