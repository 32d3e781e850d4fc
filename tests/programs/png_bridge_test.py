#!/usr/bin/env python3
"""Runs the built glypharo-png as a user does, on PNGs made by Pillow and by
Debian's ImageMagick, against a model of the picture written here: real
files, exit statuses and the exact text on standard error.

Usage: png_bridge_test.py GLYPHARO_PNG SOURCE_DIR [TEST...]
GLYPHARO_WRAPPER, when set, is a command (split at spaces) to run the
program under, valgrind say. GLYPHARO_EMULATOR, when set, names the
emulator that GLYPHARO_PNG starts the program of another processor under.
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import pattern_model as model  # noqa: E402

PROGRAM = None
SOURCE = None
# Debian's ImageMagick, as python3 is Debian's: a convert elsewhere on PATH
# may be another program.
CONVERT = "/usr/bin/convert"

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


def shown_palette_image(colours, order, size=8, filler=(1, 2, 3)):
    """An indexed picture that shows the colours through a palette of size
    entries: colour c is entry order[c], and every other entry is filler,
    used by no pixel."""
    palette = [filler] * size
    for c, entry in enumerate(order):
        palette[entry] = model.COLOUR_RGB[c]
    image = Image.new("P", (128, 128))
    image.putpalette([v for rgb in palette for v in rgb])
    image.putdata([order[c] for c in colours])
    return image


def raw_png(width, height, colour_type, depth, rows, *chunks):
    """A PNG made here byte by byte: the header, the chunks given, and the
    rows (filter 0 each) in one IDAT."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    data = zlib.compress(b"".join(b"\0" + row for row in rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + b"".join(chunks) + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))


def rgb_image(colours, mode="RGB"):
    image = Image.new(mode, (128, 128))
    image.putdata([model.COLOUR_RGB[c] + ((255,) if mode == "RGBA" else ()) for c in colours])
    return image


def wrapped():
    """Whether the program under test runs inside another program: a
    wrapper, Wine, or the emulator of another processor."""
    return bool(os.environ.get("GLYPHARO_WRAPPER") or os.environ.get("GLYPHARO_EMULATOR")
                or PROGRAM.endswith(".exe"))


