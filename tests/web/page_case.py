"""What the browser tests of the glypharo page share: the browser and its
driver, the native programs the page is held to, pictures made for the
tests and read back from the outputs, and PageTestCase, the base of every
test class, with the helpers that drive the page as a person does.

Environment:
  GLYPHARO_PAGE        the page to open: build/web/glypharo.html (the single file)
  GLYPHARO_FOLDER_PAGE the page as a folder (default: page/index.html beside GLYPHARO_PAGE)
  GLYPHARO_NATIVE_DIR  a folder with the Linux glypharo and glypharo-png of the same source
  GLYPHARO_AXE         axe.min.js (npm ci in tests/web gives node_modules/axe-core/axe.min.js)
  GLYPHARO_CHROMIUM, GLYPHARO_CHROMEDRIVER  the browser and its driver (default: found on PATH)
"""

import contextlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.path.abspath(os.environ.get('GLYPHARO_PAGE') or os.path.join(ROOT, 'build/web/glypharo.html'))
FOLDER_PAGE = os.path.abspath(os.environ.get('GLYPHARO_FOLDER_PAGE')
                              or os.path.join(os.path.dirname(PAGE), 'page', 'index.html'))
NATIVE_DIR = os.path.abspath(os.environ.get('GLYPHARO_NATIVE_DIR') or os.path.join(ROOT, 'build/release'))
AXE = os.path.abspath(os.environ.get('GLYPHARO_AXE')
                      or os.path.join(ROOT, 'tests/web/node_modules/axe-core/axe.min.js'))
SAMPLE = os.path.join(ROOT, 'examples', 'sample.pat')

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'support'))
import pattern_model as model  # noqa: E402


def hex_rgb(rgb):
    return '#%02x%02x%02x' % tuple(rgb)


# The pens as the BMP output shows them, and the pattern colours, as the
# canvas gives them.
PEN_RGB = [hex_rgb(rgb) for rgb in model.BMP_PALETTE[:4]]
COLOUR_RGB = [hex_rgb(rgb) for rgb in model.COLOUR_RGB]


# ---- pictures made for the tests, outputs read back -----------------------

def sheet_rows(patterns, scale=1):
    """The pattern picture of a pattern file, every pixel a scale x scale
    block, as rows of RGB triples."""
    side = 128 * scale
    colours = model.picture_colours(patterns, scale)
    return [[model.COLOUR_RGB[c] for c in colours[y * side:(y + 1) * side]] for y in range(side)]


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_bytes(rows):
    """An 8-bit RGB PNG of the rows (lists of (r, g, b))."""
    height = len(rows)
    width = len(rows[0])
    raw = b''.join(b'\x00' + bytes(v for px in row for v in px) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + png_chunk(b'IDAT', zlib.compress(raw)) + png_chunk(b'IEND', b''))


def indexed_png_bytes(patterns, palette):
    """An 8-bit indexed PNG of the pattern picture, palette index = colour, with the palette given."""
    colours = model.picture_colours(patterns)
    raw = b''.join(b'\x00' + bytes(colours[128 * y:128 * (y + 1)]) for y in range(128))
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', 128, 128, 8, 3, 0, 0, 0))
            + png_chunk(b'PLTE', bytes(v for rgb in palette for v in rgb)) + png_chunk(b'IDAT', zlib.compress(raw))
            + png_chunk(b'IEND', b''))


def planar_pens(data, size):
    """The sheet of pens that planar bytes encode, as the BMP palette shows them."""
    return [[PEN_RGB[p] for p in row] for row in model.planar_sheet(data, size)]


