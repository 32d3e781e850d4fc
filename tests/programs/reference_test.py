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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import pattern_model as model  # noqa: E402

GLYPHARO = None
SOURCE = None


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
            data = f.read()
        sheet = model.sheet(data, size, patnum, offset)
        with self.subTest(size=size, patnum=patnum, offset=offset, output="planar"):
            with open(self.run_tool(infile, size, patnum, offset, False), "rb") as f:
                self.assertEqual(f.read(), model.planar(sheet, size))
        with self.subTest(size=size, patnum=patnum, offset=offset, output="bmp"):
            across = model.layout(size)[0]
            outfile = self.run_tool(infile, size, patnum, offset, True)
            with open(outfile, "rb") as f:
                self.assertEqual(f.read(), model.bmp(sheet, size, patnum))
            with Image.open(outfile) as picture:
                self.assertEqual(picture.format, "BMP")
                self.assertEqual(picture.mode, "P")
                self.assertEqual(picture.size, (16 * across, 2 * len(sheet)))
                palette = picture.getpalette()[:48]
                self.assertEqual([tuple(palette[i:i + 3]) for i in range(0, 48, 3)], model.BMP_PALETTE)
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
