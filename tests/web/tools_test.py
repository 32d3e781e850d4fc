#!/usr/bin/python3
"""The editor's tools in headless Chromium, used as artists use them: the
mouse, a pen, a finger and the keyboard, also with the CPU slowed down 4x.
After every tool the pattern file's bytes must be what a model of the tool
over the file's pixels gives; undo takes each back as one step, and the
kept work brings the last state back after a reload.

Environment: that of page_case.py (GLYPHARO_PAGE, GLYPHARO_NATIVE_DIR,
GLYPHARO_AXE, GLYPHARO_CHROMIUM, GLYPHARO_CHROMEDRIVER).
"""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_case import SAMPLE, PageTestCase, model


class Area:
    """The editor's pixels over the pattern file's model (tests/support):
    across x down patterns from first, pixel (ex, ey) being pixel
    (ex % 8, ey % 8) of its pattern; only file patterns 0..255 take a
    colour."""

    def __init__(self, first, across=1, down=1):
        self.first, self.across, self.down = first, across, down
        self.width, self.height = 8 * across, 8 * down

    def pattern(self, ex, ey):
        return self.first + (ey // 8) * self.across + ex // 8

    def get(self, data, ex, ey):
        return model.colour(data, self.pattern(ex, ey), ex % 8, ey % 8)

    def put(self, data, ex, ey, c):
        if 0 <= ex < self.width and 0 <= ey < self.height and self.pattern(ex, ey) < 256:
            return model.with_colour(data, self.pattern(ex, ey), ex % 8, ey % 8, c)
        return data

    def grid(self, data, x, y, w, h):
        return [[self.get(data, x + i, y + j) for i in range(w)] for j in range(h)]

    def put_grid(self, data, x, y, grid):
        for j, row in enumerate(grid):
            for i, c in enumerate(row):
                data = self.put(data, x + i, y + j, c)
        return data


def line_model(a, b):
    """The pixels of a line from a to b without gaps: one a step along its
    longer side, each the nearest to the true line (the cases hold no ties)."""
    (x0, y0), (x1, y1) = a, b
    n = max(abs(x1 - x0), abs(y1 - y0))
    if n == 0:
        return [(x0, y0)]
    return [(x0 + round_half_away((x1 - x0) * i / n), y0 + round_half_away((y1 - y0) * i / n)) for i in range(n + 1)]


def round_half_away(v):
    return int(v + 0.5) if v >= 0 else -int(-v + 0.5)


def model_line(area, data, a, b, c):
    for x, y in line_model(a, b):
        data = area.put(data, x, y, c)
    return data


def model_rectangle(area, data, a, b, c, filled):
    x0, x1 = sorted((a[0], b[0]))
    y0, y1 = sorted((a[1], b[1]))
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if filled or x in (x0, x1) or y in (y0, y1):
                data = area.put(data, x, y, c)
    return data


def model_fill(area, data, at, c, within_pattern):
    start = area.get(data, *at)
    x0, y0 = ((at[0] // 8) * 8, (at[1] // 8) * 8) if within_pattern else (0, 0)
    x1, y1 = (x0 + 8, y0 + 8) if within_pattern else (area.width, area.height)
    seen, todo = set(), [at]
    while todo:
        x, y = todo.pop()
        if (x, y) in seen or not (x0 <= x < x1 and y0 <= y < y1) or area.get(data, x, y) != start:
            continue
        seen.add((x, y))
        todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    for x, y in seen:
        data = area.put(data, x, y, c)
    return data, seen


class ToolsTest(PageTestCase):

    # ---- driving the page as a person does -------------------------------

    def doc_bytes(self):
        return bytes(self.d.execute_script('return Array.from(GlypharoPage.doc.bytes);'))

    def cell(self):
        return self.d.execute_script('var g = GlypharoPage.editor.geometry(); return g.cell;')

    def editor_point(self, at):
        """The CSS point in the middle of editor pixel at, in the page."""
        cell = self.cell()
        r = self.d.execute_script('var r = document.getElementById("editor").getBoundingClientRect(); '
                                  'return [r.left, r.top, r.width / (arguments[0] + 1)];',
                                  self.d.execute_script('var g = GlypharoPage.editor.geometry(); '
                                                        'return 8 * g.across * g.cell;'))
        return r[0] + (at[0] + 0.5) * cell * r[2], r[1] + (at[1] + 0.5) * cell * r[2]

    def drag(self, points, via='mouse'):
        """Presses at the first editor pixel, moves through the others and lifts."""
        self.d.execute_script('document.getElementById("editor").scrollIntoView({block: "nearest"});')
        xy = [self.editor_point(p) for p in points]
        if via == 'touch':
            self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart',
                                                                'touchPoints': [{'x': xy[0][0], 'y': xy[0][1]}]})
            for x, y in xy[1:]:
                self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchMove',
                                                                    'touchPoints': [{'x': x, 'y': y}]})
            self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
            return
        kind = 'pen' if via == 'pen' else 'mouse'
        common = {'pointerType': kind, 'button': 'left'}
        self.d.execute_cdp_cmd('Input.dispatchMouseEvent', dict(common, type='mouseMoved', x=xy[0][0], y=xy[0][1],
                                                                button='none'))
        self.d.execute_cdp_cmd('Input.dispatchMouseEvent', dict(common, type='mousePressed', x=xy[0][0], y=xy[0][1],
                                                                buttons=1, clickCount=1))
        for x, y in xy[1:]:
            self.d.execute_cdp_cmd('Input.dispatchMouseEvent', dict(common, type='mouseMoved', x=x, y=y, buttons=1))
        self.d.execute_cdp_cmd('Input.dispatchMouseEvent', dict(common, type='mouseReleased', x=xy[-1][0],
                                                                y=xy[-1][1], buttons=0, clickCount=1))

    def focus_editor(self):
        self.d.execute_script('document.getElementById("editor").focus();')

    def cursor_to(self, at):
        """Moves the editor's cursor to at with the arrow keys."""
        self.focus_editor()
        x, y = self.d.execute_script('return [GlypharoPage.cursor.x, GlypharoPage.cursor.y];')
        keys = ([Keys.ARROW_RIGHT] * (at[0] - x) + [Keys.ARROW_LEFT] * (x - at[0]) +
                [Keys.ARROW_DOWN] * (at[1] - y) + [Keys.ARROW_UP] * (y - at[1]))
        if keys:
            self.press(*keys)

    def keys_at(self, points):
        """Space at each editor pixel in turn, moving there with the arrows."""
        for p in points:
            self.cursor_to(p)
            self.press(Keys.SPACE)

    def tool(self, letter, shift=False):
        self.focus_editor()
        if shift:
            self.chord([Keys.SHIFT], letter)
        else:
            self.press(letter)

    def colour(self, c):
        self.focus_editor()
        self.press(str(c))

    def character(self, size, first):
        """The editor on the character of size from pattern first."""
        self.type_into('size-input', str(size))
        self.choose_pattern(first)
        if not self.el('scope-character').is_selected():
            self.d.find_element(By.CSS_SELECTOR, 'label[for="scope-character"]').click()

    def undo(self):
        self.focus_editor()
        self.chord([Keys.CONTROL], 'z')

    def redo(self):
        self.focus_editor()
        self.chord([Keys.CONTROL], 'y')

    def run_steps(self, steps, start):
        """Runs each (what, act, model) in turn, holding the bytes to the
        model after each; then undoes them one by one back to start, redoes
        them all, and reloads to get the kept work back."""
        states = [start]
        for what, act, step_model in steps:
            act()
            expected = step_model(states[-1])
            self.assertNotEqual(expected, states[-1], what + ': the case changes nothing')
            got = self.doc_bytes()
            if got != expected:
                diff = [(p, x, y, model.colour(got, p, x, y), model.colour(expected, p, x, y))
                        for p in range(256) for y in range(8) for x in range(8)
                        if model.colour(got, p, x, y) != model.colour(expected, p, x, y)]
                self.fail('%s: %d pixels differ from the model, first (pattern, x, y, page, model): %s'
                          % (what, len(diff), diff[:6]))
            states.append(expected)
        for i in range(len(steps), 0, -1):
            self.undo()
            self.assertEqual(self.doc_bytes(), states[i - 1], 'undo of ' + steps[i - 1][0])
        for i in range(len(steps)):
            self.redo()
            self.assertEqual(self.doc_bytes(), states[i + 1], 'redo of ' + steps[i][0])
        self.reload()
        self.wait_for(lambda: self.shown('restore-offer'), 'the kept work offered back')
        self.d.execute_script('window.scrollTo(0, 0);')
        self.el('restore-button').click()
        self.assertEqual(self.doc_bytes(), states[-1], 'the kept work after a reload')
        self.assertEqual(self.saved_patterns(), states[-1], 'the pattern file saved')
        return states

    def fill(self, area, data, at, c, within_pattern):
        """The model's fill, which must stop at the pattern's border where
        the page's would have crossed it, or cross it."""
        filled, seen = model_fill(area, data, at, c, within_pattern)
        crossing = model_fill(area, data, at, c, False)[1]
        patterns = {area.pattern(x, y) for x, y in crossing}
        self.assertGreater(len(patterns), 1, 'a fill at %s that crosses no border tells nothing' % (at,))
        return filled

    # ---- the tests -------------------------------------------------------

    def test_each_tool_gives_the_bytes_of_the_model_and_undoes_as_one_step(self):
        """On the 16x16 face of the sample (patterns 16 to 19): every tool,
        each across the patterns' borders, by mouse, pen, finger and keys."""
        self.load('#size=3&patnum=1&offset=16&bmp=0')
        self.open_file(SAMPLE)
        self.character(3, 16)
        face = Area(16, 2, 2)
        other = Area(40, 2, 2)
        steps = [
            ('a line dragged with the mouse', lambda: (self.tool('l'), self.colour(1), self.drag(
                [(1, 2), (6, 6), (14, 9)])),
             lambda b: model_line(face, b, (1, 2), (14, 9), 1)),
            ('a line by keys, Space at each end', lambda: (self.keys_at([(15, 0), (3, 15)])),
             lambda b: model_line(face, b, (15, 0), (3, 15), 1)),
            ('a rectangle drawn with a pen', lambda: (self.tool('u'), self.colour(2), self.drag(
                [(2, 3), (9, 6), (12, 13)], 'pen')),
             lambda b: model_rectangle(face, b, (2, 3), (12, 13), 2, False)),
            ('a filled rectangle with a finger', lambda: (self.tool('u', shift=True), self.colour(5), self.drag(
                [(13, 1), (10, 5), (6, 9)], 'touch')),
             lambda b: model_rectangle(face, b, (13, 1), (6, 9), 5, True)),
            ('a fill within one pattern', lambda: (self.tool('g'), self.colour(6), self.drag([(0, 6)])),
             lambda b: self.fill(face, b, (0, 6), 6, True)),
            ('a fill across the character, by keys', lambda: (
                self.d.find_element(By.CSS_SELECTOR, 'label[for="fill-character"]').click(),
                self.colour(3), self.keys_at([(10, 5)])),
             lambda b: self.fill(face, b, (10, 5), 3, False)),
            ('a selection cut', lambda: (self.tool('m'), self.drag([(1, 1), (6, 9)]), self.chord([Keys.CONTROL], 'x')),
             None),
            ('pasted at the cursor', lambda: (self.cursor_to((9, 4)), self.chord([Keys.CONTROL], 'v')), None),
            ('the pasted pixels moved by a drag', lambda: self.drag([(10, 5), (11, 5), (12, 3)]), None),
            ('moved by a pixel with Ctrl and an arrow', lambda: (
                self.focus_editor(), self.chord([Keys.CONTROL], Keys.ARROW_LEFT)), None),
            ('flipped left to right', lambda: self.press('h'), None),
            ('flipped upside down', lambda: self.press('v'), None),
            ('shifted right with wrap', lambda: self.chord([Keys.SHIFT], Keys.ARROW_RIGHT), None),
            ('shifted up with wrap', lambda: self.chord([Keys.SHIFT], Keys.ARROW_UP), None),
            ('a square selected by keys and turned right', lambda: (
                self.keys_at([(2, 2), (11, 11)]), self.press('r')), None),
            ('turned left', lambda: self.chord([Keys.SHIFT], 'r'), None),
            ('one colour replaced in the selection', lambda: (
                self.d.execute_script('var s = document.getElementById("replace-from"); s.value = "7";'),
                self.colour(4), self.el('selection-replace').click()), None),
            ('copied here, pasted into another character', lambda: (
                self.keys_at([(4, 4), (13, 12)]), self.chord([Keys.CONTROL], 'c'), self.choose_pattern(40),
                self.cursor_to((1, 2)), self.chord([Keys.CONTROL], 'v')), None),
            ('the whole character flipped with no selection', lambda: (
                self.focus_editor(), self.press(Keys.ESCAPE), self.press('h')), None),
        ]
        # The selection's steps, in the model: each acts on the rectangle
        # the steps before left selected.
        sel = {}

        def cut(b):
            sel['clip'] = face.grid(b, 1, 1, 6, 9)
            return face.put_grid(b, 1, 1, [[0] * 6 for _ in range(9)])

        def paste(b):
            sel.update(x=9, y=4, w=6, h=9)
            return face.put_grid(b, 9, 4, sel['clip'])

        def move(dx, dy):
            def step(b):
                grid = face.grid(b, sel['x'], sel['y'], sel['w'], sel['h'])
                b = face.put_grid(b, sel['x'], sel['y'], [[0] * sel['w'] for _ in range(sel['h'])])
                b = face.put_grid(b, sel['x'] + dx, sel['y'] + dy, grid)
                x0, y0 = max(0, sel['x'] + dx), max(0, sel['y'] + dy)
                x1, y1 = min(16, sel['x'] + dx + sel['w']), min(16, sel['y'] + dy + sel['h'])
                sel.update(x=x0, y=y0, w=x1 - x0, h=y1 - y0)
                return b
            return step

        def transform(source):
            def step(b):
                g = face.grid(b, sel['x'], sel['y'], sel['w'], sel['h'])
                w, h = sel['w'], sel['h']
                new = [[g[sy][sx] for sx, sy in (source(x, y, w, h) for x in range(w))] for y in range(h)]
                return face.put_grid(b, sel['x'], sel['y'], new)
            return step

        def select(x, y, w, h, then):
            def step(b):
                sel.update(x=x, y=y, w=w, h=h)
                return then(b)
            return step

        def replace(b):
            for y in range(sel['y'], sel['y'] + sel['h']):
                for x in range(sel['x'], sel['x'] + sel['w']):
                    if face.get(b, x, y) == 7:
                        b = face.put(b, x, y, 4)
            return b

        def copy_to_other(b):
            grid = face.grid(b, 4, 4, 10, 9)
            return other.put_grid(b, 1, 2, grid)

        flip_h = transform(lambda x, y, w, h: (w - 1 - x, y))
        models = [
            cut, paste, move(2, -2), move(-1, 0), flip_h, transform(lambda x, y, w, h: (x, h - 1 - y)),
            transform(lambda x, y, w, h: ((x - 1) % w, y)), transform(lambda x, y, w, h: (x, (y + 1) % h)),
            select(2, 2, 10, 10, transform(lambda x, y, w, h: (y, w - 1 - x))),
            transform(lambda x, y, w, h: (w - 1 - y, x)), replace, copy_to_other,
            lambda b: Area(40, 2, 2).put_grid(b, 0, 0, [list(reversed(r)) for r in Area(40, 2, 2).grid(b, 0, 0, 16, 16)]),
        ]
        first = next(i for i, s in enumerate(steps) if s[2] is None)
        steps = steps[:first] + [(what, act, model) for (what, act, _), model in zip(steps[first:], models)]
        states = self.run_steps(steps, self.sample)
        self.assertEqual(len(states), len(steps) + 1)

    def test_tools_keep_up_with_the_cpu_slowed_down(self):
        """A quick drag of a line, a rectangle and a fill at 4x CPU throttling
        gives the same bytes as without."""
        self.load('#size=1&patnum=1&offset=30&bmp=0')
        self.open_file(SAMPLE)
        self.choose_pattern(30)
        area = Area(30)
        self.d.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 4})
        try:
            steps = [
                ('a line', lambda: (self.tool('l'), self.colour(1), self.drag([(0, 7), (2, 5), (4, 3), (7, 0)])),
                 lambda b: model_line(area, b, (0, 7), (7, 0), 1)),
                ('a pencil stroke', lambda: (self.tool('b'), self.colour(2), self.drag([(0, 0), (7, 1)])),
                 lambda b: model_line(area, b, (0, 0), (7, 1), 2)),
                ('a rectangle', lambda: (self.tool('u'), self.colour(0), self.drag([(1, 1), (6, 6)])),
                 lambda b: model_rectangle(area, b, (1, 1), (6, 6), 0, False)),
                ('a fill', lambda: (self.tool('g'), self.colour(5), self.drag([(3, 3)])),
                 lambda b: model_fill(area, b, (3, 3), 5, True)[0]),
                ('a colour picked, painted elsewhere', lambda: (
                    self.tool('i'), self.drag([(0, 7)]), self.tool('b'), self.drag([(7, 7)])),
                 lambda b: area.put(b, 7, 7, area.get(b, 0, 7))),
            ]
            self.run_steps(steps, self.sample)
        finally:
            self.d.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 1})

    def test_the_bank_copies_pastes_swaps_and_clears_whole_patterns(self):
        self.load('#size=2&patnum=1&offset=0&bmp=0')
        self.open_file(SAMPLE)

        def patterns(b, first, count):
            return [[model.colour(b, first + k, x, y) for y in range(8) for x in range(8)] for k in range(count)]

        def write(b, first, values):
            for k, v in enumerate(values):
                for i, c in enumerate(v):
                    b = model.with_colour(b, first + k, i % 8, i // 8, c)
            return b

        def bank_keys(*keys):
            self.d.execute_script('document.getElementById("bank").focus();')
            for k in keys:
                if isinstance(k, tuple):
                    self.chord(*k)
                else:
                    self.press(k)

        def character_scope():
            self.d.find_element(By.CSS_SELECTOR, 'label[for="scope-character"]').click()

        steps = [
            ('pattern 30 pasted over pattern 5, by keys', lambda: (
                self.choose_pattern(30), bank_keys(([Keys.CONTROL], 'c')), self.choose_pattern(5),
                bank_keys(([Keys.CONTROL], 'v'))),
             lambda b: write(b, 5, patterns(b, 30, 1))),
            ('pattern 40 swapped with pattern 31, by buttons', lambda: (
                self.choose_pattern(40), self.el('bank-copy').click(), self.choose_pattern(31),
                self.el('bank-swap').click()),
             lambda b: write(write(b, 31, patterns(b, 40, 1)), 40, patterns(b, 31, 1))),
            ('the 16x8 character at 16 copied over the one at 100', lambda: (
                character_scope(), self.choose_pattern(16), bank_keys(([Keys.CONTROL], 'c')),
                self.choose_pattern(100), self.el('bank-paste').click()),
             lambda b: write(b, 100, patterns(b, 16, 2))),
            ('the character at 18 cleared', lambda: (self.choose_pattern(18), bank_keys(Keys.DELETE)),
             lambda b: write(b, 18, [[0] * 64] * 2)),
            ('a built-in pattern copied into the file', lambda: (
                self.choose_pattern(260), bank_keys(([Keys.CONTROL], 'c')), self.choose_pattern(200),
                bank_keys(([Keys.CONTROL], 'v'))),
             None),
        ]
        # The built-ins as the model of the format has them.
        steps[-1] = steps[-1][:2] + (lambda b: write(b, 200, patterns(b, 260, 2)),)
        self.run_steps(steps, self.sample)
        # The built-ins take nothing: a paste, a swap and a clear on them
        # change no byte and say why.
        before = self.doc_bytes()
        self.choose_pattern(10)
        self.el('bank-copy').click()
        self.choose_pattern(256)
        for button in ('bank-paste', 'bank-swap', 'bank-clear'):
            self.el(button).click()
            self.assertEqual(self.doc_bytes(), before, button)
            self.assertIn('built into glypharo', self.text('notices'), button)
        self.d.find_element(By.CSS_SELECTOR, 'label[for="scope-character"]').click()
        self.choose_pattern(255)   # 255 and the built-in 256
        self.assertIn('patterns 255 to 256', self.text('editor-title'))
        self.el('bank-clear').click()
        self.assertEqual(self.doc_bytes(), before, 'a character reaching into the built-ins')

    def test_the_built_in_patterns_take_no_pixel_from_any_tool(self):
        self.load('#size=3&patnum=1&offset=254&bmp=0')
        self.open_file(SAMPLE)
        self.character(3, 254)   # 254 and 255 above the built-in 256 and 257
        area = Area(254, 2, 2)
        self.tool('u', shift=True)
        self.colour(2)
        self.drag([(0, 0), (15, 15)])
        filled = model_rectangle(area, self.sample, (0, 0), (15, 15), 2, True)
        self.assertEqual(self.doc_bytes(), filled, 'the file patterns of the character are filled, no more')
        self.tool('l')
        self.colour(5)
        self.drag([(0, 0), (15, 15)])
        lined = model_line(area, filled, (0, 0), (15, 15), 5)
        self.assertEqual(self.doc_bytes(), lined)
        self.tool('m')
        self.drag([(0, 0), (15, 15)])
        self.press('h')
        flipped = area.put_grid(lined, 0, 0, [list(reversed(r)) for r in area.grid(lined, 0, 0, 16, 8)])
        self.assertNotEqual(flipped, lined)
        self.assertEqual(self.doc_bytes(), flipped, 'a flip writes only the file patterns')

    def test_what_an_edit_draws_again_is_what_a_whole_drawing_shows(self):
        """The bank, the preview and the dump of the bytes are drawn again
        only where an edit changed them; after every kind of change they
        must be, pixel for pixel and line for line, what drawing all of it
        the plain way gives."""
        self.load('#size=3&patnum=10&offset=0&bmp=1')
        self.open_file(SAMPLE)
        compare = """
            var D = GlypharoDraw, P = GlypharoPage, g = P.g;
            function pixels(c) { return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data); }
            function same(a, b) { if (a.length !== b.length) return false;
              for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false; return true; }
            var bank = document.getElementById('bank');
            var plain = document.createElement('canvas');
            var geo = P.editor.geometry();
            var o = P.conversion.operands();
            var l = g.layout(o.size);
            var run = g.limitMessage(o.size, o.patnum, o.offset) || o.patnum <= 0 ? [0, 0]
              : [o.offset, o.offset + o.patnum * l.tilesAcross * l.tilesDown];
            D.drawBankPlain(plain, P.bank.shownValues(), P.bank.shownColours(), g.BANK_PATTERNS, run,
              geo.tiles.filter(function (p) { return p >= 0; }), document.activeElement === bank);
            var result = {bank: same(pixels(bank), pixels(plain))};
            var last = P.conversion.lastOutputs;
            result.refused = !last;
            if (!last) return result;
            var out = o.bmp ? last.bmp : last.planar;
            var picture = g.readOutput(out, o.size, o.bmp);
            var preview = document.getElementById('preview');
            var shown = document.createElement('canvas');
            var px = o.bmp ? P.preview.zoom / 2 : P.preview.zoom;
            var columns = Number(preview.dataset.columns);
            var gap = Number(preview.dataset.stepX) / px - picture.width;
            D.drawCharactersPlain(shown, picture, o.patnum, o.bmp ? picture.palette : P.preview.penColours(), px,
              columns, gap);
            result.preview = same(pixels(preview), pixels(shown));
            result.dump = document.getElementById('hex-dump').textContent === D.hexDump(out, out.length);
            return result;"""
        changes = [
            ('opened', lambda: None),
            ('a pixel painted', lambda: (self.choose_pattern(0), self.tool('b'), self.colour(1), self.drag([(2, 2)]))),
            ('a stroke', lambda: self.drag([(0, 0), (7, 3), (1, 7)])),
            ('a fill', lambda: (self.tool('g'), self.colour(6), self.drag([(5, 5)]))),
            ('undone', self.undo),
            ('another pattern chosen', lambda: self.choose_pattern(17)),
            ('a rectangle on it', lambda: (self.tool('u', shift=True), self.colour(2), self.drag([(1, 1), (6, 4)]))),
            ('the pens shown', lambda: self.d.find_element(By.CSS_SELECTOR, 'label[for="pen-view"]').click()),
            ('a line in the pen view', lambda: (self.tool('l'), self.colour(5), self.drag([(0, 7), (7, 0)]))),
            ('planar output', lambda: self.d.find_element(By.CSS_SELECTOR, 'label[for="bmp-input"]').click()),
            ('a pixel in planar', lambda: (self.tool('b'), self.colour(3), self.drag([(4, 4)]))),
            ('refused operands', lambda: self.type_into('patnum-input', '300')),
            ('a pixel while refused', lambda: self.drag([(6, 6)])),
            ('other operands', lambda: (self.type_into('size-input', '0'), self.type_into('patnum-input', '200'))),
            ('a bank paste', lambda: (self.el('bank-copy').click(), self.choose_pattern(3), self.el('bank-paste').click())),
        ]
        refused = []
        for what, change in changes:
            change()
            self.caught_up()
            result = self.d.execute_script(compare)
            if result.pop('refused'):
                refused.append(what)
                self.assertEqual(result, {'bank': True}, what)
            else:
                self.assertEqual(result, {'bank': True, 'preview': True, 'dump': True}, what)
        self.assertEqual(refused, ['refused operands', 'a pixel while refused'])

    def test_axe_finds_no_violation_with_the_tools_in_use(self):
        self.load('#size=3&patnum=1&offset=16&bmp=0')
        self.open_file(SAMPLE)
        self.character(3, 16)
        self.tool('m')
        self.drag([(1, 1), (9, 9)])
        self.chord([Keys.CONTROL], 'c')
        self.assertIn('Selection: 9×9', self.text('selection-status'))
        self.axe_clean('a selection made and copied')
        self.tool('l')
        self.keys_at([(3, 3)])
        self.axe_clean('a line begun by keys')
        self.tool('m')
        self.drag([(0, 0), (3, 1)])
        self.press('r')
        self.assertIn('Only a square turns', self.text('notices'))
        self.el('bank-copy').click()
        self.assertIn('Copied: patterns 16 to 19', self.text('bank-clip'))
        self.axe_clean('a refused turn, patterns copied in the bank')


if __name__ == '__main__':
    unittest.main()
