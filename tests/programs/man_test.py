#!/usr/bin/env python3
"""Checks the manual page: it renders without a warning, through groff and
through man-db's man as users read it, its tables keep their rows together
at 80 columns, and its DIAGNOSTICS section holds every message the program's
sources can write, word for word (a printf conversion such as %u stands for
any one word of the page).

Usage: man_test.py [--man=MAN] MANPAGE SOURCE_DIR [PATH...]
MAN: man-db's man (default: man on PATH).
PATH: the program's source folders and files under SOURCE_DIR (default: src).
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

PAGE = None
SOURCE = None
PATHS = ["src"]
MAN = None


def render(*options):
    return subprocess.run(["groff", "-t", "-man", *options, PAGE], capture_output=True, text=True)


def man_l(width, *options):
    """The page as `man -l` shows it in a terminal of this width, without
    the pager and with no formatting left in the text."""
    env = dict(os.environ, MANWIDTH=str(width), MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    env.pop("MANOPT", None)
    return subprocess.run([MAN, *options, "-l", PAGE], capture_output=True, text=True, env=env)


def table_rows(source):
    """The rows of each tbl table of the page source, cells split at tabs,
    with the escapes that render as one character replaced by it."""
    tables = re.findall(r"^\.TS\n.*?\.\n(.*?)^\.TE$", source, re.M | re.S)
    plain = {r"\(mu": "\u00d7", r"\-": "-"}
    rows = []
    for table in tables:
        lines = []
        for line in table.splitlines():
            if line.startswith("."):
                continue  # a request between rows, not a row
            for escape, char in plain.items():
                line = line.replace(escape, char)
            lines.append(line.split("\t"))
        rows.append(lines)
    return rows


def source_messages():
    """Every string literal in the sources that ends a line (the fixed
    messages, and "%s: %s" for a file name and the system's reason), every
    text a function returns (the limits' messages), every reason written
    into a caller's buffer, snprintf(reason, kReasonBytes, "..."), and every
    refusal a header names for all front-ends (kScaleRefusal = "...")."""
    messages = set()
    paths = []
    for part in PATHS:
        full = os.path.join(SOURCE, part)
        paths += ([full] if full.endswith(".cpp") else
                  glob.glob(os.path.join(full, "**", "*.cpp"), recursive=True) +
                  glob.glob(os.path.join(full, "**", "*.hpp"), recursive=True))
    for path in paths:
        with open(path) as f:
            text = f.read()
            for literal in re.findall(r'k\w*Refusal = "((?:[^"\\]|\\.)*)";', text):
                messages.add(literal)
            if path.endswith(".hpp"):
                continue
            for literal in re.findall(r'"((?:[^"\\]|\\.)*)\\n"', text):
                messages.add(literal)
            for literal in re.findall(r'return "((?:[^"\\]|\\.)*)";', text):
                messages.add(literal)
            for literal in re.findall(r'snprintf\(\s*[\w.]+,\s*kReasonBytes,\s*"((?:[^"\\]|\\.)*)"', text):
                messages.add(literal)
    return messages


class ManualPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        for width in ("-rLL=78n", "-rLL=60n"):
            done = render("-Tutf8", "-ww", "-z", width)
            self.assertEqual((done.returncode, done.stderr), (0, ""), width)

    def test_man_renders_without_warnings(self):
        for width in (80, 60):
            done = man_l(width, "--warnings=w")
            self.assertEqual((done.returncode, done.stderr), (0, ""), width)

    def test_tables_keep_their_rows_together_at_80_columns(self):
        # Each table of the source must show as that many consecutive lines,
        # each holding its row's cells in order, with no blank or wrapped
        # line between them.
        with open(PAGE) as f:
            source = f.read()
        tables = table_rows(source)
        self.assertEqual(len(tables), len(re.findall(r"^\.TS$", source, re.M)), "a table not parsed")
        shown = man_l(80).stdout.splitlines()
        for rows in tables:
            with self.subTest(table=rows[0]):
                pattern = [r"\s+".join(re.escape(cell) for cell in row) for row in rows]
                starts = [i for i, line in enumerate(shown) if re.fullmatch(r"\s*" + pattern[0] + r"\s*", line)]
                self.assertEqual(len(starts), 1, f"header {rows[0]} shown {len(starts)} times")
                block = shown[starts[0]:starts[0] + len(rows)]
                for line, want in zip(block, pattern):
                    self.assertRegex(line, r"^\s*" + want + r"\s*$")

    def test_diagnostics_hold_every_message(self):
        text = render("-Tascii", "-P-cbou").stdout
        section = re.search(r"^DIAGNOSTICS$(.*?)^[A-Z][A-Z ]+$", text, re.M | re.S)
        self.assertIsNotNone(section, "no DIAGNOSTICS section")
        diagnostics = " ".join(section.group(1).split())
        messages = source_messages()
        self.assertGreaterEqual(len(messages), 7, messages)
        for message in sorted(messages):
            expected = "name: reason" if message in ("%s: %s", "%s") else " ".join(message.split())
            # The page writes the multiplication sign as \(mu, which the
            # ASCII rendering read here shows as an x.
            expected = expected.replace("\\u00d7", "x").replace("\u00d7", "x")
            parts = re.split(r"%0?\d*[sudX]", expected)
            with self.subTest(message=message):
                self.assertIsNotNone(re.search(r"\S+".join(map(re.escape, parts)), diagnostics))


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if arguments and arguments[0].startswith("--man="):
        MAN = arguments.pop(0)[len("--man="):]
    MAN = MAN or shutil.which("man")
    if MAN is None:
        sys.exit("man_test.py: no man (man-db) to read the page with")
    PAGE, SOURCE = arguments[0], arguments[1]
    PATHS = arguments[2:] or PATHS
    unittest.main(argv=sys.argv[:1], verbosity=2)
