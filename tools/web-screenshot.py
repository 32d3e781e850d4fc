#!/usr/bin/python3
"""Writes docs/page.png: the built page with the bundled sample open, its
16x16 face in the editor and a conversion shown, as headless Chromium draws
it in a 1280x900 window.

    /usr/bin/python3 tools/web-screenshot.py [PAGE [OUT.png]]

PAGE defaults to build/web/glypharo.html (cmake --workflow --preset web
makes it), OUT.png to docs/page.png. GLYPHARO_CHROMIUM and
GLYPHARO_CHROMEDRIVER name the browser and its driver where they are not
on PATH.
"""

import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 1280, 900
FRAGMENT = '#size=3&patnum=2&offset=16&bmp=0'


def program(env, name):
    path = os.environ.get(env) or shutil.which(name)
    if not path:
        sys.exit('web-screenshot: no %s on PATH (set %s)' % (name, env))
    return path


def wait_for(condition, what, timeout=15):
    end = time.time() + timeout
    while not condition():
        if time.time() > end:
            sys.exit('web-screenshot: timed out waiting for ' + what)
        time.sleep(0.05)


def main():
    page = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build/web/glypharo.html'))
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, 'docs/page.png'))
    if not os.path.exists(page):
        sys.exit('web-screenshot: no page %s (build it with cmake --workflow --preset web)' % page)
    profile = tempfile.mkdtemp(prefix='glypharo-screenshot-')
    options = webdriver.ChromeOptions()
    for arg in ('--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--hide-scrollbars', '--window-size=%d,%d' % (WIDTH, HEIGHT), '--user-data-dir=' + profile):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.binary_location = program('GLYPHARO_CHROMIUM', 'chromium')
    driver = webdriver.Chrome(service=Service(program('GLYPHARO_CHROMEDRIVER', 'chromedriver')), options=options)
    try:
        driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': WIDTH, 'height': HEIGHT, 'deviceScaleFactor': 1, 'mobile': False})
        driver.get('file://' + page + FRAGMENT)
        wait_for(lambda: driver.execute_script('return document.body.dataset.ready === "1"'), 'the page to start')
        driver.find_element(By.ID, 'file-input').send_keys(os.path.join(ROOT, 'examples', 'sample.pat'))
        wait_for(lambda: driver.find_element(By.ID, 'file-name').text == 'sample.pat', 'the sample to open')
        driver.find_element(By.CSS_SELECTOR, 'label[for="scope-character"]').click()
        driver.find_element(By.CSS_SELECTOR, 'label[for="colour-6"]').click()
        driver.execute_script('document.activeElement.blur(); window.scrollTo(0, 0);')
        time.sleep(0.2)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        if not driver.save_screenshot(out):
            sys.exit('web-screenshot: the browser made no screenshot')
        print('web-screenshot: wrote ' + out)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == '__main__':
    main()