def sanitized():
    """Whether the program under test is built with a sanitizer, whose
    runtime takes memory and time of its own."""
    if PROGRAM.endswith(".exe"):
        return False
    needed = subprocess.run(["readelf", "-d", PROGRAM], capture_output=True, text=True).stdout
    return "libasan" in needed or "libubsan" in needed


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

    def imported(self, png, *options):
        self.write("picture.png", png)
        self.succeed("import", *options, "picture.png", "out.pat")
        return self.read("out.pat")

    def assertSamePixels(self, got, expected, width):
        """Two pictures' pixels, row by row, alike; else the first that
        differs, where a list's diff of a large sheet would take minutes."""
        if got != expected:
            i = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                     min(len(got), len(expected)))
            self.fail(f"{len(got)} pixels, {len(expected)} expected; pixel ({i % width}, "
                      f"{i // width}) is {got[i] if i < len(got) else None}, not "
                      f"{expected[i] if i < len(expected) else None}")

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
                self.assertEqual(self.round_trip(data), model.padded(data))

    def test_the_readme_picture_is_the_export_of_the_sample(self):
        self.succeed("export", os.path.join(SOURCE, "examples", "sample.pat"), "picture.png")
        with open(os.path.join(SOURCE, "docs", "sample-export.png"), "rb") as f:
            self.assertEqual(self.read("picture.png"), f.read())

    def test_export_decodes_in_pillow_to_the_model(self):
        data = random.Random(3).randbytes(5000)
        self.write("in.pat", data)
        self.succeed("export", "in.pat", "picture.png")
        png = self.read("picture.png")
        self.assertEqual(ihdr(png), (128, 128, 4, 3, 0, 0, 0))
        image = Image.open(io.BytesIO(png))
        self.assertEqual((image.size, image.mode), ((128, 128), "P"))
        self.assertEqual(image.getpalette(), [v for rgb in model.COLOUR_RGB for v in rgb])
        self.assertSamePixels(list(image.getdata()), model.picture_colours(data), 128)
        self.assertEqual(list(image.convert("RGB").getdata())[:3], [model.COLOUR_RGB[c] for c in
                                                                    model.picture_colours(data)[:3]])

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
    def test_indexed_by_what_each_pixel_shows(self):
        # Whatever the palette's order, size and unused entries, a pixel is
        # the colour its entry shows; an entry made fully transparent shows
        # colour 0.
        picture = random_colours(19)
        reversed_order = list(range(7, -1, -1))
        cases = {
            "in colour order": (shown_palette_image(picture, list(range(8))), {}),
            "reordered": (shown_palette_image(picture, reversed_order), {}),
            "padded to 256": (shown_palette_image(picture, [3 * c + 100 for c in range(8)], 256,
                                                  (200, 13, 7)), {"bits": 8}),
            "colour 7 transparent": (shown_palette_image(picture, reversed_order),
                                     {"transparency": bytes([0] + [255] * 7)}),
        }
        for name, (image, options) in cases.items():
            with self.subTest(name=name):
                expected = [0 if name == "colour 7 transparent" and c == 7 else c for c in picture]
                self.assertEqual(self.imported(png_bytes(image, **options)), model.pattern_file_of(expected))
        # Two entries of one colour are one colour.
        twice = shown_palette_image(picture, list(range(8)), 9)
        twice.putpalette([v for rgb in model.COLOUR_RGB + [model.COLOUR_RGB[5]] for v in rgb])
        twice.putdata([8 if c == 5 and i % 2 else c for i, c in enumerate(picture)])
        self.assertEqual(self.imported(png_bytes(twice)), model.pattern_file_of(picture))

    def test_indexed_by_index_at_every_bit_depth(self):
        # --by-index: the index is the colour, whatever the palette shows.
        for bits, colours in ((1, 2), (2, 4), (4, 8), (8, 8)):
            picture = random_colours(bits, colours)
            with self.subTest(bits=bits):
                png = png_bytes(indexed_image(picture, 256 if bits == 8 else 1 << bits),
                                bits=bits, transparency=bytes([0, 128, 255, 7]))
                self.assertEqual(ihdr(png)[2:4], (bits, 3))
                self.assertEqual(self.imported(png, "--by-index"), model.pattern_file_of(picture))

    def test_indexed_by_colour_at_every_bit_depth(self):
        for bits, colours in ((1, 2), (2, 4), (4, 8), (8, 8)):
            picture = random_colours(bits + 40, colours)
            order = [(3 * c + 1) % colours for c in range(colours)]
            with self.subTest(bits=bits):
                image = shown_palette_image(picture, order, 1 << bits)
                png = png_bytes(image, bits=bits)
                self.assertEqual(ihdr(png)[2:4], (bits, 3))
                self.assertEqual(self.imported(png), model.pattern_file_of(picture))

    def test_grey_rgb_and_alpha(self):
        picture = random_colours(11)
        grey = [7 * (c & 1) for c in picture]  # colours 0 and 7 only
        # Fully transparent pixels of any colour are colour 0.
        hidden = [(i * 7919) % 5 == 0 for i in range(128 * 128)]
        rgba = rgb_image(picture, "RGBA")
        rgba.putdata([(9, 99, 199, 0) if h else model.COLOUR_RGB[c] + (255,) for c, h in zip(picture, hidden)])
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
                self.assertEqual(self.imported(png), model.pattern_file_of(expected))

    def test_rgb_transparency_chunk_marks_colour_0(self):
        picture = random_colours(5)
        png = png_bytes(rgb_image(picture), transparency=model.COLOUR_RGB[6])
        self.assertIn(b"tRNS", png)
        self.assertEqual(self.imported(png), model.pattern_file_of([0 if c == 6 else c for c in picture]))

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
                # ImageMagick orders an indexed picture's palette its own
                # way; the pixels still show the colours.
                self.assertEqual(self.imported(png), model.pattern_file_of(picture))

    def test_exactly_4_mib_is_read(self):
        png = png_bytes(rgb_image(random_colours(2)))
        self.assertEqual(self.imported(png + bytes((4 << 20) - len(png))),
                         model.pattern_file_of(random_colours(2)))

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
                                 model.pattern_file_of(picture))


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
        # The export's own form (128x128, 4 bits, not interlaced) is read
        # two pixels a byte: a refused pixel in the last byte of a pattern
        # row, pixel 6 or 7, is refused there too.
        index_last = indexed_image(picture, 16)
        index_last.putpixel((15, 0), 8)
        shown_last = shown_palette_image(picture, list(range(8)), 16, (9, 9, 9))
        shown_last.putpixel((22, 9), 12)
        index_255 = indexed_image(picture, 256)
        index_255.putpixel((0, 100), 255)
        index_255.putpixel((1, 100), 254)
        alpha = rgb_image(picture, "RGBA")
        alpha.putpixel((64, 1), (255, 255, 255, 254))
        grey_alpha = Image.new("LA", (128, 128), (0, 255))
        grey_alpha.putpixel((2, 3), (0, 1))
        # A used entry that shows no pattern colour, an entry made partly
        # transparent, and an index the palette does not have.
        shown = shown_palette_image(picture, list(range(8)), 16, (9, 9, 9))
        shown.putpixel((20, 9), 12)
        half = shown_palette_image(picture, list(range(8)))
        beyond_rows = [bytes(2 * c for c in picture[y * 128:(y + 1) * 128]) for y in range(128)]
        beyond = raw_png(128, 128, 3, 8, beyond_rows,
                         chunk(b"PLTE", bytes(v for rgb in model.COLOUR_RGB for v in rgb)))
        # A header of 100000 x 100000 without a single row: the size is told
        # from the header alone.
        corrupt = bytearray(good)
        corrupt[-16] ^= 0xFF  # the checksum of the last data chunk
        def header(width, height):
            return good[:8] + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        def size(width, height):
            return f"the picture is {width}x{height} pixels, not 128x128 or a multiple up to 1024x1024"
        def at(i):
            """The place of the picture's pixel i as a message names it."""
            x, y = i % 128, i // 128
            return f"pattern {16 * (y // 8) + x // 8}, pixel ({x % 8}, {y % 8}) at ({x}, {y})"
        first_half = min(i for i, c in enumerate(picture) if c == 1)  # entry 1 is half transparent
        first_beyond = min(i for i, c in enumerate(picture) if c >= 4)  # index 8 and more
        cases = [
            (png_bytes(Image.new("RGB", (200, 200))), [], size(200, 200)),
            (png_bytes(Image.new("P", (127, 128))), [], size(127, 128)),
            (png_bytes(Image.new("P", (256, 128))), [], size(256, 128)),
            (png_bytes(Image.new("P", (1152, 1152))), [], size(1152, 1152)),
            (header(100000, 100000) + chunk(b"IEND", b""), [], size(100000, 100000)),
            (header(2000000, 128) + good[33:], [], size(2000000, 128)),
            (header(0, 128) + good[33:], [], size(0, 128)),
            (header(0, 0) + good[33:], [], size(0, 0)),
            (png_bytes(colour), [],
             "pattern 1, pixel (2, 2) at (10, 2), is #FEFFFF, not one of the 8 pattern colours "
             "(2 such pixels)"),
            (png_bytes(grey), [],
             "pattern 255, pixel (7, 7) at (127, 127), is #808080, not one of the 8 pattern colours "
             "(1 such pixel)"),
            (png_bytes(shown, bits=4), [],
             "pattern 18, pixel (4, 1) at (20, 9), is #090909, not one of the 8 pattern colours "
             "(1 such pixel)"),
            (png_bytes(half, transparency=bytes([255, 128])), [],
             f"{at(first_half)}, is partly transparent ({sum(c == 1 for c in picture)} such pixels)"),
            (beyond, [],
             f"{at(first_beyond)}, is palette index {2 * picture[first_beyond]}, which the palette does not have "
             f"({sum(c >= 4 for c in picture)} such pixels)"),
            (png_bytes(index, bits=4), ["--by-index"],
             "pattern 0, pixel (4, 0) at (4, 0), is palette index 8, not 0..7 (1 such pixel)"),
            (png_bytes(index_last, bits=4), ["--by-index"],
             "pattern 1, pixel (7, 0) at (15, 0), is palette index 8, not 0..7 (1 such pixel)"),
            (png_bytes(shown_last, bits=4), [],
             "pattern 18, pixel (6, 1) at (22, 9), is #090909, not one of the 8 pattern colours "
             "(1 such pixel)"),
            (png_bytes(index_255), ["--by-index"],
             "pattern 192, pixel (0, 4) at (0, 100), is palette index 255, not 0..7 (2 such pixels)"),
            (png_bytes(alpha), [],
             "pattern 8, pixel (0, 1) at (64, 1), is partly transparent (1 such pixel)"),
            (png_bytes(grey_alpha), [],
             "pattern 0, pixel (2, 3) at (2, 3), is partly transparent (1 such pixel)"),
            (good + bytes((4 << 20) + 1 - len(good)), [],
             "larger than 4 MiB, not a 128x128 pattern picture"),
            (model.padded(b"pattern file"), [], "Not a PNG file"),
            (b"", [], "read beyond end of data"),
            (good[:100], [], "read beyond end of data"),
            # The signature and a header cut before its size ends.
            *[(good[:length], [], "read beyond end of data") for length in (16, 19, 23)],
            (bytes(corrupt), [], "IDAT: CRC error"),
        ]
        for data, options, reason in cases:
            with self.subTest(reason=reason):
                self.write("picture.png", data)
                self.refused(["import", *options, "picture.png", "out.pat"], "picture.png: " + reason)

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
            # The same file is told before what is wrong with the picture.
            (["import", "in.pat", "in.pat"], "infile and outfile are the same file"),
            (["import", "--by-index", "link.pat", "in.pat"], "infile and outfile are the same file"),
        ]
        for operands, message in cases:
            if operands[-1] in ("link.pat", "./in.png", "in.pat"):
                with self.subTest(operands=operands):
                    before = self.read(operands[-1])
                    done = self.run_program(*operands)
                    self.assertEqual((done.returncode, done.stderr.decode()), (1, message + "\n"))
                    self.assertEqual(self.read(operands[-1]), before)
            else:
                self.refused(operands, message)

    def test_names_of_streams_and_control_characters(self):
        # A control character in a name shows as \xHH, so that the message
        # stays one line, on every platform; the message is the one of a
        # palette form, which needs no file.
        for name, shown in (("new\nline.txt", "new\\x0Aline.txt"), ("esc\x1b\t.txt", "esc\\x1B\\x09.txt"),
                            ("back\\x41.txt", "back\\x5Cx41.txt")):
            self.refused(["palette", name], shown + ": not a palette form: .gpl .pal .hex .png .act")
        if not PROGRAM.endswith(".exe"):
            return
        # Windows: a stream of a file is refused before anything is
        # written, the file to read first; the picture's own main stream is
        # the same file.
        self.write("in.pat", bytes(6144))
        self.succeed("export", "in.pat", "in.png")
        stream = ": names a stream of a file, not a file"
        for operands, named in ((["export", "in.pat", "out.png:zone"], "out.png:zone"),
                                (["export", "--scale", "2", "in.pat", "out.png::$DATA"], "out.png::$DATA"),
                                (["export", "in.pat:s", "out.png"], "in.pat:s"),
                                (["import", "in.png::$DATA", "out.pat"], "in.png::$DATA"),
                                (["import", "--by-index", "in.png", "out.pat:s"], "out.pat:s"),
                                (["palette", "out:s.gpl"], "out:s.gpl")):
            self.refused(operands, named + stream)
        self.refused(["import", "in.png", "in.png::$DATA"], "infile and outfile are the same file")

    def test_wrong_operands_give_the_usage(self):
        usage = ("Usage: glypharo-png export [--scale N] infile picture.png\n"
                 "       glypharo-png import [--by-index] picture.png outfile\n"
                 "       glypharo-png palette palette.gpl|.pal|.hex|.png|.act\n"
                 "       glypharo-png --help | --version")
        self.write("in.pat", bytes(6144))
        for operands in (["out"], ["export", "out"], ["export", "in.pat", "x", "out"],
                         ["convert", "in.pat", "out"], ["--help", "out"], ["--version", "out"],
                         ["EXPORT", "in.pat", "out"], ["-h"], ["palette"],
                         ["palette", "a.gpl", "b.gpl"], ["import", "--by-index", "out"],
                         ["export", "--scale", "2", "out"], ["import", "--scale", "2", "x", "out"],
                         ["export", "--by-index", "in.pat", "out"]):
            self.refused(operands, usage)
        done = self.run_program()
        self.assertEqual((done.returncode, done.stderr.decode()), (1, usage + "\n"))

    def test_help_and_version(self):
        done = self.run_program("--help")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertTrue(done.stdout.startswith(b"Usage: glypharo-png export [--scale N] infile picture.png\n"))
        # The manual's place: the page on Linux, the text beside the .exe.
        last = (b"See glypharo-png.txt beside glypharo-png.exe for the formats and every message.\n"
                if PROGRAM.endswith(".exe") else b"See glypharo-png(1) for the colours and every message.\n")
        self.assertTrue(done.stdout.endswith(b"\n" + last), done.stdout)
        done = self.run_program("--version")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertRegex(done.stdout.decode(), r"^glypharo-png \d+\.\d+\.\d+\n$")