def bmp_cells(data):
    """The sheet cells of a glypharo BMP (2x2 pixels a cell), as the file's own palette shows them."""
    palette = ['#%02x%02x%02x' % (data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(16)]
    return [[palette[i] for i in row] for row in model.bmp_sheet(data)]


# ---- the programs, the browser ---------------------------------------------

class Native:
    """The Linux programs of the same source: what the page must match."""

    def __init__(self, folder):
        self.glypharo = os.path.join(folder, 'glypharo')
        self.glypharo_png = os.path.join(folder, 'glypharo-png')
        for program in (self.glypharo, self.glypharo_png):
            if not os.access(program, os.X_OK):
                missing('GLYPHARO_NATIVE_DIR', 'no native program ' + program)
        self.work = tempfile.mkdtemp(prefix='glypharo-native-')

    def convert(self, infile, size, patnum, offset, bmp=False):
        """glypharo's outfile bytes (None when it refuses) and its standard error."""
        out = os.path.join(self.work, 'out')
        if os.path.exists(out):
            os.remove(out)
        args = [self.glypharo, infile, out, size, patnum, offset] + (['-b'] if bmp else [])
        run = subprocess.run(args, capture_output=True, timeout=30)
        if run.returncode != 0:
            return None, run.stderr.decode()
        with open(out, 'rb') as f:
            return f.read(), run.stderr.decode()

    def accepts(self, infile, size, patnum, offset):
        return self.convert(infile, str(size), str(patnum), str(offset))[0] is not None

    def export(self, infile):
        out = os.path.join(self.work, 'export.png')
        subprocess.run([self.glypharo_png, 'export', infile, out], check=True, timeout=30)
        with open(out, 'rb') as f:
            return f.read()

    def import_png(self, folder, name, by_index=False):
        """The imported pattern file, or None, and the message, as run in folder."""
        out = os.path.join(self.work, 'import.pat')
        if os.path.exists(out):
            os.remove(out)
        args = [self.glypharo_png, 'import'] + (['--by-index'] if by_index else []) + [name, out]
        run = subprocess.run(args, cwd=folder, capture_output=True, timeout=30)
        if run.returncode != 0:
            return None, run.stderr.decode().rstrip('\n')
        with open(out, 'rb') as f:
            return f.read(), ''


def missing(env, what):
    """Something the tests need is not there: a setting that names it fails the run, a default skips it."""
    if os.environ.get(env):
        raise RuntimeError(what + ' (as ' + env + ' names it)')
    raise unittest.SkipTest(what + ' (set ' + env + ')')


def find_program(env, name):
    path = os.environ.get(env) or shutil.which(name)
    if not path or not os.access(path, os.X_OK):
        missing(env, 'no ' + name)
    return path


# Collects the policy's refusals from the first moment of every document.
CSP_WATCH = ("window.__cspViolations = [];"
             "document.addEventListener('securitypolicyviolation', function (e) {"
             "  window.__cspViolations.push(e.violatedDirective + ' ' + e.blockedURI); });")


def start_browser(profile=None):
    """Chromium and its driver, on a fresh profile or on the one given (a browser started again)."""
    options = webdriver.ChromeOptions()
    for arg in ('--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--window-size=1280,1000', '--force-device-scale-factor=1'):
        options.add_argument(arg)
    profile = profile or tempfile.mkdtemp(prefix='glypharo-chromium-')
    options.add_argument('--user-data-dir=' + profile)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.binary_location = find_program('GLYPHARO_CHROMIUM', 'chromium')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    driver = webdriver.Chrome(service=Service(find_program('GLYPHARO_CHROMEDRIVER', 'chromedriver')), options=options)
    driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': CSP_WATCH})
    return driver, profile


class PageTestCase(unittest.TestCase):
    """One browser for the class, started on a fresh profile; each test
    starts with nothing kept and ends with the page's policy unbroken and
    no error in the console."""

    page = PAGE

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(cls.page):
            missing('GLYPHARO_PAGE', 'no page ' + cls.page + ' (cmake --workflow --preset web builds it)')
        cls.native = Native(NATIVE_DIR)
        cls.driver, cls.profile = start_browser()
        cls.fixtures = tempfile.mkdtemp(prefix='glypharo-fixtures-')
        with open(SAMPLE, 'rb') as f:
            cls.sample = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.fixtures, ignore_errors=True)
        shutil.rmtree(cls.native.work, ignore_errors=True)

    def setUp(self):
        self.d = self.driver
        self.downloads = tempfile.mkdtemp(prefix='glypharo-downloads-')
        self.download_count = 0
        # Nothing kept from an earlier test: the file pages' storage is emptied.
        self.d.get('about:blank')
        self.d.execute_cdp_cmd('Storage.clearDataForOrigin', {'origin': 'file://', 'storageTypes': 'local_storage'})
        self.d.get_log('browser')

    def tearDown(self):
        try:
            violations = self.d.execute_script('return window.__cspViolations || [];')
            self.assertEqual(violations, [], 'the page broke its own Content-Security-Policy')
            severe = [e['message'] for e in self.d.get_log('browser') if e['level'] == 'SEVERE']
            self.assertEqual(severe, [], 'errors in the browser console')
        finally:
            shutil.rmtree(self.downloads, ignore_errors=True)

    # ---- the page, waited for --------------------------------------------

    def load(self, fragment='', page=None, url=None):
        self.d.get((url or 'file://' + (page or self.page)) + fragment)
        self.wait_ready('the page to start')

    def reload(self):
        self.d.refresh()
        self.wait_ready()

    def wait_ready(self, what='the page'):
        """Waits until the page has started."""
        self.wait_for(lambda: self.d.execute_script('return document.body.dataset.ready === "1"'), what)

    def wait_for(self, condition, what, timeout=10):
        end = time.time() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.time() > end:
                self.fail('timed out waiting for ' + what)
            time.sleep(0.02)

    # ---- elements ----------------------------------------------------------

    def el(self, element_id):
        return self.d.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.d.execute_script('return document.getElementById(arguments[0]).textContent;', element_id)

    def shown(self, element_id):
        return self.el(element_id).is_displayed()

    # ---- files in, files out -----------------------------------------------

    def fixture(self, name, data):
        path = os.path.join(self.fixtures, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def open_file(self, path, expect_name=None):
        self.el('file-input').send_keys(path)
        name = expect_name or os.path.basename(path)
        self.wait_for(lambda: self.text('file-name') == name or self.shown('replace-dialog') or self.shown('refused'),
                      'the page to open ' + name)

    def open_refused(self, name, data):
        """Opens a file of these bytes that glypharo-png's import refuses: the
        page refuses it too, with the importer's message. Its path."""
        path = self.fixture(name, data)
        imported, message = self.native.import_png(self.fixtures, name)
        self.assertIsNone(imported)
        self.open_file(path)
        self.wait_for(lambda: self.shown('refused'), 'the refusal')
        self.assertEqual(self.text('refused-message'), message)
        return path

    def download(self, button_id, expect_name, click=None):
        """Clicks a download button (or has click do it) and returns the bytes of the file, which
        must be named expect_name."""
        self.download_count += 1
        folder = os.path.join(self.downloads, str(self.download_count))
        os.mkdir(folder)
        self.d.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder})
        (click or self.el(button_id).click)()

        def done():
            names = os.listdir(folder)
            if len(names) == 1 and not names[0].endswith('.crdownload'):
                return names
            return None

        names = self.wait_for(done, 'the download of ' + expect_name)
        self.assertEqual(names, [expect_name])
        with open(os.path.join(folder, expect_name), 'rb') as f:
            return f.read()

    def saved_patterns(self):
        return self.download('download-pat', self.text('download-pat-name'))

    # ---- the operands --------------------------------------------------------

    def type_into(self, element_id, text):
        field = self.el(element_id)
        field.send_keys(Keys.CONTROL, 'a')
        field.send_keys(Keys.BACKSPACE)
        if text:
            field.send_keys(text)

    def set_operands(self, size, patnum, offset, bmp):
        self.type_into('size-input', size)
        self.type_into('patnum-input', patnum)
        self.type_into('offset-input', offset)
        if self.el('bmp-input').is_selected() != bmp:
            self.d.find_element(By.CSS_SELECTOR, 'label[for="bmp-input"]').click()

    # ---- pointer, finger and keys --------------------------------------------

    def pointer_at(self, element_id, x, y):
        """The actions of a pointer moved to CSS pixel (x, y) of an element, counted from its top left."""
        element = self.el(element_id)
        rect = self.d.execute_script('var r = arguments[0].getBoundingClientRect(); return [r.width, r.height];', element)
        return ActionChains(self.d).move_to_element_with_offset(element, int(x - rect[0] / 2), int(y - rect[1] / 2))

    def click_at(self, element_id, x, y):
        """Clicks CSS pixel (x, y) of an element, counted from its top left."""
        self.pointer_at(element_id, x, y).click().perform()

    def tap(self, point):
        """A finger put down at a point {'x', 'y'} of the window and lifted."""
        self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [point]})
        self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})

    @contextlib.contextmanager
    def phone_screen(self, width, height, scale):
        """The page on a phone's screen of width x height CSS px for the with block."""
        self.d.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': True})
        try:
            yield
        finally:
            self.d.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    def press(self, *keys):
        ActionChains(self.d).send_keys(*keys).perform()

    def chord(self, modifiers, key):
        chain = ActionChains(self.d)
        for m in modifiers:
            chain.key_down(m)
        chain.send_keys(key)
        for m in reversed(modifiers):
            chain.key_up(m)
        chain.perform()

    # ---- the bank and the editor ---------------------------------------------

    def bank_point(self, p, x=3, y=3):
        return self.d.execute_script(
            'var o = GlypharoDraw.bankOrigin(arguments[0]); return [o.x + 3 * arguments[1] + 1, o.y + 3 * arguments[2] + 1];',
            p, x, y)

    def choose_pattern(self, p):
        # As a person would, with the bank in sight: a point of it scrolled
        # out of the window, or under the header, would take no click.
        self.d.execute_script('document.getElementById("bank").scrollIntoView({block: "center"});')
        x, y = self.bank_point(p)
        self.click_at('bank', x, y)
        self.wait_for(lambda: ('pattern ' + str(p) + ' ') in self.text('bank-selection'), 'pattern %d chosen' % p)

    def editor_pixel(self, x, y):
        cell = self.d.execute_script('return GlypharoDraw.editorCell(1, 1);')
        return x * cell + cell // 2, y * cell + cell // 2

    def paint(self, x, y):
        px, py = self.editor_pixel(x, y)
        self.click_at('editor', px, py)

    def choose_colour(self, c):
        self.d.find_element(By.CSS_SELECTOR, 'label[for="colour-%d"]' % c).click()

    def colour_of_selected(self):
        return int(self.d.execute_script('return document.querySelector("input[name=colour]:checked").value;'))

    # ---- what the canvases show ----------------------------------------------

    def canvas_colours(self, element_id, points):
        """The colours '#rrggbb' of a canvas at CSS points."""
        return self.d.execute_script("""
            var c = document.getElementById(arguments[0]);
            var r = c.width / c.getBoundingClientRect().width;
            var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            return arguments[1].map(function (pt) {
              var i = (Math.floor(pt[1] * r) * c.width + Math.floor(pt[0] * r)) * 4;
              return '#' + [d[i], d[i + 1], d[i + 2]].map(function (v) { return (v < 16 ? '0' : '') + v.toString(16); }).join('');
            });""", element_id, points)

    def assertSameCells(self, got, expected, width, what):
        """Equal lists of cell colours, told by the first cell that differs (a diff of thousands is no help)."""
        self.assertEqual(len(got), len(expected), what)
        for i, (a, b) in enumerate(zip(got, expected)):
            if a != b:
                self.fail('%s: cell (%d, %d) is %s, not %s' % (what, i % width, i // width, a, b))

    def preview_points(self, element_id, size, characters):
        """The middle of every pattern pixel of the preview's characters, row by row, as the page lays them out."""
        across, down, _ = model.layout(size)
        columns, step_x, step_y = self.d.execute_script(
            'var d = document.getElementById(arguments[0]).dataset; return [+d.columns, +d.stepX, +d.stepY];', element_id)
        cell = int(self.el('preview-zoom').get_attribute('value'))
        return [((c % columns) * step_x + (x + 0.5) * cell, (c // columns) * step_y + (y + 0.5) * cell)
                for c in range(characters) for y in range(8 * down) for x in range(8 * across)]

    def caught_up(self):
        """Waits until the result shown (preview, dump, summary) is of the bytes as they are, as
        it is once the page is idle after an edit."""
        self.wait_for(lambda: not self.d.execute_script('return GlypharoPage.conversion.behind();'),
                      'the result to follow the edits', timeout=5)

    def preview_cells(self, element_id, size, characters):
        """The colours of every pattern pixel of the preview's characters, row by row."""
        self.caught_up()
        return self.canvas_colours(element_id, self.preview_points(element_id, size, characters))

    def axe_clean(self, state):
        """axe-core finds no violation in the page as it is now."""
        with open(AXE, encoding='utf-8') as f:
            self.d.execute_script(f.read())
        self.d.set_script_timeout(30)
        found = self.d.execute_async_script("""
            var done = arguments[arguments.length - 1];
            axe.run(document, { resultTypes: ['violations'] }).then(function (r) {
              done(r.violations.map(function (v) {
                return v.id + ': ' + v.help + ' at ' + v.nodes.map(function (n) { return n.target.join(' '); }).join(', ');
              }));
            }, function (e) { done(['axe failed: ' + e]); });""")
        self.assertEqual(found, [], state)
