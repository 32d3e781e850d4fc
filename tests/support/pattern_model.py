"""The pattern file and what the programs make of it, written plainly from
the formats that README.md and the manual pages describe, for the Python
tests to hold the programs, the module and the page to. Every function
takes and gives bytes, numbers and lists; none touches a file or runs a
program.

The pattern file: three planes of 2048 bytes. Byte 8p + y of a plane is
row y of pattern p, pixel x of the row is bit 7 - x, and plane n gives bit
n of the pixel's colour 0..7 (bit 0 worth 1, from the first plane). Only
the first 6144 bytes count; a byte the file does not have counts as 0xFF.
Patterns 256..261 are built in, colour 7 on colour 0.

A sheet is a list of rows of cells, the characters one below the other,
8 or 16 cells a row: pens 0..3 where a character stands.

Import it from a test as the tests do (tests/support beside the test's
own folder):

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    os.pardir, "support"))
    import pattern_model as model
"""
import re
import struct

PATTERN_FILE_BYTES = 6144
PLANE_BYTES = 2048
PATTERNS = 262  # 256 from the file, then the six built in
PICTURE_SIDE = 128  # the picture of a pattern file: 16 patterns a row

# The built-in patterns 256..261 as row bytes, pixel 0 in bit 7: down
# arrow, up arrow, right arrow, left arrow, four dots, heart.
BUILTIN_ROWS = [
    [0x38, 0x38, 0x38, 0xFE, 0x7C, 0x38, 0x10, 0x00],
    [0x10, 0x38, 0x7C, 0xFE, 0x38, 0x38, 0x38, 0x00],
    [0x10, 0x18, 0xFC, 0xFE, 0xFC, 0x18, 0x10, 0x00],
    [0x10, 0x30, 0x7E, 0xFE, 0x7E, 0x30, 0x10, 0x00],
    [0x00, 0x44, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00],
    [0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00],
]

# (red, green, blue) of colours 0..7: blue 255 for bit 0, red for bit 1,
# green for bit 2.
COLOUR_RGB = [(0, 0, 0), (0, 0, 255), (255, 0, 0), (255, 0, 255),
              (0, 255, 0), (0, 255, 255), (255, 255, 0), (255, 255, 255)]

# (red, green, blue) of the 16 entries of a BMP picture's palette: pens
# 0..3 are entries 0..3, the blank cell 7 is grey, colour n is entry 8 + n.
BMP_PALETTE = [
    (0x00, 0x00, 0x00), (0xAC, 0x00, 0xFF), (0xFF, 0xAC, 0x00), (0xFF, 0x00, 0xAC),
    (0x00, 0xFF, 0xAC), (0x00, 0xAC, 0xFF), (0xAC, 0xFF, 0x00), (0xAC, 0xAC, 0xAC),
    *COLOUR_RGB,
]

BANK_MESSAGE = "offset and patnum reach outside patterns 0..261"
ROWS_MESSAGE = "patnum exceeds the 2048 rows of the sheet"


# ---- the pattern file ----------------------------------------------------

def padded(data):
    """The 6144 bytes a run reads of a file: its first 6144, every byte it
    does not have 0xFF."""
    data = bytes(data[:PATTERN_FILE_BYTES])
    return data + b"\xff" * (PATTERN_FILE_BYTES - len(data))


def colour(data, p, x, y):
    """The colour 0..7 of pixel (x, y) of pattern p (0..261) of a pattern
    file of any length."""
    if p >= 256:
        return 7 if BUILTIN_ROWS[p - 256][y] >> (7 - x) & 1 else 0
    value = 0
    for plane in range(3):
        i = plane * PLANE_BYTES + 8 * p + y
        byte = data[i] if i < len(data) else 0xFF
        value |= (byte >> (7 - x) & 1) << plane
    return value


def with_colour(data, p, x, y, value):
    """The 6144 bytes of the pattern file with pixel (x, y) of pattern p
    (0..255) turned colour value."""
    out = bytearray(padded(data))
    for plane in range(3):
        i = plane * PLANE_BYTES + 8 * p + y
        if value >> plane & 1:
            out[i] |= 0x80 >> x
        else:
            out[i] &= ~(0x80 >> x) & 0xFF
    return bytes(out)


# ---- colours to pens -----------------------------------------------------

def pen(value, x, y):
    """The pen 0..3 of colour value at (x, y) of its pattern: colours 3 and
    4 are checkerboards whose cells with x + y odd are pen 1."""
    odd = (x + y) % 2 == 1
    return [0, 0, 3, 1 if odd else 0, 1 if odd else 3, 1, 2, 2][value]


def pens(data):
    """The 262 patterns of a pattern file as pens, [p][y][x]."""
    return [[[pen(colour(data, p, x, y), x, y) for x in range(8)] for y in range(8)]
            for p in range(PATTERNS)]


# ---- operands ------------------------------------------------------------

def parse_decimal(text):
    """An operand as the programs read it: white space, one sign, decimal
    digits up to the first other character, modulo 2^32 as a signed
    32-bit number; no digits give 0."""
    m = re.match(r"[ \t\n\v\f\r]*([+-]?)([0-9]*)", text)
    value = int(m.group(2) or "0") % 2 ** 32
    if m.group(1) == "-":
        value = (2 ** 32 - value) % 2 ** 32
    return value - 2 ** 32 if value >= 2 ** 31 else value


