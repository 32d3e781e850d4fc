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

Usage (after the web preset and the bench preset are built):
  /usr/bin/python3 bench/web_bench.py [--page build/web/glypharo.html]
      [--native build/bench/glypharo_web_convert] [--loads 15]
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
    parser.add_argument("--loads", type=int, default=15)
    args = parser.parse_args()
    for path in (args.page, args.native, args.sample):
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
    url = "file://" + os.path.abspath(args.page)
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        try:
            starts = []
            for _ in range(args.loads):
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
                starts.append(mark)
            driver.set_script_timeout(120)
            page_times = driver.execute_async_script(TIMING, sample, CASES)
            if isinstance(page_times, str):
                sys.exit(f"web_bench.py: the module did not start: {page_times}")
        finally:
            driver.quit()

    print(f"\nstart-up to the first picture: median {statistics.median(starts):.1f} ms, "
          f"fastest {min(starts):.1f} ms, slowest {max(starts):.1f} ms over {len(starts)} loads "
          f"(goal: 50 ms)")
    print("\none conversion, microseconds   native   page  page/native   page through the wrapper")
    worst = 0.0
    for (name, native_us), (raw, wrapped, _) in zip(native_times, page_times):
        worst = max(worst, raw / native_us)
        print(f"{name:<31} {native_us:>6.2f} {raw:>6.2f}  {raw / native_us:>10.2f}x   {wrapped:>8.2f}")
    print(f"\nslowest page/native: {worst:.2f}x (goal: at most 1.5x)")


if __name__ == "__main__":
    main()
