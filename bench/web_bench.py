#!/usr/bin/python3
"""The page against its goals, side by side in one run:

- the module's size, raw and gzip -9 (goal: at most 100 KiB gzipped);
- the page's start-up, from the start of navigation to the first picture of
  the bank, opened from file:// in headless Chromium (goal: 50 ms; the
  median of the loads);
- one conversion in the page against the same core built for this machine
  (bench/web_convert.cpp), timed the same way: 1000 conversions of the
  sample through the module's C interface, the best of 25 rounds (goal: at
  most 1.5x). The page's time through its JavaScript wrapper, which copies
  the bytes in and out, is shown beside it.

- an edit in the editor: the time of its handler and from the event to the
  next frame painted, the median of many, for one character of 8x8 and for
  65 characters of 16x16 as a BMP, with the CPU as it is and slowed down 4x
  (CDP Emulation.setCPUThrottlingRate); and a drag stroke, one pointer
  event after another (goals: handler 2 ms, 8 ms at 4x; the next frame
  within 16.7 ms at 4x, every pointer event of a stroke in a frame).

With --vs OTHER the start-up and the edits are measured for both pages in
the same run, one load or stroke of each in turn, printed side by side:
OTHER is the page to compare with, such as one built from an earlier
commit.

Usage (after the web preset and the bench preset are built):
  /usr/bin/python3 bench/web_bench.py [--page build/web/glypharo.html]
      [--native build/bench/glypharo_web_convert] [--loads 25] [--vs OTHER.html]
"""
import argparse
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

# The cases of bench/web_convert.cpp, in its order.
CASES = [(3, 65, 0, 0), (2, 131, 0, 1), (0, 256, 0, 0)]

TIMING = """
const [sample, cases, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
GlypharoModule().then((m) => {
  const file = Uint8Array.from(sample);
  const g = glypharoApi(m);
  const best = (body) => {
    let fastest = Infinity;
    for (let round = 0; round < 25; ++round) {
      const start = performance.now();
      for (let i = 0; i < 1000; ++i) body(i);
      fastest = Math.min(fastest, performance.now() - start);
    }
    return fastest;  // ms for 1000 = microseconds for one
  };
  const results = cases.map(([size, patnum, offset, bmp]) => {
    let checksum = 0;
    const raw = best((i) => {
      m.HEAPU8.set(file, m._glypharo_patterns());
      m._glypharo_pad_patterns(file.length);
      checksum += m._glypharo_convert(size, patnum, offset, bmp);
      checksum += m.HEAPU8[m._glypharo_output() + (i % 64)];
    });
    const wrapped = best(() => {
      checksum += g.convert(file, {size, patnum, offset, bmp: bmp === 1}).length;
    });
    return [raw, wrapped, checksum];
  });
  done(results);
}, (e) => done(String(e)));
"""


# Times every edit the page handles: from the first listener of the event
# (window, capture) to the last (the editor's own, added after the page's)
# is its handler; from there to a message after the next frame's
# requestAnimationFrame is the edit to the next frame.
INSTRUMENT = """
window.__edits = {handler: [], frame: []};
if (window.__instrumented) return;
window.__instrumented = true;
var editor = document.getElementById('editor');
var started = 0;
['keydown', 'pointerdown', 'pointermove'].forEach(function (type) {
  window.addEventListener(type, function () { started = performance.now(); }, true);
  editor.addEventListener(type, function (e) {
    if (type === 'keydown' && e.key !== ' ') return;
    var t0 = started;
    window.__edits.handler.push(performance.now() - t0);
    requestAnimationFrame(function () {
      var channel = new MessageChannel();
      channel.port1.onmessage = function () { window.__edits.frame.push(performance.now() - t0); };
      channel.port2.postMessage(0);
    });
  });
});
"""

