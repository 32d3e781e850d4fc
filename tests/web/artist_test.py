#!/usr/bin/python3
"""The page in an artist's hands: the operands in words, the editor that
follows the conversion, the preview's zoom and colours, a phone's screen,
and axe in each of these states; in headless Chromium through Selenium
(the environment of page_case.py)."""

import re
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from page_case import COLOUR_RGB, PEN_RGB, SAMPLE, PageTestCase, model, planar_pens, png_bytes, sheet_rows

GREY = ['#000000', '#555555', '#aaaaaa', '#ffffff']


class ArtistTest(PageTestCase):

    def choose_size(self, text):
        Select(self.el('size-choice')).select_by_visible_text(text)

    def test_operands_in_words_with_their_limits(self):
        self.load()
        self.open_file(SAMPLE)
        options = [o.text for o in Select(self.el('size-choice')).options]
        self.assertEqual(options, ['8×8, 1 plane (code 0)', '8×8, 2 planes (code 1)', '16×8, 2 planes (code 2)',
                                   '16×16, 2 planes (code 3)'])
        self.assertEqual(self.d.find_elements(By.CSS_SELECTOR, 'header #by-index'), [], 'the PNG rule is not in the header')
        for choice, code in (('16×16, 2 planes (code 3)', '3'), ('8×8, 1 plane (code 0)', '0')):
            with self.subTest(size=choice):
                self.choose_size(choice)
                self.assertEqual(self.el('size-input').get_attribute('value'), code)
                self.assertEqual(self.text('command-line').split(' ')[3], code)
        # A code typed shows the shape it makes in the list, and the limits follow the operands.
        for code, offset, shape in (('7', '20', '16×16, 2 planes (code 3)'), ('2', '255', '16×8, 2 planes (code 2)'),
                                    ('1', '0', '8×8, 2 planes (code 1)')):
            with self.subTest(code=code, offset=offset):
                self.type_into('size-input', code)
                self.type_into('offset-input', offset)
                self.assertEqual(Select(self.el('size-choice')).first_selected_option.text, shape)
                fit = int(re.match(r'0 to (\d+) from', self.text('patnum-meaning')).group(1))
                self.assertTrue(self.native.accepts(SAMPLE, code, fit, offset))
                self.assertFalse(self.native.accepts(SAMPLE, code, fit + 1, offset))
                last = int(re.match(r'0 to (\d+) for this size', self.text('offset-meaning')).group(1))
                self.assertTrue(self.native.accepts(SAMPLE, code, 1, last))
                self.assertFalse(self.native.accepts(SAMPLE, code, 1, last + 1))
        # The PNG rule shows where a PNG is opened.
        self.assertFalse(self.shown('png-rule'))
        rows = sheet_rows(self.sample)
        self.open_file(self.fixture('sheet.png', png_bytes(rows)))
        self.assertTrue(self.shown('png-rule'))
        self.assertIn('palette index', self.text('png-rule-help'))
        self.axe_clean('the operands in words, the PNG rule shown')

    def test_the_editor_follows_the_conversion(self):
        self.load()
        self.open_file(SAMPLE)
        self.choose_size('16×16, 2 planes (code 3)')
        self.type_into('offset-input', '16')
        self.assertIn('patterns 16 to 19', self.text('editor-title'))
        cell = self.d.execute_script('return GlypharoDraw.editorCell(2, 2);')
        self.choose_colour(1)
        # Pixel (12, 9) of the 16x16 character is pixel (4, 1) of pattern 19.
        self.click_at('editor', 12 * cell + cell // 2, 9 * cell + cell // 2)
        self.assertEqual(self.saved_patterns(), model.with_colour(self.sample, 19, 4, 1, 1))
        # And the other way: a pattern chosen in the bank is the first pattern.
        self.choose_pattern(40)
        self.assertEqual(self.el('offset-input').get_attribute('value'), '40')
        self.assertIn('patterns 40 to 43', self.text('editor-title'))

    def test_the_preview_in_the_colours_chosen_beside_its_source(self):
        self.load('#size=3&patnum=65&offset=0&bmp=0')
        self.open_file(SAMPLE)
        expected, _ = self.native.convert(SAMPLE, '3', '65', '0')
        pens = [PEN_RGB.index(c) for row in planar_pens(expected, 3) for c in row]
        own = ['#102030', '#405060', '#708090', '#a0b0c0']
        for palette, colours in (('bmp', PEN_RGB), ('grey', GREY), ('own', own)):
            with self.subTest(palette=palette):
                if palette == 'own':
                    for pen, c in enumerate(own):
                        self.d.execute_script('var e = document.getElementById(arguments[0]); e.value = arguments[1];'
                                              ' e.dispatchEvent(new Event("input"));', 'own-pen-%d' % pen, c)
                else:
                    self.d.find_element(By.CSS_SELECTOR, 'label[for="palette-%s"]' % palette).click()
                self.assertSameCells(self.preview_cells('preview', 3, 65), [colours[p] for p in pens], 16,
                                     'the output in the ' + palette + ' colours')
        self.assertIn('palette=own', self.d.execute_script('return location.hash'))
        # Every character can be reached: the rows wrap, and scroll with a shade at the edge.
        Select(self.el('preview-zoom')).select_by_value('2')
        columns = int(self.el('preview').get_attribute('data-columns'))
        self.assertGreater(columns, 1)
        self.assertSameCells(self.preview_cells('preview', 3, 65), [own[p] for p in pens], 16, 'at zoom 2')
        # The source characters beside, in their eight colours (the file's 64; the 65th is of built-in patterns).
        source = [COLOUR_RGB[model.colour(self.sample, c * 4 + (y // 8) * 2 + x // 8, x % 8, y % 8)]
                  for c in range(64) for y in range(16) for x in range(16)]
        self.assertSameCells(self.preview_cells('preview-source', 3, 64), source, 16, 'the source characters')
        # A zoom chosen: the characters drawn at it.
        Select(self.el('preview-zoom')).select_by_value('12')
        width = self.d.execute_script('return document.getElementById("preview").getBoundingClientRect().width;')
        columns = int(self.el('preview').get_attribute('data-columns'))
        # Characters of 16x16 at 12 CSS pixels a pixel, a pattern pixel apart.
        self.assertEqual(width, columns * (16 * 12 + 12) - 12)
        # Each canvas holds a pixel a picture pixel; the browser shows it zoomed, and must keep
        # the pixels sharp: a whole number of CSS pixels each, never smoothed.
        for element_id, px in (('preview', 12), ('preview-source', 12)):
            shown = self.d.execute_script(
                'var c = document.getElementById(arguments[0]); var r = c.getBoundingClientRect();'
                'return [r.width / c.width, r.height / c.height, getComputedStyle(c).imageRendering];', element_id)
            self.assertEqual(shown, [px, px, 'pixelated'], element_id)
        self.assertSameCells(self.preview_cells('preview', 3, 65), [own[p] for p in pens], 16, 'at zoom 12')
        self.axe_clean('the preview in colours of ones own, zoomed')
        # The choice is kept with the work.
        self.choose_pattern(3)
        self.choose_colour(6 if model.colour(self.sample, 3, 0, 0) != 6 else 1)
        self.paint(0, 0)
        self.d.get('about:blank')
        self.load()
        self.assertTrue(self.el('palette-bmp').is_selected())
        self.el('restore-button').click()
        self.assertTrue(self.el('palette-own').is_selected())
        self.assertEqual(self.el('own-pen-2').get_attribute('value'), own[2])
        # And a link holds it.
        self.d.get('about:blank')
        self.load('#size=1&patnum=2&offset=0&bmp=1&palette=grey&zoom=4')
        self.assertTrue(self.el('palette-grey').is_selected())
        self.assertEqual(self.el('preview-zoom').get_attribute('value'), '4')

    def test_the_preview_draws_what_its_plain_form_draws(self):
        self.load()
        self.open_file(SAMPLE)
        for size, patnum, columns, px in (('3', '65', 5, 3), ('0', '256', 16, 1), ('2', '7', 1, 2)):
            with self.subTest(size=size, patnum=patnum):
                self.set_operands(size, patnum, '0', False)
                differ = self.d.execute_script("""
                    var P = GlypharoPage, out = P.conversion.lastOutputs, g = P.g;
                    var picture = g.readOutput(out.planar, out.o.size);
                    var drawn = [document.createElement('canvas'), document.createElement('canvas')];
                    P.preview.drawCharacters(drawn[0], picture, out.o.patnum, g.penColours, arguments[1], arguments[0]);
                    P.preview.drawCharactersPlainly(drawn[1], picture, out.o.patnum, g.penColours, arguments[1], arguments[0]);
                    var d = drawn.map(function (c) { return c.getContext('2d').getImageData(0, 0, c.width, c.height).data; });
                    if (d[0].length !== d[1].length) return 'sizes differ';
                    for (var i = 0; i < d[0].length; i++) if (d[0][i] !== d[1][i]) return 'byte ' + i;
                    return null;""", columns, px)
                self.assertIsNone(differ)

    def test_a_phone_screen(self):
        with self.phone_screen(390, 844, 3):
            self.load()
            self.open_file(SAMPLE)
            header = self.d.execute_script('return document.querySelector("header").getBoundingClientRect().height;')
            self.assertLessEqual(header, 48, 'the header is one line')
            self.assertLessEqual(self.d.execute_script('return document.documentElement.scrollWidth;'), 390)
            small = self.d.execute_script("""
                return Array.from(document.querySelectorAll('button, select, input, .button')).map(function (e) {
                  // A control drawn by its label (the colour swatches) is hit by the label.
                  var r = e.getBoundingClientRect();
                  return r.width <= 1 && e.labels && e.labels.length ? e.labels[0] : e;
                }).filter(function (e) {
                  var r = e.getBoundingClientRect(), s = getComputedStyle(e);
                  return !e.classList.contains('file-input') && r.width > 0 && s.visibility !== 'hidden' &&
                    (r.width < 24 || r.height < 24);
                }).map(function (e) { var r = e.getBoundingClientRect(); return (e.id || e.outerHTML.slice(0, 60)) + ' ' + r.width + 'x' + r.height; });""")
            self.assertEqual(small, [], 'targets under 24x24 CSS px')
            # The preview (its summary, its choices, the picture) right under the editor.
            gap = self.d.execute_script(
                'return document.getElementById("result").getBoundingClientRect().top -'
                ' document.querySelector(".editor-panel").getBoundingClientRect().bottom;')
            self.assertLess(gap, 100, 'CSS px from the editor to the preview')
            # The cursor's line keeps its height as its text wraps, and shows all of it: nothing
            # under the editor moves while the cursor does.
            lines = self.d.execute_script("""
                var line = document.getElementById('editor-cursor');
                var seen = [];
                [GlypharoPage.g.BANK_PATTERNS - 1, 0].forEach(function (p) {
                  GlypharoPage.bank.choose(p);
                  seen.push([line.textContent, line.getBoundingClientRect().height, line.scrollHeight, line.clientHeight]);
                });
                return seen;""")
            self.assertIn('built in', lines[0][0])
            self.assertEqual(lines[0][1], lines[1][1], lines)
            for text, _, scroll, client in lines:
                self.assertLessEqual(scroll, client, 'the cursor line cut short: ' + text)
            # Large patterns: a finger's width a pattern, and a tap lands on its pattern.
            self.d.find_element(By.CSS_SELECTOR, 'label[for="bank-large"]').click()
            r = self.d.execute_script(
                'var e = document.getElementById("bank"); e.scrollIntoView({ block: "center", inline: "start" });'
                ' var r = e.getBoundingClientRect(); return [r.left, r.top, r.width];')
            k = r[2] / self.d.execute_script('return GlypharoDraw.BANK_WIDTH;')
            step = (self.bank_point(1)[0] - self.bank_point(0)[0]) * k
            self.assertGreaterEqual(step, 40, 'CSS px from one pattern to the next')
            x, y = self.bank_point(35, 4, 4)
            self.tap({'x': r[0] + x * k, 'y': r[1] + y * k})
            self.wait_for(lambda: 'pattern 35 ' in self.text('bank-selection'), 'pattern 35 chosen')
            self.axe_clean('a phone, large patterns')

    def test_a_choice_from_the_address_is_kept_with_the_work(self):
        """Edits made, then the palette and zoom changed in the address (a link followed, the
        fragment typed): the kept work holds that choice, as it holds one made on the page."""
        self.load()
        self.open_file(SAMPLE)
        self.choose_pattern(3)
        self.choose_colour(6 if model.colour(self.sample, 3, 0, 0) != 6 else 1)
        self.paint(0, 0)
        self.d.execute_script('location.hash = "#size=1&patnum=2&offset=0&bmp=1&palette=grey&zoom=12";')
        self.wait_for(lambda: self.el('palette-grey').is_selected(), 'the choice from the address')
        self.d.get('about:blank')
        self.load()
        self.assertTrue(self.el('palette-bmp').is_selected())
        self.el('restore-button').click()
        self.assertTrue(self.el('palette-grey').is_selected())
        self.assertEqual(self.el('preview-zoom').get_attribute('value'), '12')


if __name__ == '__main__':
    unittest.main()
