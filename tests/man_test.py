#!/usr/bin/env python3
"""Checks the manual page: it renders without a warning, and its DIAGNOSTICS
section holds every message the program's sources can write, word for word.

Usage: man_test.py MANPAGE SOURCE_DIR
"""
import glob
import os
import re
import subprocess
import sys
import unittest

PAGE = None
SOURCE = None


def render(*options):
    return subprocess.run(["groff", "-t", "-man", *options, PAGE], capture_output=True, text=True)


def source_messages():
    """Every string literal in src/ that ends a line: the fixed messages, and
    "%s: %s" for a file name and the system's reason."""
    messages = set()
    for path in glob.glob(os.path.join(SOURCE, "src", "**", "*.cpp"), recursive=True):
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
            expected = "name: reason" if message in ("%s: %s", "%s") else message
            with self.subTest(message=message):
                self.assertIn(expected, diagnostics)


if __name__ == "__main__":
    PAGE, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