# Space edits the pixel under the cursor in a colour other than its own;
# each key goes to the editor as typed. The edits come 25 to 41 ms apart,
# each at another moment of a frame, as a hand's keys do: at a fixed 25 ms
# (a frame and a half) they met the frames at two moments only, and the
# median said more about which two than about the page.
KEY_EDITS = """
const [count, done] = [arguments[0], arguments[arguments.length - 1]];
const editor = document.getElementById('editor');
editor.focus();
let i = 0;
const key = (k) => editor.dispatchEvent(new KeyboardEvent('keydown', {key: k, bubbles: true, cancelable: true}));
function next() {
  if (i === count) { setTimeout(() => done(window.__edits), 100); return; }
  key(String(1 + (i & 1)));
  key(i % 16 < 8 ? 'ArrowRight' : 'ArrowLeft');
  key(' ');
  ++i;
  setTimeout(next, 25 + (i * 7) % 17);
}
next();
"""


def chromium():
    for name in (os.environ.get("GLYPHARO_CHROMIUM"), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    sys.exit("web_bench.py: no chromium on PATH (Debian's chromium), or set GLYPHARO_CHROMIUM")


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium()
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium does not start as root without it
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver), options=options)


def wait_ready(driver):
    deadline = time.monotonic() + 10
    while not driver.execute_script("return document.body.dataset.ready === '1';"):
        if time.monotonic() > deadline:
            sys.exit("web_bench.py: the page did not start in 10 s")
        time.sleep(0.01)


def start_up(driver, url):
    driver.get("about:blank")
    driver.get(url)
    deadline = time.monotonic() + 10
    mark = None
    while mark is None and time.monotonic() < deadline:
        mark = driver.execute_script(
            "const m = performance.getEntriesByName('glypharo-first-picture');"
            "return m.length ? m[0].startTime : null;")
    if mark is None:
        sys.exit("web_bench.py: the page marked no first picture in 10 s")
    return mark


def open_sample(driver, url, fragment, sample):
    driver.get("about:blank")
    driver.execute_cdp_cmd("Storage.clearDataForOrigin",
                           {"origin": "file://", "storageTypes": "local_storage"})
    driver.get(url + fragment)
    wait_ready(driver)
    driver.find_element("id", "file-input").send_keys(sample)
    deadline = time.monotonic() + 10
    while driver.execute_script("return document.getElementById('file-name').textContent;") != "sample.pat":
        if time.monotonic() > deadline:
            sys.exit("web_bench.py: the page did not open the sample")
        time.sleep(0.01)
    driver.execute_script(INSTRUMENT)


def key_edits(driver, count):
    driver.set_script_timeout(120)
    return driver.execute_async_script(KEY_EDITS, count)


def drag(driver, moves):
    """A stroke across the editor, one pointer event after another as CDP
    delivers them; the times of its moves."""
    r = driver.execute_script("const r = document.getElementById('editor').getBoundingClientRect();"
                              "return [r.left, r.top, r.width];")
    step = r[2] / 8

    def at(i):
        x = i % 14
        x = x if x < 7 else 14 - x
        return r[0] + (x + 0.5) * step, r[1] + (i // 14 % 8 + 0.5) * step

    def mouse(kind, i, buttons):
        x, y = at(i)
        driver.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                            "buttons": buttons, "clickCount": 1})

    mouse("mouseMoved", 0, 0)
    mouse("mousePressed", 0, 1)
    # As a hand moves a mouse: about one event a frame.
    for i in range(1, moves + 1):
        time.sleep(1 / 60)
        mouse("mouseMoved", i, 1)
    mouse("mouseReleased", moves, 0)
    time.sleep(0.2)
    return driver.execute_script("return window.__edits;")


def median(values):
    return statistics.median(values) if values else float("nan")