def layout(size):
    """(patterns across, patterns down, planes) of a character of size
    code size: 0 and 1 are 8x8, 2 is 16x8, every other code 16x16."""
    return {0: (1, 1, 1), 1: (1, 1, 2), 2: (2, 1, 2)}.get(size, (2, 2, 2))


def limit_message(size, patnum, offset):
    """The message that refuses these operands, or None: the bank's limit
    is told before the sheet's."""
    across, down, _ = layout(size)
    if patnum <= 0:
        return None
    if offset < 0 or offset + patnum * across * down > PATTERNS:
        return BANK_MESSAGE
    if 8 * down * patnum > 2048:
        return ROWS_MESSAGE
    return None


# ---- the conversion ------------------------------------------------------

def sheet(data, size, patnum, offset):
    """The sheet of the characters: 16 cells a row, 8 or 16 rows a
    character, pens where the character stands and 7 beside it."""
    across, down, _ = layout(size)
    bank = pens(data)
    rows = [[7] * 16 for _ in range(8 * down * max(patnum, 0))]
    for c in range(max(patnum, 0)):
        for r in range(down):
            for k in range(across):
                q = offset + c * across * down + r * across + k
                for y in range(8):
                    rows[8 * (c * down + r) + y][8 * k:8 * k + 8] = bank[q][y]
    return rows


def planar(rows, size):
    """The planar bytes of a sheet: character by character, tile by tile in
    reading order, row by row, a byte of bit 1 of the row's eight pens and,
    but for size code 0, a byte of bit 0 after it; pixel 0 in bit 7."""
    across, down, planes = layout(size)
    out = bytearray()
    for c in range(len(rows) // (8 * down)):
        for r in range(down):
            for k in range(across):
                for y in range(8):
                    cells = rows[8 * (c * down + r) + y][8 * k:8 * k + 8]
                    for bit in (1, 0)[:planes]:
                        out.append(sum((cell >> bit & 1) << (7 - x) for x, cell in enumerate(cells)))
    return bytes(out)


def bmp(rows, size, patnum):
    """The BMP picture of a sheet: 4 bits a pixel, the 16 palette entries,
    every cell 2x2 pixels, rows stored bottom up. The height field holds
    32 rows a character of two pattern rows, 16 of one, negative for a
    negative patnum; the pixels are only those of the rows there are."""
    across, down, _ = layout(size)
    width = 16 * across
    height = 16 * down * patnum
    pixels = bytearray()
    for row in reversed(rows):
        line = bytes((cell & 15) * 17 for cell in row[:8 * across])
        pixels += line + line
    header = (b"BM" + struct.pack("<IIIIiiHHIIiiII", 118 + len(pixels), 0, 118, 40, width,
                                  height, 1, 4, 0, 0, 0, 0, 16, 0))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in BMP_PALETTE)
    return header + palette + bytes(pixels)


def convert(data, size, patnum, offset, as_bmp=False):
    """What glypharo writes for a pattern file and these operands (numbers,
    as parse_decimal gives them), or None when it refuses them
    (limit_message tells with what)."""
    if limit_message(size, patnum, offset) is not None:
        return None
    rows = sheet(data, size, patnum, offset)
    return bmp(rows, size, patnum) if as_bmp else planar(rows, size)


# ---- reading the outputs back --------------------------------------------

def planar_sheet(data, size):
    """The sheet of pens that planar bytes hold, 8 or 16 cells a row (no
    blank cells): the inverse of planar."""
    across, down, planes = layout(size)
    tile_bytes = 8 * planes
    characters = len(data) // (tile_bytes * across * down)
    rows = [[0] * (8 * across) for _ in range(8 * down * characters)]
    i = 0
    for c in range(characters):
        for t in range(across * down):
            left, top = (t % across) * 8, (c * down + t // across) * 8
            for y in range(8):
                high = data[i]
                low = data[i + 1] if planes == 2 else 0
                i += planes
                for x in range(8):
                    rows[top + y][left + x] = (high >> (7 - x) & 1) << 1 | (low >> (7 - x) & 1)
    return rows


def bmp_sheet(data):
    """The sheet cells of a glypharo BMP picture, top row first, each the
    palette index of its 2x2 pixels: 8 or 16 cells a row."""
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 4 + 31) // 32 * 4
    rows = []
    for r in range(0, height, 2):
        line = 118 + stride * (height - 1 - r)
        rows.append([data[line + x // 2] >> (0 if x % 2 else 4) & 15 for x in range(0, width, 2)])
    return rows


# ---- the picture of a pattern file ---------------------------------------

def picture_colours(data, scale=1):
    """The colours of the picture of a pattern file, row by row: 16
    patterns a row, pattern p at (8 (p mod 16), 8 (p div 16)), every pixel
    a scale x scale block."""
    side = PICTURE_SIDE * scale
    out = []
    for y in range(side):
        py = y // scale
        for x in range(side):
            px = x // scale
            out.append(colour(data, 16 * (py // 8) + px // 8, px % 8, py % 8))
    return out


def pattern_file_of(colours):
    """The 6144 bytes of the pattern file whose picture (128x128, row by
    row) has these colours."""
    data = bytearray(PATTERN_FILE_BYTES)
    for i, value in enumerate(colours):
        x, y = i % PICTURE_SIDE, i // PICTURE_SIDE
        byte = 8 * (16 * (y // 8) + x // 8) + y % 8
        for plane in range(3):
            if value >> plane & 1:
                data[plane * PLANE_BYTES + byte] |= 0x80 >> (x % 8)
    return bytes(data)