class Editors(Bridge):
    def test_an_exported_picture_resaved_as_editors_save_it(self):
        # Every way an editor may save the exported picture imports to the
        # very pattern file.
        data = random.Random(37).randbytes(6144)
        self.write("in.pat", data)
        self.succeed("export", "in.pat", "picture.png")
        exported = Image.open(self.path("picture.png"))
        exported.load()
        moved = exported.convert("RGB").quantize(colors=256)  # Pillow's own palette order
        padded_palette = Image.new("P", (128, 128))
        padded_palette.putpalette([v for i in range(256) for v in (model.COLOUR_RGB[(i - 200) % 8] if 200 <= i < 208
                                                                     else (i, 255 - i, 77))])
        padded_palette.putdata([200 + c for c in exported.getdata()])
        cases = {
            "RGB": png_bytes(exported.convert("RGB")),
            "RGBA": png_bytes(exported.convert("RGBA")),
            "a palette of 256, the colours moved": png_bytes(padded_palette),
            "quantized by Pillow": png_bytes(moved),
        }
        for name, png in cases.items():
            with self.subTest(name=name):
                self.assertEqual(self.imported(png), data)
        # ImageMagick's re-encode adds colour chunks (gAMA, cHRM and others)
        # that import ignores.
        for form in ("PNG24:", "PNG32:", "PNG8:"):
            with self.subTest(form=form):
                subprocess.run([CONVERT, "picture.png", form + "made.png"], check=True, cwd=self.dir)
                self.assertEqual(self.imported(self.read("made.png")), data)
        # Grey, where the colours allow: black and white only.
        self.write("bw.pat", random.Random(5).randbytes(2048) * 3)
        self.succeed("export", "bw.pat", "bw.png")
        grey = Image.open(self.path("bw.png")).convert("L")
        self.assertEqual(self.imported(png_bytes(grey)), self.read("bw.pat"))
        # A 4x sheet re-saved as RGB.
        self.succeed("export", "--scale", "4", "in.pat", "big.png")
        self.assertEqual(self.imported(png_bytes(Image.open(self.path("big.png")).convert("RGB"))), data)
        # One pixel of pattern 17 turned a near colour is refused by name.
        near = exported.convert("RGB")
        near.putpixel((11, 13), (254, 0, 0))
        self.write("near.png", png_bytes(near))
        self.refused(["import", "near.png", "out.pat"],
                     "near.png: pattern 17, pixel (3, 5) at (11, 13), is #FE0000, not one of the 8 "
                     "pattern colours (1 such pixel)")