def size_row(path):
    raw = os.path.getsize(path)
    with open(path, "rb") as f:
        packed = len(gzip.compress(f.read(), compresslevel=9, mtime=0))
    return raw, packed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=os.path.join(SOURCE, "build/web/glypharo.html"))
    parser.add_argument("--native", default=os.path.join(SOURCE, "build/bench/glypharo_web_convert"))
    parser.add_argument("--sample", default=os.path.join(SOURCE, "examples/sample.pat"))
    parser.add_argument("--loads", type=int, default=25)
    parser.add_argument("--edits", type=int, default=60, help="edits by keys and moves of a stroke per case")
    parser.add_argument("--vs", help="another page to measure beside this one, such as an earlier build")
    args = parser.parse_args()
    for path in (args.page, args.native, args.sample) + ((args.vs,) if args.vs else ()):
        if not os.path.exists(path):
            sys.exit(f"web_bench.py: {path} is not there (build the web and bench presets)")
    module = os.path.join(os.path.dirname(args.page), "page", "glypharo-module.js")

    print("size                          raw bytes   gzip -9")
    for label, path in (("module (glypharo-module.js)", module), ("page (glypharo.html)", args.page)):
        if os.path.exists(path):
            raw, packed = size_row(path)
            print(f"{label:<28} {raw:>10} {packed:>9}  ({packed / 1024:.1f} KiB)")

    native = subprocess.run([args.native, args.sample], check=True, capture_output=True, text=True)
    native_times = [(line.split("\t")[0], float(line.split("\t")[1]))
                    for line in native.stdout.splitlines()]

    with open(args.sample, "rb") as f:
        sample = list(f.read())
    pages = [("this", args.page)] + ([("vs", args.vs)] if args.vs else [])
    forms = [(name, "file://" + os.path.abspath(path)) for name, path in pages]
    forms += [(name + " folder", "file://" + os.path.join(os.path.dirname(os.path.abspath(path)), "page",
                                                         "index.html"))
              for name, path in pages
              if os.path.exists(os.path.join(os.path.dirname(os.path.abspath(path)), "page", "index.html"))]
    cases = [("1 1 0", "#size=1&patnum=1&offset=0&bmp=0"), ("3 65 0 -b", "#size=3&patnum=65&offset=0&bmp=1")]
    starts = {name: [] for name, _ in forms}
    edits = {}
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        try:
            for _ in range(args.loads):
                for name, url in forms:
                    starts[name].append(start_up(driver, url))
            for rate in (1, 4):
                for case, fragment in cases:
                    for name, url in forms[:len(pages)]:
                        open_sample(driver, url, fragment, os.path.abspath(args.sample))
                        driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
                        keys = key_edits(driver, args.edits)
                        driver.execute_script(INSTRUMENT)
                        stroke = drag(driver, args.edits)
                        driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
                        edits[(rate, case, name)] = (keys, stroke)
            driver.get(url)
            wait_ready(driver)
            driver.set_script_timeout(120)
            page_times = driver.execute_async_script(TIMING, sample, CASES)
            if isinstance(page_times, str):
                sys.exit(f"web_bench.py: the module did not start: {page_times}")
        finally:
            driver.quit()

    print("\nstart-up to the first picture, ms over %d loads each    median  fastest  slowest" % args.loads)
    for name, _ in forms:
        t = starts[name]
        print(f"  {name:<44} {median(t):>7.1f} {min(t):>8.1f} {max(t):>8.1f}")
    print("  (goal: median 50 ms)")
    print("\nan edit, ms (median, slowest)        handler           to the next frame   "
          "stroke: handler   next frame  in a frame")
    for rate in (1, 4):
        for case, _ in cases:
            for name, _ in pages:
                keys, stroke = edits[(rate, case, name)]
                frames = stroke["frame"]
                print(f"  {case:<10} CPU {rate}x {name:<5} {median(keys['handler']):>7.2f} {max(keys['handler']):>7.2f}"
                      f"   {median(keys['frame']):>7.2f} {max(keys['frame']):>7.2f}"
                      f"   {median(stroke['handler']):>7.2f}   {median(frames):>7.2f} {max(frames or [0]):>7.2f}"
                      f"   {sum(1 for t in frames if t <= 1000 / 60)}/{len(frames)}")
    print("  (goals: handler 2 ms, 8 ms at 4x; the next frame 16.7 ms at 4x; every move of a stroke in a frame)")
    print("\none conversion, microseconds   native   page  page/native   page through the wrapper")
    worst = 0.0
    for (name, native_us), (raw, wrapped, _) in zip(native_times, page_times):
        worst = max(worst, raw / native_us)
        print(f"{name:<31} {native_us:>6.2f} {raw:>6.2f}  {raw / native_us:>10.2f}x   {wrapped:>8.2f}")
    print(f"\nslowest page/native: {worst:.2f}x (goal: at most 1.5x)")


if __name__ == "__main__":
    main()
