// Kept work: every unsaved piece of work is a record of its own in the
// browser's storage (localStorage), written as it is edited, so that no
// reload, crash, closed tab or other tab loses it.
//
//   glypharo-page.work.ID  {id, tab, name, kind, bytes, baseline, time, copy, preview}
//
// A record belongs to the tab that made it. A tab knows itself by an id in
// its session storage, which its reloads keep and other tabs do not see,
// and holds the lock glypharo-page.tab.ID for as long as it is open. A
// record is offered back to its own tab after a reload, and to any tab
// once its tab is gone (after a browser restart, all of them). A record
// is dropped only when its bytes were written into the opened file, or
// when the user discards it.
'use strict';

(function (P) {
  var PREFIX = 'glypharo-page.work.';
  var OLD_KEY = 'glypharo-page.kept-work'; // one record for all tabs, from before
  var TAB_KEY = 'glypharo-page.tab';
  var TAB_LOCK = 'glypharo-page.tab.';
  var els = P.els;

  var K = {
    tab: null, // this tab's id
    offers: [], // records offered back, not restored or discarded
  };
  P.kept = K;

  function newId() {
    var a = new Uint32Array(2);
    crypto.getRandomValues(a);
    return a[0].toString(36) + a[1].toString(36);
  }
  K.newId = newId;

  // Bytes as base64, 4096 of them a call of fromCharCode (the work is
  // kept on every edit). The plain form: one character a byte, appended.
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

  function parse(text) {
    try {
      var k = JSON.parse(text);
      var bytes = fromBase64(k.bytes);
      var baseline = fromBase64(k.baseline);
      if (bytes.length !== P.g.PATTERN_FILE_BYTES || baseline.length !== P.g.PATTERN_FILE_BYTES) {
        return null;
      }
      return {
        id: String(k.id), tab: String(k.tab || ''), name: String(k.name), kind: String(k.kind),
        bytes: bytes, baseline: baseline, time: Number(k.time), copy: k.copy ? String(k.copy) : null,
        preview: k.preview && typeof k.preview === 'object' ? k.preview : null,
      };
    } catch (e) {
      return null;
    }
  }

  function read(id) {
    try {
      var text = localStorage.getItem(PREFIX + id);
      return text ? parse(text) : null;
    } catch (e) {
      return null;
    }
  }

  // Every record in the storage, the oldest first.
  function readAll() {
    var out = [];
    try {
      for (var i = 0; i < localStorage.length; i++) {
        var key = localStorage.key(i);
        if (key && key.indexOf(PREFIX) === 0) {
          var r = parse(localStorage.getItem(key));
          if (r && r.id === key.slice(PREFIX.length)) {
            out.push(r);
          }
        }
      }
    } catch (e) {
      // No storage: nothing kept.
    }
    return out.sort(function (a, b) { return a.time - b.time; });
  }

  // The text of the last baseline written, which changes only when a file
  // is saved or opened, while its bytes change with every edit.
  var baselineText = { bytes: null, text: '' };

  function baselineOf(r) {
    if (baselineText.bytes !== r.baseline) {
      baselineText = { bytes: r.baseline, text: toBase64(r.baseline) };
    }
    return baselineText.text;
  }

  function write(r) {
    localStorage.setItem(PREFIX + r.id, JSON.stringify({
      id: r.id, tab: r.tab, name: r.name, kind: r.kind, bytes: toBase64(r.bytes), baseline: baselineOf(r),
      time: r.time, copy: r.copy, preview: r.preview,
    }));
  }

  K.drop = function (id) {
    try {
      localStorage.removeItem(PREFIX + id);
    } catch (e) {
      // Nothing kept that could be removed.
    }
  };

  // Keeps the document as it is now, or drops its record when it holds
  // nothing that is not in the opened file. doc.unkept tells that its
  // edits as they are now are in no record (the storage refused them).
  K.keep = function (doc, dirty) {
    try {
      if (dirty) {
        write({ id: doc.id, tab: K.tab, name: doc.name, kind: doc.kind, bytes: doc.bytes, baseline: doc.baseline,
          time: Date.now(), copy: doc.copy, preview: P.preview.state() });
      } else {
        K.drop(doc.id);
      }
      doc.unkept = false;
      if (doc.kept !== dirty) {
        doc.kept = dirty; // kept or no longer: who else works on this name
        K.tellOthers();
      }
    } catch (e) {
      doc.unkept = dirty;
      P.setNotice('action', 'This browser could not keep the edits in its storage (' + e.message +
        '): save the file to keep them.', true);
    }
  };

  // An edit's work is kept in the first idle time after it, which the
  // browser gives after the frames it has to draw, once for every edit
  // made until then (the moves of a stroke), so that keeping it never
  // holds an edit back from the screen; within 100 ms at the latest, idle
  // or not. What waits is kept at once when the page is hidden or left,
  // before another file takes its place, and before the records are read.
  var waiting = null;
  K.keepSoon = function (doc) {
    if (waiting === doc) {
      return;
    }
    K.flush();
    waiting = doc;
    P.whenIdle(K.flush);
  };

  K.flush = function () {
    var doc = waiting;
    if (doc) {
      waiting = null;
      K.keep(doc, P.work.isDirty(doc));
    }
  };

  window.addEventListener('pagehide', K.flush);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') {
      K.flush();
    }
  });

  // ---- This tab and the others that are open ---------------------------

  function hold(id, wait) {
    return new Promise(function (resolve) {
      var options = { ifAvailable: !wait };
      if (wait && typeof AbortSignal !== 'undefined' && AbortSignal.timeout) {
        options.signal = AbortSignal.timeout(wait);
      }
      navigator.locks.request(TAB_LOCK + id, options, function (lock) {
        if (!lock) {
          resolve(false);
          return undefined;
        }
        resolve(true);
        return new Promise(function () {}); // held while the tab is open
      }).catch(function () {
        resolve(false);
      });
    });
  }

  // This tab's id: the one its session storage keeps, unless another open
  // tab holds it too (a duplicated tab copies the session storage).
  function claimTab() {
    var id = null;
    try {
      id = sessionStorage.getItem(TAB_KEY);
    } catch (e) {
      id = null;
    }
    function fresh() {
      var next = newId();
      try {
        sessionStorage.setItem(TAB_KEY, next);
      } catch (e) {
        // A tab without session storage keeps its work for other tabs.
      }
      return next;
    }
    if (!navigator.locks) {
      return Promise.resolve(id || fresh());
    }
    // A reload's page may start before the page it replaces let go.
    return (id ? hold(id, 500) : Promise.resolve(false)).then(function (held) {
      if (held) {
        return id;
      }
      var next = fresh();
      return hold(next, 0).then(function () {
        return next;
      });
    });
  }

  // The ids of the tabs that are open now, or null where that is not known.
  function openTabs() {
    if (!navigator.locks || !navigator.locks.query) {
      return Promise.resolve(null);
    }
    return navigator.locks.query().then(function (state) {
      var tabs = {};
      (state.held || []).forEach(function (l) {
        if (l.name && l.name.indexOf(TAB_LOCK) === 0) {
          tabs[l.name.slice(TAB_LOCK.length)] = true;
        }
      });
      return tabs;
    }, function () {
      return null;
    });
  }

  // Records no open tab is working on: this tab's own, and those of tabs
  // that are gone. Where the open tabs are not known, every one.
  function offerable(records, tabs) {
    var current = P.doc ? P.doc.id : null;
    return records.filter(function (r) {
      return r.id !== current && (r.tab === K.tab || !tabs || !tabs[r.tab]);
    });
  }

  K.describeTime = function (ms) {
    try {
      return new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
    } catch (e) {
      return new Date(ms).toString();
    }
  };

  function describe(r) {
    return r.name + ' from ' + K.describeTime(r.time);
  }

  // ---- The offer ---------------------------------------------------------

  var shownOffers = null;

  K.showOffers = function () {
    var offers = K.offers;
    // Drawn again only when it changed, so that a button keeps its focus.
    var signature = offers.map(function (r) { return r.id + ':' + r.time + ':' + r.copy; }).join(' ');
    if (signature === shownOffers) {
      return;
    }
    shownOffers = signature;
    els.restoreList.textContent = '';
    if (offers.length === 0) {
      els.restoreOffer.hidden = true;
      return;
    }
    els.restoreText.textContent = offers.length === 1
      ? 'Unsaved edits to ' + describe(offers[0]) + ' are kept in this browser.'
      : offers.length + ' pieces of unsaved work are kept in this browser: ' + offers.map(describe).join('; ') + '.';
    offers.forEach(function (r, i) {
      var item = document.createElement('li');
      var what = document.createElement('span');
      what.textContent = describe(r) + (r.copy ? ' (a copy was offered as ' + r.copy + ')' : '');
      var restore = document.createElement('button');
      restore.type = 'button';
      restore.className = 'primary';
      restore.textContent = 'Restore the edits';
      restore.setAttribute('aria-label', 'Restore the edits to ' + describe(r));
      restore.addEventListener('click', function () {
        K.restore(r.id);
      });
      var discard = document.createElement('button');
      discard.type = 'button';
      discard.textContent = 'Discard them';
      discard.setAttribute('aria-label', 'Discard them: the edits to ' + describe(r));
      discard.addEventListener('click', function () {
        K.discard(r.id);
      });
      if (i === 0) {
        // The first record's buttons keep the names the page has always had.
        restore.id = 'restore-button';
        discard.id = 'discard-button';
      }
      item.appendChild(what);
      item.appendChild(restore);
      item.appendChild(discard);
      els.restoreList.appendChild(item);
    });
    els.restoreOffer.hidden = false;
  };

  // Reads the storage again: what is offered, and who else works on this name.
  K.refresh = function () {
    return openTabs().then(function (tabs) {
      K.flush();
      var records = readAll();
      K.offers = offerable(records, tabs);
      K.showOffers();
      K.tellOthers(records, tabs);
    });
  };

  // Two tabs holding work on one file name are told of each other.
  K.tellOthers = function (records, tabs) {
    var doc = P.doc;
    var mine = read(doc.id);
    var others = !mine ? [] : (records || readAll()).filter(function (r) {
      return r.id !== doc.id && r.name === doc.name && r.tab !== K.tab && (!tabs || tabs[r.tab]);
    });
    P.setNotice('others', others.length
      ? 'Another tab of this browser also holds unsaved edits to ' + doc.name + ' (from ' +
        K.describeTime(others[others.length - 1].time) + '). Each tab saves only its own edits.'
      : null);
  };

  K.restore = function (id) {
    K.flush();
    var offered = K.offers.filter(function (r) { return r.id === id; })[0];
    var r = read(id);
    if (!r || !offered) {
      P.setNotice('action', 'Those edits are no longer kept: another tab restored or discarded them.', true);
      K.refresh();
      return;
    }
    if (r.tab !== offered.tab && r.tab !== K.tab) {
      P.setNotice('action', 'Another tab took up the edits to ' + r.name + ' in the meantime.', true);
      K.refresh();
      return;
    }
    P.work.confirmReplace(r.name + ' as kept').then(function (yes) {
      if (!yes) {
        return;
      }
      var doc = P.work.create(r.name, r.bytes, r.kind === 'png' ? 'png' : r.kind === 'new' ? 'new' : 'pat', null);
      doc.id = r.id;
      doc.baseline = r.baseline;
      doc.copy = r.copy;
      doc.restored = true;
      P.preview.take(r.preview || { palette: 'bmp', zoom: 6 });
      P.work.replace(doc, null, 'Restored the unsaved edits to ' + r.name + '. Save to write them into a file.');
      K.keep(doc, P.work.isDirty());
      K.refresh();
    });
  };

  K.discard = function (id) {
    K.drop(id);
    K.offers = K.offers.filter(function (r) { return r.id !== id; });
    K.showOffers();
    P.setNotice('action', 'Discarded the kept edits.');
  };

  // Finds this tab, takes the work of the old single record in as a record
  // of its own, and offers what is kept.
  K.start = function () {
    return claimTab().then(function (tab) {
      K.tab = tab;
      try {
        var old = localStorage.getItem(OLD_KEY);
        if (old) {
          var r = parse(old);
          if (r) {
            r.id = newId();
            r.tab = '';
            write(r);
          }
          localStorage.removeItem(OLD_KEY);
        }
      } catch (e) {
        // Nothing kept from before.
      }
      window.addEventListener('storage', function (e) {
        if (e.key === null || e.key.indexOf(PREFIX) === 0) {
          K.refresh();
        }
      });
      return K.refresh();
    });
  };
})(GlypharoPage);
