#!/usr/bin/python3
"""Browser tests of the glypharo page, in headless Chromium through Selenium
(the environment is that of page_case.py).

Every output the page downloads is compared byte for byte with what the
native programs write for the same input and operands.
"""

import base64
import functools
import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_case import (COLOUR_RGB, FOLDER_PAGE, PEN_RGB, SAMPLE, PageTestCase, bmp_cells, indexed_png_bytes,
                       missing, model, planar_pens, png_bytes, sheet_rows)


class PageTest(PageTestCase):

    def test_each_test_starts_with_nothing_kept(self):
        self.load()
        self.d.execute_script('localStorage.setItem("glypharo-page.kept-work", "{}");')
        shutil.rmtree(self.downloads, ignore_errors=True)
        self.setUp()
        self.load()
        self.assertEqual(self.d.execute_script('return localStorage.length;'), 0)

    def test_conversions_download_as_glypharo_writes_them(self):
        """Operands as typed, the outputs downloaded, against the native program."""
        self.load()
        self.open_file(SAMPLE)
        cases = [
            # size, patnum, offset, -b
            ('3', '4', '0', True),
            ('1', '1', '20', False),
            ('0', '256', '0', False),
            ('2', '131', '0', True),
            ('1', '6', '256', False),
            ('7', '2', ' +16x', False),   # any other size is 16x16; the operand text read as atoi does
            (' 02', '3', '-0', True),
            ('2', '4294967297', '8', True),  # wraps to 1
            ('0', '0', '5', False),        # no characters: an empty file
            ('3', '-3', '0', True),        # no characters: the BMP header alone
        ]
        for size, patnum, offset, bmp in cases:
            with self.subTest(size=size, patnum=patnum, offset=offset, bmp=bmp):
                self.set_operands(size, patnum, offset, bmp)
                expected, _ = self.native.convert(SAMPLE, size, patnum, offset, bmp)
                self.assertIsNotNone(expected)
                numbers = self.d.execute_script(
                    'var t = arguments; return [0, 1, 2].map(function (i) { return document.getElementById(t[i]).value; });',
                    'size-input', 'patnum-input', 'offset-input')
                self.assertEqual(numbers, [size, patnum, offset])
                parsed = [str(model.parse_decimal(v)) for v in (size, patnum, offset)]
                ext = 'bmp' if bmp else 'chr'
                name = 'sample-%s-%s-%s.%s' % (parsed[0], parsed[1], parsed[2], ext)
                self.assertEqual(self.text('command-line'),
                                 ' '.join(['glypharo', 'sample.pat', name] + parsed + (['-b'] if bmp else [])))
                self.assertIn('%d byte' % len(expected), self.text('hex-summary'))
                got = self.download('download-bmp' if bmp else 'download-chr', name)
                self.assertEqual(got, expected)
                if int(parsed[1]) > 0:
                    self.assert_preview(expected, int(parsed[0]), bmp)
                else:
                    self.assertFalse(self.shown('preview'), 'a run of no characters shows no picture')
        # The numbers the page read from the operand texts are the program's.
        self.set_operands('7', '2', ' +16x', False)
        self.assertEqual(self.text('command-line'), 'glypharo sample.pat sample-7-2-16.chr 7 2 16')
        self.set_operands('1', '2147483648', '-1', False)
        self.assertEqual(self.text('command-line'), 'glypharo sample.pat sample-1--2147483648--1.chr 1 -2147483648 -1')
        # The pattern file and its PNG.
        self.assertEqual(self.download('download-pat', 'sample.pat'), self.sample)
        self.assertEqual(self.download('download-png', 'sample.png'), self.native.export(SAMPLE))

    def assert_preview(self, output, size, bmp):
        """The picture shows the output's own bytes read back, cell by cell."""
        expected = bmp_cells(output) if bmp else planar_pens(output, size)
        across, down, _ = model.layout(size)
        got = self.preview_cells('preview', size, len(expected) // (8 * down))
        self.assertSameCells(got, [c for row in expected for c in row], 8 * across, 'the output read back')

    def test_one_plane_output_shows_the_two_levels_it_keeps(self):
        self.load('#size=0&patnum=8&offset=0&bmp=0')
        self.open_file(SAMPLE)
        expected, _ = self.native.convert(SAMPLE, '0', '8', '0')
        self.assert_preview(expected, 0, False)
        colours = set(self.preview_cells('preview', 0, 8))
        self.assertEqual(colours, {PEN_RGB[0], PEN_RGB[2]})

    def test_short_and_long_files_open_with_what_that_means(self):
        cases = [
            # name, bytes, words of the notice
            ('short.pat', self.sample[:100], ['100 bytes', 'missing 6044 bytes count as 0xFF']),
            ('empty.pat', b'', ['0 bytes', 'missing 6144 bytes count as 0xFF']),
            ('long.pat', self.sample + bytes(range(256)) * 3, ['6912 bytes', 'only its first 6144 bytes',
                                                                'Saving keeps only those 6144 bytes']),
            ('exact.pat', self.sample, None),
        ]
        self.load('#size=3&patnum=65&offset=0&bmp=0')
        for name, data, words in cases:
            with self.subTest(name=name):
                path = self.fixture(name, data)
                self.open_file(path)
                notices = self.text('notices')
                if words is None:
                    self.assertNotIn('bytes', notices)
                else:
                    for w in words:
                        self.assertIn(w, notices)
                expected, _ = self.native.convert(path, '3', '65', '0')
                self.assertEqual(self.download('download-chr', name[:-4] + '-3-65-0.chr'), expected)
                self.assertEqual(self.download('download-pat', name), model.padded(data))

    def test_refused_operands_show_glypharos_message_and_what_fits(self):
        self.load()
        self.open_file(SAMPLE)
        cases = [
            ('0', '300', '0'),
            ('0', '257', '0'),    # within the bank, past the sheet's rows
            ('1', '262', '0'),
            ('3', '129', '0'),
            ('2', '1', '261'),
            ('1', '1', '-1'),
            ('3', '1', '262'),
            ('2', '3', '4294967295'),  # wraps to -1
            ('0', '2', '261'),
        ]
        for size, patnum, offset in cases:
            with self.subTest(size=size, patnum=patnum, offset=offset):
                self.set_operands(size, patnum, offset, False)
                out, message = self.native.convert(SAMPLE, size, patnum, offset)
                self.assertIsNone(out)
                self.wait_for(lambda: self.shown('limit'), 'the refusal')
                self.assertEqual(self.text('limit-message'), message.rstrip('\n'))
                self.assertFalse(self.el('download-chr').is_enabled())
                self.assertFalse(self.el('download-bmp').is_enabled())
                self.assertFalse(self.shown('preview'))
                fit_text = self.text('fit-text')
                m = re.search(r'at most (\d+) character', fit_text)
                s, o = self.d.execute_script('return [document.getElementById("command-line").textContent.split(" ")[3],'
                                             ' document.getElementById("command-line").textContent.split(" ")[5]];')
                if m:
                    fit = int(m.group(1))
                    self.assertTrue(self.native.accepts(SAMPLE, s, fit, o), fit_text)
                    self.assertFalse(self.native.accepts(SAMPLE, s, fit + 1, o), fit_text)
                    self.el('fit-button').click()
                    self.assertFalse(self.shown('limit'))
                    self.assertEqual(self.el('patnum-input').get_attribute('value'), str(fit))
                else:
                    self.assertIn('no character', fit_text)
                    self.assertFalse(self.native.accepts(SAMPLE, s, 1, o), fit_text)

    def test_a_download_in_the_moment_of_an_edit_carries_it(self):
        """The result follows an edit once the page is idle; a download clicked in the same task
        as the edit, before any idle time, still writes the edited bytes."""
        self.load('#size=3&patnum=2&offset=0&bmp=1')
        self.open_file(SAMPLE)
        self.choose_pattern(5)  # solid colour 5
        self.choose_colour(2)
        edit_and_click = """
            var editor = document.getElementById('editor');
            editor.focus();
            var key = function (k) { editor.dispatchEvent(new KeyboardEvent('keydown', {key: k, bubbles: true})); };
            key('ArrowRight');
            key(arguments[1]);
            key(' ');
            var behind = GlypharoPage.conversion.behind();
            document.getElementById(arguments[0]).click();
            return behind;"""
        for button, name, colour, bmp in (('download-bmp', 'sample-3-2-5.bmp', '2', True),
                                          ('download-chr', 'sample-3-2-5.chr', '3', False)):
            with self.subTest(form=name):
                behind = []
                got = self.download(button, name, lambda: behind.append(
                    self.d.execute_script(edit_and_click, button, colour)))
                self.assertEqual(behind, [True], 'the result had not followed the edit when clicked')
                edited = self.saved_patterns()
                expected, _ = self.native.convert(self.fixture('edited.pat', edited), '3', '2', '5', bmp)
                self.assertNotEqual(edited, self.sample)
                self.assertEqual(got, expected)

    def test_a_print_in_the_moment_of_an_edit_shows_it(self):
        """Printed before any idle time after an edit, the page prints the result of the edited
        bytes: the dump of the output as glypharo writes it, and the preview as it is drawn once
        the result has followed."""
        self.load('#size=3&patnum=2&offset=0&bmp=1')
        self.open_file(SAMPLE)
        self.choose_pattern(5)  # solid colour 5
        self.choose_colour(2)
        printed = self.d.execute_script("""
            var printed = [];
            window.addEventListener('beforeprint', function () {
              printed.push({ behind: GlypharoPage.conversion.behind(),
                             dump: document.getElementById('hex-dump').textContent,
                             preview: document.getElementById('preview').toDataURL() });
            });
            var editor = document.getElementById('editor');
            editor.focus();
            ['ArrowRight', '2', ' '].forEach(function (k) {
              editor.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
            });
            var behind = GlypharoPage.conversion.behind();
            window.print();
            return { behind: behind, printed: printed };""")
        self.assertTrue(printed['behind'], 'the result had not followed the edit when printed')
        self.assertEqual(len(printed['printed']), 1, 'the print was not begun')
        shown = printed['printed'][0]
        edited = self.saved_patterns()
        self.assertNotEqual(edited, self.sample)
        expected, _ = self.native.convert(self.fixture('edited.pat', edited), '3', '2', '5', True)
        dump = '\n'.join('%04x  ' % i + ' '.join('%02x' % b for b in expected[i:i + 16])
                         for i in range(0, len(expected), 16))
        self.assertFalse(shown['behind'], 'the result was printed behind the bytes')
        self.assertEqual(shown['dump'], dump)
        self.caught_up()
        self.assertEqual(shown['preview'], self.d.execute_script(
            'return document.getElementById("preview").toDataURL();'), 'the preview printed')

    def test_paint_undo_and_redo(self):
        self.load()
        self.open_file(SAMPLE)
        self.choose_pattern(5)  # solid colour 5
        self.assertEqual(self.el('offset-input').get_attribute('value'), '5')
        self.assertIn('no unsaved', self.text('file-state'))
        self.choose_colour(2)
        self.paint(3, 4)
        self.assertEqual(self.text('file-state'), 'unsaved changes')
        once = model.with_colour(self.sample, 5, 3, 4, 2)
        self.assertEqual(self.saved_patterns(), once)
        # The conversion follows the edit.
        expected, _ = self.native.convert(self.fixture('once.pat', once), '1', '1', '5')
        self.assertEqual(self.download('download-chr', 'sample-1-1-5.chr'), expected)

        self.chord([Keys.CONTROL], 'z')
        self.assertEqual(self.saved_patterns(), self.sample)
        self.assertIn('no unsaved', self.text('file-state'))
        self.chord([Keys.CONTROL], 'y')
        self.assertEqual(self.saved_patterns(), once)
        self.el('undo-button').click()
        self.assertEqual(self.saved_patterns(), self.sample)
        self.chord([Keys.CONTROL, Keys.SHIFT], 'z')
        self.assertEqual(self.saved_patterns(), once)

        # A drag is one step to undo, and leaves no gap between the pixels it crosses.
        self.choose_colour(6)
        x0, y0 = self.editor_pixel(0, 7)
        x1, _ = self.editor_pixel(7, 7)
        self.pointer_at('editor', x0, y0).click_and_hold().move_by_offset(int(x1 - x0), 0).release().perform()
        dragged = once
        for x in range(8):
            dragged = model.with_colour(dragged, 5, x, 7, 6)
        self.assertEqual(self.saved_patterns(), dragged)
        self.el('undo-button').click()
        self.assertEqual(self.saved_patterns(), once)
        self.el('redo-button').click()
        self.assertEqual(self.saved_patterns(), dragged)
        # A right click takes a pixel's colour and changes nothing (the pixel in view, not under the header).
        self.d.execute_script('arguments[0].scrollIntoView({ block: "center" });', self.el('editor'))
        px, py = self.editor_pixel(0, 0)
        self.pointer_at('editor', px, py).context_click().perform()
        self.assertEqual(self.colour_of_selected(), 5)
        self.assertEqual(self.saved_patterns(), dragged)

    def test_keyboard_alone_chooses_paints_and_undoes(self):
        self.load()
        self.open_file(SAMPLE)
        self.d.execute_script('document.getElementById("file-input").focus();')
        # Tab to the bank, then along it with the arrow keys.
        for _ in range(30):
            self.press(Keys.TAB)
            if self.d.execute_script('return document.activeElement.id') == 'bank':
                break
        self.assertEqual(self.d.execute_script('return document.activeElement.id'), 'bank')
        self.assertNotEqual(self.d.execute_script('return getComputedStyle(document.activeElement).outlineStyle'), 'none',
                            'the focused bank shows its focus')
        self.press(Keys.HOME, Keys.ARROW_DOWN, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)  # pattern 18
        self.assertIn('pattern 18 ', self.text('bank-selection'))
        self.assertEqual(self.el('offset-input').get_attribute('value'), '18')
        self.press(Keys.ENTER)  # to the editor
        self.assertEqual(self.d.execute_script('return document.activeElement.id'), 'editor')
        # Pixels (2, 1) and (1, 1) of pattern 18 are colours 4 and 7.
        self.press(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN, '1', Keys.SPACE)
        self.assertEqual(self.text('file-state'), 'unsaved changes')
        self.assertEqual(self.saved_patterns(), model.with_colour(self.sample, 18, 2, 1, 1))
        self.chord([Keys.CONTROL], 'z')
        self.assertIn('no unsaved', self.text('file-state'))
        self.d.execute_script('document.getElementById("editor").focus();')
        self.press(Keys.ARROW_LEFT, '4', Keys.ENTER)
        self.assertEqual(self.saved_patterns(), model.with_colour(self.sample, 18, 1, 1, 4))
        self.d.execute_script('document.getElementById("editor").focus();')
        self.press(Keys.ARROW_RIGHT, '0', 'p')  # (2, 1) is colour 4
        self.assertEqual(self.colour_of_selected(), 4)

    def test_a_whole_character_is_painted_across_its_patterns(self):
        self.load('#size=3&patnum=1&offset=16&bmp=0')
        self.open_file(SAMPLE)
        self.d.find_element(By.CSS_SELECTOR, 'label[for="scope-character"]').click()
        self.assertIn('patterns 16 to 19', self.text('editor-title'))
        cell = self.d.execute_script('return GlypharoDraw.editorCell(2, 2);')
        self.choose_colour(1)
        # Pixel (12, 9) of the 16x16 character is pixel (4, 1) of pattern 19.
        self.click_at('editor', 12 * cell + cell // 2, 9 * cell + cell // 2)
        edited = model.with_colour(self.sample, 19, 4, 1, 1)
        self.assertEqual(self.saved_patterns(), edited)
        expected, _ = self.native.convert(self.fixture('face.pat', edited), '3', '1', '16')
        self.assertEqual(self.download('download-chr', 'sample-3-1-16.chr'), expected)

    def test_a_finger_paints_too(self):
        self.load()
        self.open_file(SAMPLE)
        self.choose_pattern(30)
        self.choose_colour(1)
        x0, y0 = self.editor_pixel(0, 2)
        x1, _ = self.editor_pixel(3, 2)
        r = self.d.execute_script('var r = document.getElementById("editor").getBoundingClientRect(); return [r.left, r.top];')

        def touch(kind, x):
            points = [] if kind == 'touchEnd' else [{'x': r[0] + x, 'y': r[1] + y0, 'id': 1}]
            self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': kind, 'touchPoints': points})

        touch('touchStart', x0)
        for step in range(1, 4):
            touch('touchMove', x0 + (x1 - x0) * step / 3)
        touch('touchEnd', x1)
        edited = self.sample
        for x in range(4):
            edited = model.with_colour(edited, 30, x, 2, 1)
        self.assertEqual(self.saved_patterns(), edited)
        self.el('undo-button').click()
        self.assertEqual(self.saved_patterns(), self.sample, 'the touch stroke is one step')

    def test_a_phone_screen_shrinks_the_bank_and_the_editor_to_fit(self):
        with self.phone_screen(320, 640, 2):
            self.load()
            self.open_file(SAMPLE)
            self.assertLessEqual(self.d.execute_script('return document.documentElement.scrollWidth;'), 320)

            def tap_drawn(element_id, x, y, design_width, shrunk):
                r = self.d.execute_script(
                    'var e = document.getElementById(arguments[0]); e.scrollIntoView({ block: "center" });'
                    ' var r = e.getBoundingClientRect(); return [r.left, r.top, r.width];', element_id)
                if shrunk:
                    self.assertLess(r[2], design_width, 'drawn smaller than its size')
                k = r[2] / design_width
                self.tap({'x': r[0] + x * k, 'y': r[1] + y * k})

            bank_width = self.d.execute_script('return GlypharoDraw.BANK_WIDTH;')
            x, y = self.bank_point(37, 4, 4)
            tap_drawn('bank', x, y, bank_width, True)
            self.wait_for(lambda: 'pattern 37 ' in self.text('bank-selection'), 'pattern 37 chosen')
            self.choose_colour(1 if model.colour(self.sample, 37, 7, 6) != 1 else 2)
            cell = self.d.execute_script('return GlypharoDraw.editorCell(1, 1);')
            # Near the top left of pixel (7, 6), where a scale left out would land on its neighbours.
            tap_drawn('editor', 7 * cell + 4, 6 * cell + 4, 8 * cell + 1, True)
            self.assertEqual(self.saved_patterns(), model.with_colour(self.sample, 37, 7, 6, self.colour_of_selected()))

    def test_built_in_patterns_cannot_be_edited(self):
        self.load()
        self.open_file(SAMPLE)
        self.choose_pattern(257)
        self.assertTrue(self.shown('builtin-note'))
        self.assertIn('built in', self.text('bank-selection'))
        self.paint(3, 3)
        self.assertIn('cannot be edited', self.text('notices'))
        self.assertIn('no unsaved', self.text('file-state'))
        self.assertEqual(self.saved_patterns(), self.sample)
        self.choose_pattern(255)
        self.assertFalse(self.shown('builtin-note'))

    def test_edits_are_kept_across_a_reload_until_saved_or_discarded(self):
        self.load()
        self.open_file(SAMPLE)
        self.choose_pattern(8)
        self.choose_colour(5)
        self.paint(0, 0)
        edited = model.with_colour(self.sample, 8, 0, 0, 5)
        self.reload()
        self.assertTrue(self.shown('restore-offer'))
        self.assertIn('sample.pat', self.text('restore-text'))
        self.el('restore-button').click()
        self.assertEqual(self.text('file-name'), 'sample.pat')
        self.assertEqual(self.text('file-state'), 'unsaved changes')
        self.assertEqual(self.saved_patterns(), edited)
        # Still kept: a crash now loses nothing either.
        self.d.get('about:blank')
        self.load()
        self.assertTrue(self.shown('restore-offer'))
        self.el('discard-button').click()
        self.load()
        self.assertFalse(self.shown('restore-offer'))

        # A download is a copy offered, not a save: the page cannot tell whether the browser saved it, so
        # the edits stay kept and shown as not written into the opened file, until the user stops keeping them.
        self.open_file(SAMPLE)
        self.choose_pattern(9)
        self.paint(1, 1)
        saved = self.download('save-button', 'sample.pat')
        self.assertEqual(saved, model.with_colour(self.sample, 9, 1, 1, self.colour_of_selected()))
        notice = self.text('notices')
        for words in ('A copy was offered as a download, sample.pat', 'sample.pat on your disk is unchanged', 'file://'):
            self.assertIn(words, notice)
        self.assertEqual(self.text('file-state'), 'not written to sample.pat; a copy was offered as sample.pat')
        self.assertNotIn('no unsaved', self.text('file-status'))
        self.load()
        self.assertTrue(self.shown('restore-offer'))
        self.assertIn('a copy was offered as sample.pat', self.text('restore-offer'))
        self.el('restore-button').click()
        self.wait_for(lambda: self.shown('forget-button'), 'the edits restored')
        self.el('forget-button').click()
        self.assertIn('not kept', self.text('file-state'))
        self.load()
        self.assertFalse(self.shown('restore-offer'))

    def test_save_writes_into_a_file_opened_through_the_picker(self):
        """The File System Access path: the picker's handle is kept and written through."""
        self.load()
        fake_picker = """
            var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
            var refuse = arguments[1];
            window.__written = null;
            window.__picked = false;
            var handle = {
              kind: 'file', name: 'inplace.pat',
              getFile: function () { window.__picked = true; return Promise.resolve(new File([bytes], 'inplace.pat')); },
              createWritable: function () {
                if (refuse) return Promise.reject(new DOMException('The user said no.', 'NotAllowedError'));
                var parts = [];
                return Promise.resolve({
                  write: function (d) { parts.push(Array.from(new Uint8Array(d.buffer || d))); return Promise.resolve(); },
                  close: function () { window.__written = parts; return Promise.resolve(); },
                });
              },
            };
            window.showOpenFilePicker = function () { return Promise.resolve([handle]); };"""
        data = base64.b64encode(self.sample).decode()
        self.d.execute_script(fake_picker, data, False)
        self.d.find_element(By.ID, 'open-label').click()
        self.wait_for(lambda: self.text('file-name') == 'inplace.pat', 'the picked file')
        self.choose_pattern(12)
        self.choose_colour(3)
        self.paint(6, 6)
        self.chord([Keys.CONTROL], 's')
        self.wait_for(lambda: self.d.execute_script('return window.__written'), 'the write')
        written = self.d.execute_script('return window.__written')
        self.assertEqual(len(written), 1, 'one write of the whole file')
        self.assertEqual(bytes(written[0]), model.with_colour(self.sample, 12, 6, 6, 3))
        self.assertIn('Saved into inplace.pat', self.text('notices'))
        self.assertIn('no unsaved', self.text('file-state'))
        # A write the browser refuses falls back to a download, and says so.
        self.d.execute_script(fake_picker, data, True)
        self.d.find_element(By.ID, 'open-label').click()
        self.wait_for(lambda: self.d.execute_script('return window.__picked') and self.text('notices') == '',
                      'the picked file')
        self.paint(6, 6)
        self.assertEqual(self.download('save-button', 'inplace.pat'), model.with_colour(self.sample, 12, 6, 6, 3))
        self.assertIn('Could not write into inplace.pat', self.text('notices'))
        self.assertIn('inplace.pat on your disk is unchanged', self.text('notices'))
        self.assertIn('not written to inplace.pat', self.text('file-state'))

    def test_opening_over_unsaved_changes_asks_first(self):
        self.load()
        self.open_file(SAMPLE)
        self.choose_pattern(10)
        self.choose_colour(4)
        self.paint(2, 2)
        other = self.fixture('other.pat', b'\x00' * 6144)
        self.open_file(other)
        self.assertTrue(self.shown('replace-dialog'))
        self.assertIn('sample.pat has unsaved changes', self.text('replace-text'))
        self.el('replace-cancel').click()
        self.assertEqual(self.text('file-name'), 'sample.pat')
        self.assertEqual(self.text('file-state'), 'unsaved changes')
        self.open_file(other)
        self.el('replace-confirm').click()
        self.wait_for(lambda: self.text('file-name') == 'other.pat', 'the other file')
        self.assertIn('no unsaved', self.text('file-state'))
        self.assertEqual(self.saved_patterns(), b'\x00' * 6144)
        # A new file asks too, once there are changes.
        self.paint(0, 0)
        self.el('new-button').click()
        self.assertTrue(self.shown('replace-dialog'))
        self.el('replace-confirm').click()
        self.assertEqual(self.text('file-name'), 'untitled.pat')
        self.assertEqual(self.download('download-pat', 'untitled.pat'), b'\xff' * 6144)
        self.assertEqual(self.download('download-png', 'untitled.png'),
                         self.native.export(self.fixture('none.pat', b'')))

    def test_a_png_opens_by_its_signature_and_imports_as_glypharo_png_does(self):
        edited = model.with_colour(self.sample, 40, 2, 3, 6)
        picture = png_bytes(sheet_rows(edited, scale=2))
        # Named .pat: the page goes by the bytes, not the name.
        path = self.fixture('drawn.pat', picture)
        expected, message = self.native.import_png(self.fixtures, 'drawn.pat')
        self.assertEqual(expected, edited, message)
        self.load('#size=1&patnum=1&offset=40&bmp=0')
        self.open_file(path)
        self.assertIn('Opened the picture drawn.pat', self.text('notices'))
        self.assertEqual(self.saved_patterns(), expected)
        # By a drop, too.
        self.d.execute_script("""
            var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
            var dt = new DataTransfer();
            dt.items.add(new File([bytes], 'dropped.png', { type: 'image/png' }));
            document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
            """, base64.b64encode(png_bytes(sheet_rows(self.sample))).decode())
        self.wait_for(lambda: self.text('file-name') == 'dropped.png', 'the dropped picture')
        self.assertEqual(self.download('download-pat', 'dropped.pat'), self.sample)

    def test_by_palette_index_reads_an_indexed_png_as_import_by_index_does(self):
        # Every entry the same grey: by what the pixels show, no pattern colour; by index, the sample.
        self.load()
        path = self.open_refused('grey.png', indexed_png_bytes(self.sample, [(128, 128, 128)] * 8))
        by_index, _ = self.native.import_png(self.fixtures, 'grey.png', by_index=True)
        self.assertEqual(by_index, self.sample)
        self.d.find_element(By.CSS_SELECTOR, 'label[for="by-index"]').click()
        self.open_file(path)
        self.assertEqual(self.text('file-name'), 'grey.png')
        self.assertEqual(self.download('download-pat', 'grey.pat'), by_index)

    def test_a_refused_png_shows_the_importers_message_and_its_pixels(self):
        rows = sheet_rows(self.sample)
        off = [(11, 13), (40, 70), (127, 127)]
        for x, y in off:
            rows[y][x] = (0xFE, 0xFF, 0xFF)
        scaled = sheet_rows(self.sample, scale=2)
        scaled[2 * 6 + 1][2 * 5] = (255, 255, 255) if scaled[12][10] != (255, 255, 255) else (0, 0, 0)
        cases = [
            # name, picture, the pattern pixels that must be marked
            ('colours.png', png_bytes(rows), set(off)),
            ('blocks.png', png_bytes(scaled), {(5, 6)}),
            ('size.png', png_bytes([[(0, 0, 0)] * 100] * 50), set()),
            ('cut.png', png_bytes(rows)[:300], set()),
        ]
        self.load()
        self.open_file(SAMPLE)
        for name, data, marked in cases:
            with self.subTest(name=name):
                self.open_refused(name, data)
                self.assertEqual(self.text('file-name'), 'sample.pat', 'a refused picture replaces nothing')
                got = self.d.execute_script("""
                    var c = document.getElementById('refused-marks');
                    if (c.hidden) return [];
                    var r = c.width / 128, d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, out = [];
                    for (var y = 0; y < 128; y++) for (var x = 0; x < 128; x++) {
                      var i = (y * r * c.width + x * r) * 4;
                      if (d[i] === 255 && d[i + 1] === 43 && d[i + 2] === 214 && d[i + 3] === 255) out.push([x, y]);
                    }
                    return out;""")
                self.assertEqual({tuple(p) for p in got}, marked)
                if marked:
                    # The marks lie over the picture, which the browser shows as it is.
                    img, marks, natural = self.d.execute_script("""
                        var i = document.getElementById('refused-image'), m = document.getElementById('refused-marks');
                        var a = i.getBoundingClientRect(), b = m.getBoundingClientRect();
                        return [[a.x, a.y, a.width, a.height], [b.x, b.y, b.width, b.height], i.naturalWidth];""")
                    self.assertEqual(img, marks)
                    self.assertEqual(natural, 128 if name == 'colours.png' else 256)
                self.el('refused-close').click()

    def test_pen_view_shows_the_pens_as_converted(self):
        self.load()
        self.open_file(SAMPLE)
        points = []
        expected_colours = []
        expected_pens = []
        for p, x, y in [(c, x, y) for c in range(8) for x, y in ((0, 0), (1, 0), (2, 5), (3, 5))] + \
                [(261, 0, 0), (261, 1, 0), (256, 3, 6)]:
            points.append(self.bank_point(p, x, y))
            c = model.colour(self.sample, p, x, y)
            expected_colours.append(COLOUR_RGB[c])
            expected_pens.append(PEN_RGB[model.pen(c, x, y)])
        self.assertEqual(self.canvas_colours('bank', points), expected_colours)
        self.d.find_element(By.CSS_SELECTOR, 'label[for="pen-view"]').click()
        self.assertEqual(self.canvas_colours('bank', points), expected_pens)
        # Colour 3's checkerboard in the editor as well.
        self.choose_pattern(3)
        got = self.canvas_colours('editor', [self.editor_pixel(x, y) for y in range(2) for x in range(2)])
        self.assertEqual(got, [PEN_RGB[0], PEN_RGB[1], PEN_RGB[1], PEN_RGB[0]])

    def test_the_command_line_runs_in_a_shell_as_shown(self):
        """The command line shown for a file of any name, pasted into sh in
        the file's folder, writes the conversion into the file that the page
        downloads it as, and nothing else."""
        self.load('#size=1&patnum=2&offset=20&bmp=0')
        names = ["it's.pat", "'quoted' twice's.pat", 'say "hi" $HOME `id` ;.pat', '-dash.pat',
                 'a b\\c*?.pat', 'plain_name.pat']
        path_env = os.path.dirname(self.native.glypharo) + os.pathsep + os.environ.get('PATH', '')
        for name in names:
            with self.subTest(name=name):
                self.open_file(self.fixture(name, self.sample), name)
                for bmp, ext in ((False, 'chr'), (True, 'bmp'))[:2 if name == names[0] else 1]:
                    self.set_operands('1', '2', '20', bmp)
                    command = self.text('command-line')
                    self.assertEqual(command.split(' ')[0], 'glypharo')
                    folder = tempfile.mkdtemp(prefix='glypharo-shell-', dir=self.downloads)
                    shutil.copy(SAMPLE, os.path.join(folder, name))
                    run = subprocess.run(['/bin/sh', '-c', command], cwd=folder, capture_output=True,
                                         env=dict(os.environ, PATH=path_env), timeout=30)
                    self.assertEqual((run.returncode, run.stderr), (0, b''), command)
                    written = self.text('download-%s-name' % ext)
                    self.assertTrue(written.endswith('-1-2-20.' + ext), written)
                    self.assertEqual(sorted(os.listdir(folder)), sorted([name, written]), command)
                    with open(os.path.join(folder, written), 'rb') as f:
                        self.assertEqual(f.read(), self.native.convert(SAMPLE, '1', '2', '20', bmp)[0])

    def test_the_address_holds_the_operands(self):
        self.load('#size=3&patnum=4&offset=0&bmp=1')
        values = [self.el(i).get_attribute('value') for i in ('size-input', 'patnum-input', 'offset-input')]
        self.assertEqual(values, ['3', '4', '0'])
        self.assertTrue(self.el('bmp-input').is_selected())
        self.assertEqual(self.text('command-line'), 'glypharo untitled.pat untitled-3-4-0.bmp 3 4 0 -b')
        self.d.execute_script('location.hash = "#size=0&patnum=2&offset=8&bmp=0";')
        self.wait_for(lambda: self.text('command-line') == 'glypharo untitled.pat untitled-0-2-8.chr 0 2 8',
                      'the new fragment to apply')
        self.type_into('patnum-input', '12')
        self.assertEqual(self.d.execute_script('return location.hash'), '#size=0&patnum=12&offset=8&bmp=0')
        # A link with refused operands reproduces the refusal.
        self.load('#size=0&patnum=300&offset=0')
        self.assertEqual(self.text('limit-message'), 'offset and patnum reach outside patterns 0..261')

    def test_axe_finds_no_violation(self):
        self.load()
        self.axe_clean('a new page')
        self.open_file(SAMPLE)
        self.d.find_element(By.CSS_SELECTOR, 'label[for="pen-view"]').click()
        self.d.find_element(By.CSS_SELECTOR, 'label[for="scope-character"]').click()
        self.set_operands('0', '300', '0', True)
        self.axe_clean('the sample in the pen view, refused operands')
        self.set_operands('3', '4', '16', True)
        self.d.find_element(By.CSS_SELECTOR, 'label[for="scope-pattern"]').click()
        self.choose_colour(0 if model.colour(self.sample, 16, 1, 1) else 7)
        self.paint(1, 1)
        self.assertEqual(self.text('file-state'), 'unsaved changes')
        rows = sheet_rows(self.sample)
        rows[3][3] = (1, 2, 3)
        self.open_file(self.fixture('off.png', png_bytes(rows)))
        self.wait_for(lambda: self.shown('refused'), 'the refusal')
        self.axe_clean('a refused picture, unsaved changes')
        self.reload()
        self.assertTrue(self.shown('restore-offer'))
        self.axe_clean('the kept work offered back')
        self.el('new-button').click()
        self.assertTrue(self.shown('replace-dialog'))
        self.axe_clean('the question before a new file while kept work is offered')
        self.el('replace-cancel').click()
        self.open_file(SAMPLE)
        self.choose_pattern(5)  # solid colour 5
        self.choose_colour(2)
        self.paint(2, 2)
        self.open_file(self.fixture('other.pat', b'\0' * 6144))
        self.assertTrue(self.shown('replace-dialog'))
        self.axe_clean('the question before unsaved work is put aside')
        self.el('replace-confirm').click()
        self.wait_for(lambda: self.text('file-name') == 'other.pat', 'the other file')
        self.axe_clean('two pieces of kept work offered')

    def test_the_single_file_stands_alone_under_its_hashes(self):
        self.load()
        found = self.d.execute_script("""return {
            files: Array.from(document.querySelectorAll('script[src], link, img[src]')).map(function (e) { return e.outerHTML.slice(0, 80); }),
            blocks: document.querySelectorAll('script, style').length,
            policy: document.querySelector('meta[http-equiv=Content-Security-Policy]').content };""")
        self.assertEqual(found['files'], [])
        policy = found['policy']
        self.assertEqual(len(re.findall(r"'sha256-[A-Za-z0-9+/=]+'", policy)), found['blocks'])
        for word in ("'self'", "'unsafe-inline'", "'unsafe-eval'"):
            self.assertNotIn(word, policy)
        self.assertIn("default-src 'none'", policy)
        # No style attribute in the HTML itself, which the hashes would refuse (scripts may set element.style).
        with open(self.page, encoding='utf-8') as f:
            markup = re.sub(r'<(script|style)\b.*?</\1>', '', f.read(), flags=re.S | re.I)
        self.assertIsNone(re.search(r'<[^>]*\sstyle\s*=', markup))

    def test_the_page_as_a_folder_works_alike(self):
        if not os.path.exists(FOLDER_PAGE):
            missing('GLYPHARO_FOLDER_PAGE', 'no folder page ' + FOLDER_PAGE)
        self.load('#size=2&patnum=1&offset=20&bmp=1', page=FOLDER_PAGE)
        self.open_file(SAMPLE)
        expected, _ = self.native.convert(SAMPLE, '2', '1', '20', True)
        self.assertEqual(self.download('download-bmp', 'sample-2-1-20.bmp'), expected)
        policy = self.d.execute_script(
            'return document.querySelector("meta[http-equiv=Content-Security-Policy]").content;')
        self.assertIn("script-src 'self' 'wasm-unsafe-eval'", policy)
        self.assertNotIn('unsafe-inline', policy)
        self.assertNotIn("'unsafe-eval'", policy)


    def test_the_folder_page_from_a_web_server(self):
        if not os.path.exists(FOLDER_PAGE):
            missing('GLYPHARO_FOLDER_PAGE', 'no folder page ' + FOLDER_PAGE)

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(
            ('127.0.0.1', 0), functools.partial(Quiet, directory=os.path.dirname(FOLDER_PAGE)))
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.load('#size=3&patnum=1&offset=16&bmp=0', url='http://127.0.0.1:%d/index.html' % server.server_port)
            self.open_file(SAMPLE)
            expected, _ = self.native.convert(SAMPLE, '3', '1', '16')
            self.assertEqual(self.download('download-chr', 'sample-3-1-16.chr'), expected)
            self.assertEqual(self.download('download-png', 'sample.png'), self.native.export(SAMPLE))
            self.assertEqual(self.d.execute_script('return window.__cspViolations;'), [])
        finally:
            self.d.get('about:blank')
            server.shutdown()
            server.server_close()
            thread.join(10)


if __name__ == '__main__':
    unittest.main()