class Runtime(Bridge):
    def test_needs_no_cxx_runtime(self):
        # No allocation through new and no exceptions: the program loads no
        # libstdc++, and has no personality routine for unwinding.
        if PROGRAM.endswith(".exe"):
            self.skipTest("Windows build: linked statically")
        if sanitized():
            self.skipTest("the sanitizers' runtime brings libstdc++")
        needed = subprocess.run(["readelf", "-d", PROGRAM], capture_output=True, text=True,
                                check=True).stdout
        self.assertIn("libpng16", needed)
        self.assertNotIn("libstdc++", needed)
        symbols = subprocess.run(["nm", "-a", PROGRAM], capture_output=True, text=True).stdout
        self.assertNotIn("__gxx_personality_v0", symbols)


class Scaled(Bridge):
    def test_every_scale_exports_blocks_and_imports_back(self):
        data = random.Random(29).randbytes(6144)
        self.write("in.pat", data)
        for scale in range(1, 9):
            with self.subTest(scale=scale):
                self.succeed("export", "--scale", str(scale), "in.pat", "picture.png")
                png = self.read("picture.png")
                self.assertEqual(ihdr(png), (128 * scale, 128 * scale, 4, 3, 0, 0, 0))
                image = Image.open(io.BytesIO(png))
                side = 128 * scale
                self.assertSamePixels(list(image.getdata()), model.picture_colours(data, scale), side)
                self.succeed("import", "picture.png", "out.pat")
                self.assertEqual(self.read("out.pat"), data)
                # Re-saved as RGB by an editor, the sheet is the same.
                self.assertEqual(self.imported(png_bytes(image.convert("RGB"))), data)

    def test_a_block_of_two_colours_is_refused(self):
        data = bytes(6144)
        self.write("in.pat", data)
        self.succeed("export", "--scale", "4", "in.pat", "picture.png")
        image = Image.open(self.path("picture.png")).convert("RGB")
        # Pattern 17's pixel (3, 5) is the block at (44, 52); one of its
        # pixels, and one of pattern 0's, turned blue.
        image.putpixel((46, 55), model.COLOUR_RGB[1])
        image.putpixel((2, 1), model.COLOUR_RGB[1])
        self.write("picture.png", png_bytes(image))
        self.refused(["import", "picture.png", "out.pat"],
                     "picture.png: pattern 0, pixel (0, 0) at (2, 1), is not one colour in its 4\u00d74 "
                     "block (2 such blocks)")

    def test_one_odd_pixel_anywhere_in_a_block_is_refused(self):
        # Pattern 17's pixel (3, 5) is the block at (3S + 8S, 5S + 8S); one
        # pixel of it, at its edges and corners, turned blue. The refusal
        # names the first pixel that differs from the block's top left, or
        # the one beside the top left when that is the odd one.
        self.write("in.pat", bytes(6144))
        for scale in (2, 3, 8):
            self.succeed("export", "--scale", str(scale), "in.pat", "picture.png")
            sheet = Image.open(self.path("picture.png")).convert("RGB")
            left, top = 11 * scale, 13 * scale
            last = scale - 1
            for dx, dy in ((0, 0), (last, 0), (0, last), (last, last), (scale // 2, 1)):
                with self.subTest(scale=scale, at=(dx, dy)):
                    image = sheet.copy()
                    image.putpixel((left + dx, top + dy), model.COLOUR_RGB[1])
                    self.write("odd.png", png_bytes(image))
                    named = (left + 1, top) if (dx, dy) == (0, 0) else (left + dx, top + dy)
                    self.refused(["import", "odd.png", "out.pat"],
                                 f"odd.png: pattern 17, pixel (3, 5) at {named[0], named[1]}, is not one "
                                 f"colour in its {scale}\u00d7{scale} block (1 such block)")

    def test_a_scale_outside_1_to_8_is_refused(self):
        self.write("in.pat", bytes(6144))
        for scale in ("0", "9", "x", "", "2.0", "+2", "10"):
            with self.subTest(scale=scale):
                self.refused(["export", "--scale", scale, "in.pat", "picture.png"],
                             "--scale takes a whole number from 1 to 8")


class Palettes(Bridge):
    def test_every_form_reads_back_the_8_colours_in_order(self):
        names = ["black", "blue", "red", "magenta", "green", "cyan", "yellow", "white"]
        for name in ("p.gpl", "p.pal", "p.hex", "p.png", "p.act", "UPPER.GPL"):
            with self.subTest(name=name):
                self.succeed("palette", name)
                data = self.read(name)
                form = name.lower().rsplit(".", 1)[1]
                if form == "gpl":
                    text = data.decode("ascii")
                    self.assertNotIn("\r", text)
                    lines = text.split("\n")
                    self.assertEqual(lines[:3], ["GIMP Palette", "Name: glypharo", "Columns: 8"])
                    self.assertEqual(lines[-1], "")
                    self.assertNotIn("", lines[:-1])  # no blank line anywhere
                    rows = [line.split("\t") for line in lines[3:-1]]
                    self.assertEqual([tuple(int(v) for v in r[0].split()) for r in rows], model.COLOUR_RGB)
                    self.assertEqual([r[1] for r in rows], names)
                    self.assertEqual(lines[4], "  0   0 255\tblue")
                elif form == "pal":
                    lines = data.decode("ascii").split("\r\n")
                    self.assertEqual(lines[:3], ["JASC-PAL", "0100", "8"])
                    self.assertEqual(lines[-1], "")
                    self.assertEqual([tuple(map(int, line.split(" "))) for line in lines[3:-1]], model.COLOUR_RGB)
                elif form == "hex":
                    self.assertEqual(data.decode("ascii"),
                                     "".join("%02x%02x%02x\n" % rgb for rgb in model.COLOUR_RGB))
                elif form == "png":
                    image = Image.open(io.BytesIO(data))
                    self.assertEqual((image.size, image.mode), ((8, 1), "P"))
                    self.assertEqual(list(image.convert("RGB").getdata()), model.COLOUR_RGB)
                else:
                    # The 768-byte form, the one that readers which know a
                    # colour table by its size take: 256 triples, black
                    # after the eight colours, and nothing after them.
                    self.assertEqual(len(data), 768)
                    triples = [tuple(data[3 * i:3 * i + 3]) for i in range(256)]
                    self.assertEqual(triples, model.COLOUR_RGB + [(0, 0, 0)] * 248)

    def test_a_palette_replaces_the_file_whole(self):
        self.write("p.hex", b"old")
        self.succeed("palette", "p.hex")
        self.assertEqual(len(self.read("p.hex")), 56)
        self.assertEqual(sorted(os.listdir(self.dir)), ["p.hex"])

    def test_another_form_is_refused(self):
        for name in ("p.txt", "p", "p.gpl.bak", ".gimp"):
            with self.subTest(name=name):
                self.refused(["palette", name],
                             name + ": not a palette form: .gpl .pal .hex .png .act")


class Hostile(Bridge):
    """Pictures made to cost: a chunk that claims 2 GiB, a large text, a
    picture followed by a flood of compressed zeros. Each gets its answer at
    about the cost of a valid import (time and peak memory measured here,
    run by run), and the same answer with 16 MiB of address space."""

    def measured(self, operands, limit=None):
        """(status, stderr, CPU seconds, peak KiB) of one run on files of
        the scratch folder, started with posix_spawn so that the peak is the
        program's own, under prlimit when limit (bytes of address space) is
        given."""
        argv = [PROGRAM, operands[0], *(self.path(name) for name in operands[1:])]
        if limit is not None:
            argv = [shutil.which("prlimit"), f"--as={limit}", *argv]
        err = self.path("stderr")
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
            (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
            (os.POSIX_SPAWN_OPEN, 2, err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)])
        _, status, usage = os.wait4(pid, 0)
        with open(err) as f:
            text = f.read().replace(self.dir + os.sep, "")
        os.remove(err)
        return (os.waitstatus_to_exitcode(status), text, usage.ru_utime + usage.ru_stime,
                usage.ru_maxrss)

    def pictures(self):
        picture = random_colours(31)
        good = png_bytes(rgb_image(picture))
        expected = model.pattern_file_of(picture)
        huge_text = struct.pack(">I", 0x7FFFFFFF) + b"tEXt" + b"Comment\0" + bytes(60)
        big_text = chunk(b"tEXt", b"Comment\0" + bytes(3 << 20))
        flood = zlib.compressobj(9)
        zeros = bytes(1 << 20)
        tail = b"".join(flood.compress(zeros) for _ in range(256)) + flood.flush()
        # The picture's rows, and in the same stream 256 MiB of zeros after
        # them.
        rows = b"".join(b"\0" + bytes(v for c in picture[y * 128:(y + 1) * 128] for v in model.COLOUR_RGB[c])
                        for y in range(128))
        stream = zlib.compressobj(9)
        data = stream.compress(rows) + b"".join(stream.compress(zeros) for _ in range(256)) + stream.flush()
        header = good[:good.index(b"IDAT") - 4]
        surplus = header + chunk(b"IDAT", data) + chunk(b"IEND", b"")
        only_zeros = raw_png(128, 128, 2, 8, [bytes(384)] * 128)
        only_zeros = only_zeros[:only_zeros.index(b"IDAT") - 4] + chunk(b"IDAT", tail) + chunk(b"IEND", b"")
        return [
            ("valid", good, 0, expected, ""),
            *[(f"{kind.decode()} of 2 GiB", with_chunk_after_ihdr(good[:100], huge_text.replace(b"tEXt", kind)),
               1, None, "picture.png: read beyond end of data\n")
              for kind in (b"tEXt", b"zTXt", b"iTXt", b"sPLT")],
            ("a 3 MiB text", with_chunk_after_ihdr(good, big_text), 0, expected, ""),
            ("surplus image data", surplus, 0, expected, ""),
            ("only compressed zeros", only_zeros, 0, bytes(6144), ""),
        ]

    def large(self):
        """The largest sheet there is, 1024x1024, as RGBA and interlaced:
        not hostile, but the most memory an import takes."""
        data = random.Random(41).randbytes(6144)
        self.write("large.pat", data)
        self.succeed("export", "--scale", "8", "large.pat", "large.png")
        image = Image.open(self.path("large.png")).convert("RGBA")
        return [("a 1024x1024 RGBA sheet", png_bytes(image), 0, data, ""),
                ("an interlaced 1024x1024 sheet", png_bytes(image, interlace=1), 0, data, "")]

    def test_each_costs_no_more_than_a_valid_import(self):
        if wrapped() or sanitized():
            self.skipTest("the bounds hold for the program itself, not under a wrapper or a sanitizer")
        results = {}
        for name, data, status, expected, err in self.pictures():
            self.write(name + ".png", data)
            best = None
            for _ in range(5):
                if os.path.exists(self.path("out.pat")):
                    os.remove(self.path("out.pat"))
                code, text, seconds, peak = self.measured(["import", name + ".png", "out.pat"])
                best = (seconds, peak) if best is None else (min(best[0], seconds), min(best[1], peak))
            with self.subTest(name=name):
                self.assertEqual((code, text.replace(name + ".png", "picture.png")), (status, err))
                if expected is not None:
                    self.assertEqual(self.read("out.pat"), expected)
                else:
                    # Refused: outfile, absent before, is absent still.
                    self.assertFalse(os.path.exists(self.path("out.pat")))
            results[name] = best
        seconds, peak = results["valid"]
        for name, (s, p) in results.items():
            with self.subTest(name=name, seconds=s, peak=p):
                self.assertLessEqual(s, 2 * seconds + 0.01)
                self.assertLessEqual(p, peak + 1024)

    def test_16_mib_of_address_space_change_no_answer(self):
        if wrapped() or sanitized():
            self.skipTest("the limit is the program's own, not a wrapper's or a sanitizer's")
        if shutil.which("prlimit") is None:
            self.skipTest("no prlimit (util-linux)")
        for name, data, status, expected, err in self.pictures() + self.large():
            with self.subTest(name=name):
                self.write("picture.png", data)
                answers = [self.measured(["import", "picture.png", "out.pat"], limit)[:2]
                           for limit in (None, 16 << 20)]
                self.assertEqual(answers[0], answers[1])
                self.assertEqual(answers[0], (status, err))


if __name__ == "__main__":
    PROGRAM, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
