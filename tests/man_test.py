#!/usr/bin/env python3
"""Checks the manual page: it renders without a warning, and its DIAGNOSTICS
section holds every message the program's sources can write, word for word
(a printf conversion such as %u stands for any one word of the page).

Usage: man_test.py MANPAGE SOURCE_DIR [PATH...]
PATH: the program's source folders and files under SOURCE_DIR (default: src).
"""
import glob
import os
import re
import subprocess
import sys
import unittest

PAGE = None
SOURCE = None
PATHS = ["src"]


def render(*options):
    return subprocess.run(["groff", "-t", "-man", *options, PAGE], capture_output=True, text=True)


def source_messages():
    """Every string literal in src/ that ends a line: the fixed messages, and
    "%s: %s" for a file name and the system's reason."""
    messages = set()
    paths = []
    for part in PATHS:
        full = os.path.join(SOURCE, part)
        paths += [full] if full.endswith(".cpp") else glob.glob(os.path.join(full, "**", "*.cpp"),
                                                                recursive=True)
    for path in paths:
        with open(path) as f:
            for literal in re.findall(r'"((?:[^"\\]|\\.)*)\\n"', f.read()):
                messages.add(literal)
    return messages


class ManualPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        for width in ("-rLL=78n", "-rLL=60n"):
            done = render("-Tutf8", "-ww", "-z", width)
            self.assertEqual((done.returncode, done.stderr), (0, ""), width)

    def test_diagnostics_hold_every_message(self):
        text = render("-Tascii", "-P-cbou").stdout
        section = re.search(r"^DIAGNOSTICS$(.*?)^[A-Z][A-Z ]+$", text, re.M | re.S)
        self.assertIsNotNone(section, "no DIAGNOSTICS section")
        diagnostics = " ".join(section.group(1).split())
        messages = source_messages()
        self.assertGreaterEqual(len(messages), 7, messages)
        for message in sorted(messages):
            expected = "name: reason" if message in ("%s: %s", "%s") else " ".join(message.split())
            parts = re.split(r"%0?\d*[sudX]", expected)
            with self.subTest(message=message):
                self.assertIsNotNone(re.search(r"\S+".join(map(re.escape, parts)), diagnostics))


if __name__ == "__main__":
    PAGE, SOURCE = sys.argv[1], sys.argv[2]
    PATHS = sys.argv[3:] or PATHS
    unittest.main(argv=sys.argv[:1], verbosity=2)
