#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_png_import beside this file with Pillow
(and Debian's ImageMagick for an interlaced one, which Pillow cannot write):
small PNGs of each colour type that import, palettes reordered and padded
as editors save them, a scaled sheet, and a few that are refused for
their size, an index or a colour, and one whose palette transparency
carries a bad checksum."""
import io
import os
import struct
import subprocess
import zlib

from PIL import Image

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "png-corpus")
os.makedirs(here, exist_ok=True)
RGB = [(0, 0, 0), (0, 0, 255), (255, 0, 0), (255, 0, 255),
       (0, 255, 0), (0, 255, 255), (255, 255, 0), (255, 255, 255)]


def colour(x, y):
    return (x // 8 + y // 8 + x % 3 + y % 5) % 8


def seed(name, image, **options):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=False, **options)
    with open(os.path.join(here, name + ".png"), "wb") as f:
        f.write(out.getvalue())


indexed = Image.new("P", (128, 128))
indexed.putpalette([v for rgb in RGB for v in rgb])
indexed.putdata([colour(i % 128, i // 128) for i in range(128 * 128)])
seed("indexed-4", indexed, bits=4)
seed("indexed-8", indexed, bits=8)
seed("indexed-1", indexed.point(lambda v: v & 1), bits=1)
rgba = indexed.convert("RGBA")
rgba.putpixel((5, 6), (1, 2, 3, 0))
seed("rgba", rgba)
seed("rgb", indexed.convert("RGB"))
seed("grey-alpha", Image.new("LA", (128, 128), (255, 255)))
seed("grey-1", Image.new("1", (128, 128), 1))
seed("wrong-size", Image.new("L", (1, 200)))
wide = Image.new("P", (128, 128), 9)
wide.putpalette([0] * 48)
seed("index-9", wide)
seed("colour-off", Image.new("RGB", (128, 128), (1, 0, 0)))
# The colours at other indices: reversed, and spread over a palette of 256
# whose other entries are no pattern colour.
reordered = Image.new("P", (128, 128))
reordered.putpalette([v for rgb in reversed(RGB) for v in rgb])
reordered.putdata([7 - colour(i % 128, i // 128) for i in range(128 * 128)])
seed("reordered", reordered, bits=4)
padded = Image.new("P", (128, 128))
padded.putpalette([v for i in range(256) for v in (RGB[i // 32] if i % 32 == 5 else (i, 7, 200))])
padded.putdata([32 * colour(i % 128, i // 128) + 5 for i in range(128 * 128)])
seed("padded-256", padded)
seed("scaled-2", indexed.resize((256, 256), Image.NEAREST), bits=4)
subprocess.run(["/usr/bin/convert", os.path.join(here, "rgb.png"), "-interlace", "PNG",
                os.path.join(here, "interlaced.png")], check=True)

# The indexed sheet with a tRNS after its palette that makes entry 1 (blue)
# transparent, its checksum off by one bit: libpng drops such an ancillary
# chunk with a warning, unless told to use it anyway.
with open(os.path.join(here, "indexed-4.png"), "rb") as f:
    sheet = f.read()
at = 8 + 25
at += struct.unpack(">I", sheet[at:at + 4])[0] + 12  # past the palette
alphas = bytes([255, 0] + [255] * 6)
trns = (struct.pack(">I", len(alphas)) + b"tRNS" + alphas +
        struct.pack(">I", zlib.crc32(b"tRNS" + alphas) ^ 1))
with open(os.path.join(here, "trns-bad-checksum.png"), "wb") as f:
    f.write(sheet[:at] + trns + sheet[at:])
