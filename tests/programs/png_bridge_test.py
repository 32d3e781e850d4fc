#!/usr/bin/env python3
"""Runs the built glypharo-png as a user does, on PNGs made by Pillow and by
Debian's ImageMagick, against a model of the picture written here: real
files, exit statuses and the exact text on standard error.

Usage: png_bridge_test.py GLYPHARO_PNG SOURCE_DIR [TEST...]
GLYPHARO_WRAPPER, when set, is a command (split at spaces) to run the
program under, valgrind say.
"""
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from PIL import Image

PROGRAM = None
SOURCE = None
# Debian's ImageMagick, as python3 is Debian's: a convert elsewhere on PATH
# may be another program.
CONVERT = "/usr/bin/convert"

# (red, green, blue) of colours 0..7: red for the 2 bit, green for 4, blue for 1.
RGB = [(0, 0, 0), (0, 0, 255), (255, 0, 0), (255, 0, 255),
       (0, 255, 0), (0, 255, 255), (255, 255, 0), (255, 255, 255)]


def padded(data):
    return data[:6144] + b"\xff" * max(0, 6144 - len(data))


def colours_of(data):
    """The picture's 128 x 128 colours, row by row, of a pattern file."""
    data = padded(data)
    out = []
    for y in range(128):
        for x in range(128):
            p = 16 * (y // 8) + x // 8
            byte = 8 * p + y % 8
            out.append(sum((data[plane * 2048 + byte] >> (7 - x % 8) & 1) << plane
                           for plane in range(3)))
    return out


def pattern_file_of(colours):
    """The 6144 bytes of three planes for 128 x 128 colours, row by row."""
    data = bytearray(6144)
    for i, colour in enumerate(colours):
        x, y = i % 128, i // 128
        byte = 8 * (16 * (y // 8) + x // 8) + y % 8
        for plane in range(3):
            if colour >> plane & 1:
                data[plane * 2048 + byte] |= 0x80 >> (x % 8)
    return bytes(data)


def random_colours(seed, count=8):
    rng = random.Random(seed)
    return [rng.randrange(count) for _ in range(128 * 128)]


def png_bytes(image, **options):
    out = io.BytesIO()
    image.save(out, "PNG", **options)
    return out.getvalue()


def indexed_image(colours, palette_size=8):
    """An indexed picture whose indices are the colours, with a palette of
    RGB values that are not the colours, so that only the index can tell."""
    image = Image.new("P", (128, 128))
    image.putpalette([(37 * i + 11) % 256 for i in range(3 * palette_size)])
    image.putdata(colours)
    return image


def rgb_image(colours, mode="RGB"):
    image = Image.new(mode, (128, 128))
    image.putdata([RGB[c] + ((255,) if mode == "RGBA" else ()) for c in colours])
    return image


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def ihdr(data):
    """Width, height, bit depth, colour type and interlace method of a PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
    return struct.unpack(">IIBBBBB", data[16:29])


def with_chunk_after_ihdr(data, extra):
    return data[:33] + extra + data[33:]


class Bridge(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="glypharo-png-test-")
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_program(self, *operands):
        wrapper = os.environ.get("GLYPHARO_WRAPPER", "").split()
        return subprocess.run([*wrapper, PROGRAM, *operands], capture_output=True, cwd=self.dir)

    def succeed(self, *operands):
        done = self.run_program(*operands)
        self.assertEqual((done.returncode, done.stderr, done.stdout), (0, b"", b""), operands)

    def round_trip(self, data):
        self.write("in.pat", data)
        self.succeed("export", "in.pat", "picture.png")
        self.succeed("import", "picture.png", "out.pat")
        return self.read("out.pat")

    def imported(self, png):
        self.write("picture.png", png)
        self.succeed("import", "picture.png", "out.pat")
        return self.read("out.pat")

    def refused(self, operands, message):
        """Runs a failing command twice, with the file to be written absent
        and with it present (where its folder exists), and checks the
        message, the status and that the file and the folder are as they
        were."""
        target = operands[-1]
        for present in (False, True)[:1 + os.path.isdir(os.path.dirname(self.path(target)))]:
            with self.subTest(operands=operands, present=present):
                if present:
                    self.write(target, b"old bytes")
                elif os.path.lexists(self.path(target)):
                    os.remove(self.path(target))
                before = sorted(os.listdir(self.dir))
                done = self.run_program(*operands)
                self.assertEqual((done.returncode, done.stderr.decode(), done.stdout),
                                 (1, message + "\n", b""))
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                if present:
                    self.assertEqual(self.read(target), b"old bytes")


class RoundTrip(Bridge):
    def test_export_then_import_gives_back_the_first_6144_bytes(self):
        with open(os.path.join(SOURCE, "examples", "sample.pat"), "rb") as f:
            sample = f.read()
        rng = random.Random(7)
        cases = {
            "sample": sample,
            "random": bytes(rng.randrange(256) for _ in range(6144)),
            "longer": bytes(rng.randrange(256) for _ in range(7000)),
            "short": bytes(rng.randrange(256) for _ in range(100)),
            "one plane": bytes(rng.randrange(256) for _ in range(2048)),
            "empty": b"",
        }
        for name, data in cases.items():
            with self.subTest(name=name):
                self.assertEqual(self.round_trip(data), padded(data))

    def test_the_readme_picture_is_the_export_of_the_sample(self):
        self.succeed("export", os.path.join(SOURCE, "examples", "sample.pat"), "picture.png")
        with open(os.path.join(SOURCE, "docs", "sample-export.png"), "rb") as f:
            self.assertEqual(self.read("picture.png"), f.read())

    def test_export_decodes_in_pillow_to_the_model(self):
        data = bytes(random.Random(3).randrange(256) for _ in range(5000))
        self.write("in.pat", data)
        self.succeed("export", "in.pat", "picture.png")
        png = self.read("picture.png")
        self.assertEqual(ihdr(png), (128, 128, 4, 3, 0, 0, 0))
        image = Image.open(io.BytesIO(png))
        self.assertEqual((image.size, image.mode), ((128, 128), "P"))
        self.assertEqual(image.getpalette(), [v for rgb in RGB for v in rgb])
        self.assertEqual(list(image.getdata()), colours_of(data))
        self.assertEqual(list(image.convert("RGB").getdata())[:3], [RGB[c] for c in
                                                                    colours_of(data)[:3]])

    def test_pattern_place_in_the_picture(self):
        # Pixel (3, 1) of pattern 17 is colour 6 (planes 2 and 4): picture
        # pixel (8 + 3, 8 + 1), everything else colour 0.
        data = bytearray(6144)
        data[2048 + 8 * 17 + 1] = data[4096 + 8 * 17 + 1] = 0x10
        self.write("in.pat", bytes(data))
        self.succeed("export", "in.pat", "picture.png")
        image = Image.open(self.path("picture.png"))
        pixels = list(image.getdata())
        self.assertEqual(pixels[9 * 128 + 11], 6)
        self.assertEqual(pixels.count(0), 128 * 128 - 1)


class Import(Bridge):
    def test_indexed_at_every_bit_depth(self):
        for bits, colours in ((1, 2), (2, 4), (4, 8), (8, 8)):
            picture = random_colours(bits, colours)
            with self.subTest(bits=bits):
                png = png_bytes(indexed_image(picture, 256 if bits == 8 else 1 << bits),
                                bits=bits, transparency=bytes([0, 128, 255, 7]))
                self.assertEqual(ihdr(png)[2:4], (bits, 3))
                self.assertEqual(self.imported(png), pattern_file_of(picture))

    def test_grey_rgb_and_alpha(self):
        picture = random_colours(11)
        grey = [7 * (c & 1) for c in picture]  # colours 0 and 7 only
        # Fully transparent pixels of any colour are colour 0.
        hidden = [(i * 7919) % 5 == 0 for i in range(128 * 128)]
        rgba = rgb_image(picture, "RGBA")
        rgba.putdata([(9, 99, 199, 0) if h else RGB[c] + (255,) for c, h in zip(picture, hidden)])
        la = Image.new("LA", (128, 128))
        la.putdata([(77, 0) if h else (255 * (c & 1), 255) for c, h in zip(picture, hidden)])
        one_bit = Image.new("1", (128, 128))
        one_bit.putdata([255 * (c & 1) for c in picture])
        cases = {
            "grey 8": (Image.new("L", (128, 128)), [255 * (c & 1) for c in picture], grey, 0),
            "grey 1": (one_bit, None, grey, 0),
            "grey 16": (Image.new("I;16", (128, 128)), [65535 * (c & 1) for c in picture], grey, 0),
            "grey alpha": (la, None, [0 if h else g for g, h in zip(grey, hidden)], 4),
            "rgb": (rgb_image(picture), None, picture, 2),
            "rgba": (rgba, None, [0 if h else c for c, h in zip(picture, hidden)], 6),
        }
        for name, (image, data, expected, colour_type) in cases.items():
            with self.subTest(name=name):
                if data is not None:
                    image.putdata(data)
                png = png_bytes(image)
                self.assertEqual(ihdr(png)[3], colour_type)
                self.assertEqual(self.imported(png), pattern_file_of(expected))

    def test_rgb_transparency_chunk_marks_colour_0(self):
        picture = random_colours(5)
        png = png_bytes(rgb_image(picture), transparency=RGB[6])
        self.assertIn(b"tRNS", png)
        self.assertEqual(self.imported(png), pattern_file_of([0 if c == 6 else c for c in picture]))

    def test_imagemagick_16_bit_and_interlaced(self):
        picture = random_colours(13)
        self.write("source.png", png_bytes(rgb_image(picture, "RGBA")))
        for name, form in (("16-bit RGB", "PNG48:"), ("16-bit RGBA", "PNG64:"),
                           ("interlaced RGB", "PNG24:"), ("interlaced indexed", "PNG8:")):
            with self.subTest(name=name):
                interlace = ["-interlace", "PNG"] if name.startswith("interlaced") else []
                subprocess.run([CONVERT, "source.png", *interlace, form + "made.png"],
                               check=True, cwd=self.dir)
                png = self.read("made.png")
                width, height, depth, colour_type, _, _, interlaced = ihdr(png)
                self.assertEqual((width, height, interlaced), (128, 128, 1 if interlace else 0))
                if "16-bit" in name:
                    self.assertEqual((depth, colour_type), (16, 2 if form == "PNG48:" else 6))
                self.write("picture.png", png)
                if colour_type == 3:
                    # ImageMagick orders the palette its own way; the index
                    # is the colour, so the import reads its indices.
                    expected = pattern_file_of(list(Image.open(io.BytesIO(png)).getdata()))
                else:
                    expected = pattern_file_of(picture)
                self.assertEqual(self.imported(png), expected)

    def test_exactly_4_mib_is_read(self):
        png = png_bytes(rgb_image(random_colours(2)))
        self.assertEqual(self.imported(png + bytes((4 << 20) - len(png))),
                         pattern_file_of(random_colours(2)))

    def test_libpng_warnings_stay_off_standard_error(self):
        # A text chunk with a wrong checksum, and a compressed text chunk
        # that inflates beyond what libpng may allocate for one chunk: both
        # are dropped with a warning.
        picture = random_colours(17)
        png = png_bytes(rgb_image(picture))
        bad_crc = chunk(b"tEXt", b"Comment\0hello")[:-1] + b"\0"
        bomb = chunk(b"zTXt", b"Comment\0\0" + zlib.compress(bytes(2 << 20)))
        for name, extra in (("crc", bad_crc), ("bomb", bomb)):
            with self.subTest(name=name):
                self.assertEqual(self.imported(with_chunk_after_ihdr(png, extra)),
                                 pattern_file_of(picture))


class Failures(Bridge):
    def test_every_refused_picture(self):
        picture = random_colours(23)
        good = png_bytes(rgb_image(picture))
        colour = rgb_image(picture)
        colour.putpixel((3, 5), (0x12, 0xAB, 0xFF))
        colour.putpixel((10, 2), (0xFE, 0xFF, 0xFF))  # first in reading order
        grey = Image.new("L", (128, 128), 255)
        grey.putpixel((127, 127), 0x80)
        index = indexed_image(picture, 16)
        index.putpixel((4, 0), 8)
        index_255 = indexed_image(picture, 256)
        index_255.putpixel((0, 100), 255)
        alpha = rgb_image(picture, "RGBA")
        alpha.putpixel((64, 1), (255, 255, 255, 254))
        grey_alpha = Image.new("LA", (128, 128), (0, 255))
        grey_alpha.putpixel((2, 3), (0, 1))
        # A header of 100000 x 100000 without a single row: the size is told
        # from the header alone.
        corrupt = bytearray(good)
        corrupt[-16] ^= 0xFF  # the checksum of the last data chunk
        def header(width, height):
            return good[:8] + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        cases = [
            (png_bytes(Image.new("RGB", (200, 200))), "the picture is 200x200 pixels, not 128x128"),
            (png_bytes(Image.new("P", (127, 128))), "the picture is 127x128 pixels, not 128x128"),
            (header(100000, 100000) + chunk(b"IEND", b""),
             "the picture is 100000x100000 pixels, not 128x128"),
            (header(2000000, 128) + good[33:], "the picture is 2000000x128 pixels, not 128x128"),
            (header(0, 128) + good[33:], "the picture is 0x128 pixels, not 128x128"),
            (png_bytes(colour), "pixel (10, 2) is #FEFFFF, not one of the 8 pattern colours"),
            (png_bytes(grey), "pixel (127, 127) is #808080, not one of the 8 pattern colours"),
            (png_bytes(index, bits=4), "pixel (4, 0) is palette index 8, not 0..7"),
            (png_bytes(index_255), "pixel (0, 100) is palette index 255, not 0..7"),
            (png_bytes(alpha), "pixel (64, 1) is partly transparent"),
            (png_bytes(grey_alpha), "pixel (2, 3) is partly transparent"),
            (good + bytes((4 << 20) + 1 - len(good)),
             "larger than 4 MiB, not a 128x128 pattern picture"),
            (padded(b"pattern file"), "Not a PNG file"),
            (b"", "read beyond end of data"),
            (good[:100], "read beyond end of data"),
            (bytes(corrupt), "IDAT: CRC error"),
        ]
        for data, reason in cases:
            with self.subTest(reason=reason):
                self.write("picture.png", data)
                self.refused(["import", "picture.png", "out.pat"], "picture.png: " + reason)

    def test_files_that_cannot_be_used(self):
        if PROGRAM.endswith(".exe"):
            self.skipTest("Windows build: the reasons are Windows texts, and Wine shows Unix "
                          "symbolic links as plain files")
        self.write("in.pat", b"\0" * 6144)
        self.write("in.png", png_bytes(rgb_image(random_colours(1))))
        os.mkdir(self.path("folder"))
        os.symlink("in.pat", self.path("link.pat"))
        cases = [
            (["export", "missing.pat", "out.png"], "missing.pat: No such file or directory"),
            (["export", "folder", "out.png"], "folder: Is a directory"),
            (["export", "in.pat", "nowhere/out.png"], "nowhere/out.png: No such file or directory"),
            (["export", "in.pat", "link.pat"], "infile and outfile are the same file"),
            (["import", "missing.png", "out.pat"], "missing.png: No such file or directory"),
            (["import", "folder", "out.pat"], "folder: Is a directory"),
            (["import", "in.png", "nowhere/out.pat"], "nowhere/out.pat: No such file or directory"),
            (["import", "in.png", "./in.png"], "infile and outfile are the same file"),
        ]
        for operands, message in cases:
            if operands[-1] in ("link.pat", "./in.png"):
                with self.subTest(operands=operands):
                    before = self.read(operands[-1])
                    done = self.run_program(*operands)
                    self.assertEqual((done.returncode, done.stderr.decode()), (1, message + "\n"))
                    self.assertEqual(self.read(operands[-1]), before)
            else:
                self.refused(operands, message)

    def test_wrong_operands_give_the_usage(self):
        usage = ("Usage: glypharo-png export infile picture.png\n"
                 "       glypharo-png import picture.png outfile")
        self.write("in.pat", bytes(6144))
        for operands in (["out"], ["export", "out"], ["export", "in.pat", "x", "out"],
                         ["convert", "in.pat", "out"], ["--help", "out"], ["--version", "out"],
                         ["EXPORT", "in.pat", "out"], ["-h"]):
            self.refused(operands, usage)
        done = self.run_program()
        self.assertEqual((done.returncode, done.stderr.decode()), (1, usage + "\n"))

    def test_help_and_version(self):
        done = self.run_program("--help")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertTrue(done.stdout.startswith(b"Usage: glypharo-png export infile picture.png\n"))
        self.assertIn(b"glypharo-png(1)", done.stdout)
        done = self.run_program("--version")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertRegex(done.stdout.decode(), r"^glypharo-png \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    PROGRAM, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
