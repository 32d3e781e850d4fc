#!/usr/bin/python3
"""The page keeps an artist's work: two tabs, reloads, a browser restart,
saves that write nothing, odd names, long operands and huge files, in
headless Chromium through Selenium (the environment of page_case.py)."""

import base64
import os
import time
import unittest

from selenium.webdriver.common.keys import Keys

from page_case import SAMPLE, PageTestCase, model, png_bytes, sheet_rows, start_browser


class WorkNeverLostTest(PageTestCase):

    def tearDown(self):
        # Back to one tab, for the next test.
        handles = self.d.window_handles
        for h in handles[1:]:
            self.d.switch_to.window(h)
            self.d.close()
        self.d.switch_to.window(handles[0])
        super().tearDown()

    def new_tab(self):
        self.d.switch_to.new_window('tab')
        self.load()
        return self.d.current_window_handle

    def edit(self, name, data, pattern, colour, x=0, y=0):
        """Opens a file of these bytes and paints one pixel; the bytes it then holds."""
        self.open_file(self.fixture(name, data))
        self.choose_pattern(pattern)
        self.choose_colour(colour)
        self.paint(x, y)
        self.assertIn('unsaved', self.text('file-state'))
        return model.with_colour(data, pattern, x, y, colour)

    def restore(self, name):
        """Takes the work offered back, which must be that of the file name."""
        self.el('restore-button').click()
        self.wait_for(lambda: self.text('file-name') == name, 'the restore')

    def offered(self):
        if not self.shown('restore-offer'):
            return []
        items = self.d.execute_script(
            'return Array.from(document.querySelectorAll("#restore-list li span")).map(function (s) { return s.textContent; });')
        return items or [self.text('restore-text')]

    def restore_the_one_offer(self, words, name, data):
        """One piece of work is offered, its words among the offer's; taken
        back, it is that of the file name, with these bytes."""
        offers = self.offered()
        self.assertEqual(len(offers), 1, offers)
        self.assertIn(words, offers[0])
        self.restore(name)
        self.assertEqual(self.saved_patterns(), data)

    def restart_browser(self):
        """Quits the browser and starts it again on the same profile: the session, and every tab, is gone."""
        self.d.quit()
        driver, _ = start_browser(self.profile)
        type(self).driver = driver
        self.d = driver

    def test_an_edit_is_kept_however_soon_the_page_is_left(self):
        """The work is kept after the frame that shows an edit, or at once when the page is left before it."""
        self.load()
        self.open_file(self.fixture('quick.pat', self.sample))
        self.choose_pattern(3)
        x, y, was = self.d.execute_script(
            'var c = GlypharoPage.cursor; return [c.x, c.y, GlypharoPage.g.colourAt(GlypharoPage.doc.bytes, 3, c.x % 8, c.y % 8)];')
        first, second, last = [c for c in range(1, 8) if c != was][:3]
        # A pixel painted and the page left in one task, before any frame: it is kept as the page
        # goes (pagehide, or its hiding), and offered after the reload.
        for leaving, colour in (('pagehide', str(first)), ('visibilitychange', str(second))):
            with self.subTest(leaving=leaving):
                kept = self.d.execute_script("""
                    var e = document.getElementById('editor');
                    var key = 'glypharo-page.work.' + GlypharoPage.doc.id;
                    localStorage.removeItem(key);
                    e.focus();
                    [arguments[1], ' '].forEach(function (k) {
                      e.dispatchEvent(new KeyboardEvent('keydown', {key: k, bubbles: true, cancelable: true}));
                    });
                    if (arguments[0] === 'visibilitychange') {
                      Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});
                      document.dispatchEvent(new Event('visibilitychange'));
                      delete document.visibilityState;
                    } else {
                      window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));
                    }
                    return localStorage.getItem(key) !== null;""", leaving, colour)
                self.assertTrue(kept, 'the edit kept as the page is left')
        self.d.execute_script("""
            var e = document.getElementById('editor');
            e.focus();
            [arguments[0], ' '].forEach(function (k) {
              e.dispatchEvent(new KeyboardEvent('keydown', {key: k, bubbles: true, cancelable: true}));
            });
            location.reload();""", str(last))
        self.wait_ready()
        self.restore_the_one_offer('quick.pat', 'quick.pat', model.with_colour(self.sample, 3, x % 8, y % 8, last))

    def test_two_tabs_keep_their_own_work(self):
        self.load()
        a = self.d.current_window_handle
        a_bytes = self.edit('a.pat', self.sample, 5, 2)
        b = self.new_tab()
        self.edit('b.pat', b'\0' * 6144, 9, 3)
        # B's undo back to its clean file drops B's record, and only B's.
        self.chord([Keys.CONTROL], 'z')
        self.assertIn('no unsaved', self.text('file-state'))
        b_bytes = self.edit('b.pat', b'\0' * 6144, 9, 4)

        # A reload of each tab offers its own work, and only its own.
        for handle, name, data in ((a, 'a.pat', a_bytes), (b, 'b.pat', b_bytes)):
            with self.subTest(tab=name):
                self.d.switch_to.window(handle)
                self.reload()
                self.restore_the_one_offer(name, name, data)

        # Two tabs holding work on one file name are told of each other. B's own work on b.pat is put
        # aside, not lost.
        self.d.switch_to.window(b)
        self.open_file(self.fixture('a.pat', self.sample))
        self.el('replace-confirm').click()
        self.wait_for(lambda: self.text('file-name') == 'a.pat', 'a.pat in tab B')
        self.edit('a.pat', self.sample, 7, 1)
        self.assertIn('Another tab', self.text('notices'))
        self.d.switch_to.window(a)
        self.wait_for(lambda: 'Another tab' in self.text('notices'), 'tab A told of tab B')
        self.axe_clean('told of another tab')

        # After a browser restart, every piece of work is offered, named by its file and time.
        self.restart_browser()
        self.load()
        offers = self.offered()
        self.assertEqual(sorted(o.split(' from ')[0] for o in offers), ['a.pat', 'a.pat', 'b.pat'], offers)
        self.assertTrue(all(' from ' in o for o in offers), offers)

    def test_a_tab_opened_from_a_tab_is_a_tab_of_its_own(self):
        """A window the page opens gets a copy of its session storage, and so the same id: it takes another."""
        self.load()
        a = self.d.current_window_handle
        kept = self.edit('a.pat', self.sample, 5, 2)
        self.d.execute_script('window.open(location.href.split("#")[0], "_blank");')
        self.wait_for(lambda: len(self.d.window_handles) == 2, 'the second tab')
        self.d.switch_to.window([h for h in self.d.window_handles if h != a][0])
        self.wait_ready()
        self.assertFalse(self.shown('restore-offer'), 'the work of an open tab is not offered to another')
        self.edit('b.pat', b'\0' * 6144, 9, 3)
        self.d.switch_to.window(a)
        self.reload()
        self.restore_the_one_offer('a.pat', 'a.pat', kept)

    def test_work_kept_by_the_page_before_is_offered(self):
        """The one record of all tabs that the page kept before becomes a record of its own."""
        edited = model.with_colour(self.sample, 5, 1, 1, 2)
        self.load()
        self.d.execute_script(
            'localStorage.setItem("glypharo-page.kept-work", JSON.stringify({name: "old.pat", kind: "pat",'
            ' bytes: arguments[0], baseline: arguments[1], time: Date.now()}));',
            base64.b64encode(edited).decode(), base64.b64encode(self.sample).decode())
        self.d.get('about:blank')
        self.load()
        self.restore_the_one_offer('old.pat from ', 'old.pat', edited)
        self.assertIsNone(self.d.execute_script('return localStorage.getItem("glypharo-page.kept-work");'))

    def test_save_and_new_with_an_offer_showing_ask_and_keep_it(self):
        self.load()
        kept = self.edit('a.pat', self.sample, 5, 2)
        self.reload()
        self.assertEqual(len(self.offered()), 1)
        for key, goes_on in (('s', 'Save untitled.pat'), (None, 'Start a new file')):
            with self.subTest(action=goes_on):
                if key:
                    self.d.execute_script('document.activeElement.blur();')
                    self.chord([Keys.CONTROL], key)
                else:
                    self.el('new-button').click()
                self.wait_for(lambda: self.shown('replace-dialog'), 'the question')
                self.assertEqual(self.text('replace-confirm'), goes_on)
                self.el('replace-cancel').click()
        # Saving the open file anyway leaves the kept work offered.
        self.chord([Keys.CONTROL], 's')
        self.wait_for(lambda: self.shown('replace-dialog'), 'the question')
        self.assertEqual(self.download('replace-confirm', 'untitled.pat'), b'\xff' * 6144)
        self.assertEqual(len(self.offered()), 1)
        self.reload()
        self.assertEqual(len(self.offered()), 1)
        self.restore('a.pat')
        self.assertEqual(self.saved_patterns(), kept)

    def test_a_refused_download_is_no_save(self):
        self.load()
        kept = self.edit('a.pat', self.sample, 5, 2)
        self.d.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'deny'})
        self.el('save-button').click()
        self.wait_for(lambda: 'a.pat' in self.text('notices'), 'the word on the save')
        self.assertNotIn('no unsaved', self.text('file-status'))
        self.assertIn('a.pat on your disk is unchanged', self.text('notices'))
        self.assertTrue(self.shown('forget-button'))
        self.axe_clean('a copy offered, the work still kept')
        self.reload()
        self.assertEqual(len(self.offered()), 1)
        self.restore('a.pat')
        self.assertEqual(self.saved_patterns(), kept)

    def test_downloads_get_names_every_browser_keeps(self):
        cases = [
            # the file's name, the base of its downloads
            ('a' * 246 + '.pat', 'a' * 64),  # 250 bytes: past what a download's temporary name may have
            ('.pat', 'pat'),
            ('q"uo\'te.pat', 'q_uo_te'),
            ('my tiles.pat', 'my_tiles'),
            ('con.pat', '_con'),
            ('ünï.pat', 'n'),
        ]
        self.load('#size=1&patnum=1&offset=0&bmp=0')
        for name, base in cases:
            with self.subTest(name=name):
                self.open_file(self.fixture(name, self.sample))
                self.assertEqual(self.text('download-pat-name'), base + '.pat')
                self.assertEqual(self.download('save-button', base + '.pat'), self.sample)
                self.assertIn('A copy was offered as a download, ' + base + '.pat', self.text('notices'))
                expected, _ = self.native.convert(SAMPLE, '1', '1', '0')
                self.assertEqual(self.download('download-chr', base + '-1-1-0.chr'), expected)

    def test_operands_of_70000_digits_typed_and_in_the_address(self):
        patnum = '0' * 69999 + '2'
        offset = ' ' * 40000 + '+' + '0' * 29996 + '17x'
        self.load()
        kept = self.edit('a.pat', self.sample, 17, 6, 2, 3)
        path = self.fixture('edited.pat', kept)
        # Typed (as one paste would put them in), each field then the result follow.
        for field, text in (('size-input', '1'), ('patnum-input', patnum), ('offset-input', offset)):
            self.type_into(field, '')
            self.d.execute_script('document.getElementById(arguments[0]).focus();', field)
            self.d.execute_cdp_cmd('Input.insertText', {'text': text})
        self.assertFalse(self.shown('limit'), self.text('limit-message'))
        expected, _ = self.native.convert(path, '1', patnum, offset)
        self.assertEqual(self.download('download-chr', 'a-1-2-17.chr'), expected)
        # An edit after them converts as glypharo does.
        self.choose_colour(1)
        self.paint(0, 0)
        edited = model.with_colour(kept, 17, 0, 0, 1)
        expected, _ = self.native.convert(self.fixture('edited.pat', edited), '1', patnum, offset)
        self.assertEqual(self.download('download-chr', 'a-1-2-17.chr'), expected)
        # In a link's fragment, they start the page, and kept work is offered.
        self.d.get('about:blank')
        self.load('#size=3&patnum=%s&offset=%s&bmp=1' % (patnum, offset.replace(' ', '%20').replace('+', '%2B')))
        self.assertEqual(len(self.offered()), 1)
        self.assertEqual(self.el('patnum-input').get_attribute('value'), patnum)
        self.restore('a.pat')
        expected, _ = self.native.convert(self.fixture('edited.pat', edited), '3', patnum, offset, True)
        self.assertEqual(self.download('download-bmp', 'a-3-2-17.bmp'), expected)

    def test_huge_files_are_read_to_what_a_run_reads(self):
        self.load('#size=3&patnum=2&offset=16&bmp=0')
        # On a slow machine too: the CPU throttled four times.
        self.d.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 4})
        self.addCleanup(self.d.execute_cdp_cmd, 'Emulation.setCPUThrottlingRate', {'rate': 1})
        for size in (1 << 30, 3 << 30):
            with self.subTest(size=size):
                path = os.path.join(self.fixtures, 'huge-%d.pat' % size)
                with open(path, 'wb') as f:
                    f.write(self.sample)
                    f.truncate(size)  # sparse: no disk taken
                self.d.execute_cdp_cmd('HeapProfiler.collectGarbage', {})
                start = time.monotonic()
                self.open_file(path)
                took = time.monotonic() - start
                heap = self.d.execute_cdp_cmd('Runtime.getHeapUsage', {})
                self.assertLess(took, 1.0, 'opened in %.2f s' % took)
                self.assertLess(heap['usedSize'] + heap.get('embedderHeapUsedSize', 0), 100 << 20, heap)
                self.assertIn('%d bytes: only its first 6144 bytes' % size, self.text('notices'))
                expected, _ = self.native.convert(path, '3', '2', '16')
                self.assertEqual(self.download('download-chr', 'huge-%d-3-2-16.chr' % size), expected)
                os.remove(path)

    def test_a_file_with_the_png_signature_may_be_patterns(self):
        signature = b'\x89PNG\r\n\x1a\n'
        limit = 4 << 20  # the largest picture file an import reads
        cases = [
            # name, bytes: the first eight those of a PNG, the rest no picture
            ('sig.pat', signature + self.sample[8:]),
            ('sig-short.pat', signature + b'\0' * 92),
            ('at-limit.png', signature + b'\0' * (limit - 8)),
            ('too-large.png', signature + b'\0' * (limit + 1 - 8)),
        ]
        self.load('#size=1&patnum=2&offset=0&bmp=0')
        for name, data in cases:
            with self.subTest(name=name):
                path = self.open_refused(name, data)
                if name == 'sig.pat':
                    self.axe_clean('a file with the signature of a PNG, offered as patterns')
                self.el('refused-as-patterns').click()
                self.wait_for(lambda: self.text('file-name') == name, 'the file opened as patterns')
                self.assertIn('starts with the eight bytes of a PNG signature', self.text('notices'))
                self.assertEqual(self.download('download-pat', name.rsplit('.', 1)[0] + '.pat'), model.padded(data))
                expected, _ = self.native.convert(path, '1', '2', '0')
                self.assertEqual(self.download('download-chr', name.rsplit('.', 1)[0] + '-1-2-0.chr'), expected)
        # A picture whose colours are refused is a picture: it is not offered as patterns.
        rows = sheet_rows(self.sample)
        rows[0][0] = (1, 2, 3)
        self.open_file(self.fixture('off.png', png_bytes(rows)))
        self.wait_for(lambda: self.shown('refused'), 'the refusal')
        self.assertFalse(self.shown('refused-as-patterns'))

    def test_edits_a_full_storage_refuses_are_not_put_aside_as_kept(self):
        """The browser's storage is full before the first edit: opening another file must not say the
        edits stay kept, and Cancel leaves them open to be saved."""
        self.load()
        self.open_file(self.fixture('full.pat', self.sample))
        self.d.execute_script("""
            for (var n = 0, size = 1 << 20; size >= 1;) {
              try { localStorage.setItem('filler.' + n, 'x'.repeat(size)); n++; } catch (e) { size >>= 1; }
            }""")
        self.choose_pattern(3)
        colour = 1 if model.colour(self.sample, 3, 0, 0) != 1 else 2
        self.choose_colour(colour)
        self.paint(0, 0)
        self.wait_for(lambda: 'could not keep' in self.text('notices'), 'the word that the edit is not kept')
        self.open_file(self.fixture('other.pat', bytes(6144)))
        self.wait_for(lambda: self.shown('replace-dialog'), 'the question')
        self.assertNotIn('stay kept', self.text('replace-text'))
        self.assertIn('loses them', self.text('replace-text'))
        self.el('replace-cancel').click()
        self.assertEqual(self.text('file-name'), 'full.pat')
        self.assertEqual(self.saved_patterns(), model.with_colour(self.sample, 3, 0, 0, colour))


if __name__ == '__main__':
    unittest.main()
