#!/usr/bin/env python3
"""Checks the built program against a model of the formats written here in
Python, and opens its BMP pictures in a real decoder (Pillow).

Usage: reference_test.py GLYPHARO SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

GLYPHARO = None
SOURCE = None

BUILTIN_ROWS = [
    [0x38, 0x38, 0x38, 0xFE, 0x7C, 0x38, 0x10, 0x00],
    [0x10, 0x38, 0x7C, 0xFE, 0x38, 0x38, 0x38, 0x00],
    [0x10, 0x18, 0xFC, 0xFE, 0xFC, 0x18, 0x10, 0x00],
    [0x10, 0x30, 0x7E, 0xFE, 0x7E, 0x30, 0x10, 0x00],
    [0x00, 0x44, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00],
    [0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00],
]

# (red, green, blue) of the 16 palette entries.
PALETTE = [
    (0x00, 0x00, 0x00), (0xAC, 0x00, 0xFF), (0xFF, 0xAC, 0x00), (0xFF, 0x00, 0xAC),
    (0x00, 0xFF, 0xAC), (0x00, 0xAC, 0xFF), (0xAC, 0xFF, 0x00), (0xAC, 0xAC, 0xAC),
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xFF), (0xFF, 0x00, 0x00), (0xFF, 0x00, 0xFF),
    (0x00, 0xFF, 0x00), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0x00), (0xFF, 0xFF, 0xFF),
]

SHAPES = {0: (1, 1, 1), 1: (1, 1, 2), 2: (2, 1, 2)}  # across, down, planes


def shape(size):
    return SHAPES.get(size, (2, 2, 2))


def pens_of(data):
    """The 262 patterns as pens [p][y][x], from the bytes of a pattern file."""
    data = data[:6144] + b"\xff" * max(0, 6144 - len(data))
    patterns = []
    for p in range(262):
        rows = []
        for y in range(8):
            row = []
            for x in range(8):
                if p < 256:
                    colour = sum(((data[plane * 2048 + 8 * p + y] >> (7 - x)) & 1) << plane
                                 for plane in range(3))
                else:
                    colour = 7 if BUILTIN_ROWS[p - 256][y] >> (7 - x) & 1 else 0
                odd = (x + y) % 2
                row.append([0, 0, 3, 1 if odd else 0, 1 if odd else 3, 1, 2, 2][colour])
            rows.append(row)
        patterns.append(rows)
    return patterns


def sheet_of(patterns, size, patnum, offset):
    across, down, _ = shape(size)
    sheet = [[7] * 16 for _ in range(8 * down * max(patnum, 0))]
    for c in range(patnum):
        for r in range(down):
            for k in range(across):
                q = offset + c * across * down + r * across + k
                for y in range(8):
                    for x in range(8):
                        sheet[8 * (c * down + r) + y][8 * k + x] = patterns[q][y][x]
    return sheet


def planar_of(sheet, size, patnum):
    across, down, planes = shape(size)
    out = bytearray()
    for c in range(patnum):
        for r in range(down):
            for k in range(across):
                for y in range(8):
                    cells = sheet[8 * down * c + 8 * r + y][8 * k:8 * k + 8]
                    for bit in (1, 0)[:planes]:
                        out.append(sum(((cell >> bit) & 1) << (7 - x) for x, cell in enumerate(cells)))
    return bytes(out)


class Conversions(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def run_tool(self, infile, size, patnum, offset, bmp):
        outfile = os.path.join(self.tmp.name, "out.bmp" if bmp else "out.bin")
        args = [GLYPHARO, infile, outfile, str(size), str(patnum), str(offset)] + (["-b"] if bmp else [])
        done = subprocess.run(args, capture_output=True)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""), args)
        return outfile

    def check(self, infile, size, patnum, offset):
        with open(infile, "rb") as f:
            sheet = sheet_of(pens_of(f.read()), size, patnum, offset)
        with self.subTest(size=size, patnum=patnum, offset=offset, output="planar"):
            with open(self.run_tool(infile, size, patnum, offset, False), "rb") as f:
                self.assertEqual(f.read(), planar_of(sheet, size, patnum))
        with self.subTest(size=size, patnum=patnum, offset=offset, output="bmp"):
            across = shape(size)[0]
            with Image.open(self.run_tool(infile, size, patnum, offset, True)) as picture:
                self.assertEqual(picture.format, "BMP")
                self.assertEqual(picture.mode, "P")
                self.assertEqual(picture.size, (16 * across, 2 * len(sheet)))
                palette = picture.getpalette()[:48]
                self.assertEqual([tuple(palette[i:i + 3]) for i in range(0, 48, 3)], PALETTE)
                pixels = picture.load()
                width, height = picture.size
                for Y in range(height):
                    for X in range(width):
                        if pixels[X, Y] != sheet[Y // 2][X // 2]:
                            self.fail(f"pixel ({X}, {Y}) is {pixels[X, Y]}, sheet cell is {sheet[Y // 2][X // 2]}")

    def test_sample_in_every_shape(self):
        sample = os.path.join(SOURCE, "examples", "sample.pat")
        for size, patnum, offset in ((0, 256, 6), (0, 6, 256), (1, 22, 0), (2, 131, 0),
                                     (2, 3, 256), (3, 65, 2), (3, 1, 16), (7, 2, 254)):
            self.check(sample, size, patnum, offset)

    def test_short_file_is_padded(self):
        short = os.path.join(self.tmp.name, "short.pat")
        with open(short, "wb") as f:
            f.write(bytes(range(100)))
        for size in (0, 3):
            self.check(short, size, 5, 10)

    def test_sample_regenerates_byte_for_byte(self):
        fresh = os.path.join(self.tmp.name, "sample.pat")
        subprocess.run([sys.executable, os.path.join(SOURCE, "examples", "make_sample.py"), fresh], check=True)
        with open(fresh, "rb") as a, open(os.path.join(SOURCE, "examples", "sample.pat"), "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    GLYPHARO, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
