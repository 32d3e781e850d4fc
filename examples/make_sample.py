#!/usr/bin/env python3
"""Writes sample.pat, the bundled 6144-byte pattern file.

The file holds three planes of 2048 bytes; byte 8*p + y of a plane is row y
of pattern p, column 0 in bit 7, and a pixel's colour has bit n from plane
n (bit 0, worth 1, from the first).

Patterns:
  0..7     solid colours 0..7 (3 and 4 become the two checkerboards)
  8..15    the letters G L Y P H A R O
  16..19   a 16x16 face (a 2x2 character: top left, top right, bottom
           left, bottom right)
  20..21   a 16x8 ship (a 2x1 character: left, right)
  22..255  stripes, checks and frames in every colour

Run: python3 examples/make_sample.py [output]  (default: beside this file)
"""
import os
import sys

PATTERNS = 256

LETTERS = {
    "G": ["..####..", ".##..##.", "##......", "##.####.", "##...##.", ".##..##.", "..#####.", "........"],
    "L": ["##......", "##......", "##......", "##......", "##......", "##......", "#######.", "........"],
    "Y": ["##...##.", "##...##.", ".##.##..", "..###...", "...##...", "...##...", "...##...", "........"],
    "P": ["######..", "##...##.", "##...##.", "######..", "##......", "##......", "##......", "........"],
    "H": ["##...##.", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", "##...##.", "........"],
    "A": ["..###...", ".##.##..", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", "........"],
    "R": ["######..", "##...##.", "##...##.", "######..", "##.##...", "##..##..", "##...##.", "........"],
    "O": [".#####..", "##...##.", "##...##.", "##...##.", "##...##.", "##...##.", ".#####..", "........"],
}

# A 16x16 face: digits are colours, '.' is colour 0.
FACE = [
    "......7777......",
    "....77777777....",
    "...7777777777...",
    "..777777777777..",
    ".77770777707777.",
    ".77700777700777.",
    "7777007777007777",
    "7777777777777777",
    "7777777777777777",
    "7744777777774477",
    ".77447777774477.",
    ".77744444444777.",
    "..777744447777..",
    "...7777777777...",
    "....77777777....",
    "......7777......",
]

# A 16x8 ship.
SHIP = [
    ".......55.......",
    "......5555......",
    ".....566665.....",
    "..5555666655555.",
    ".52222222222225.",
    "5333333333333335",
    ".53333333333335.",
    "..444444444444..",
]


def blank():
    return [[0] * 8 for _ in range(8)]


def from_rows(rows, colour):
    return [[colour if ch == "#" else 0 for ch in row] for row in rows]


def from_picture(picture, left, top):
    return [[0 if ch == "." else int(ch) for ch in picture[top + y][left:left + 8]] for y in range(8)]


def generated(p):
    """Patterns 22..255: a few families of shapes, each in many colours."""
    colour = p % 8
    other = (p // 8) % 8
    family = (p // 64) % 4
    cells = blank()
    for y in range(8):
        for x in range(8):
            if family == 0:
                on = (x + y + p) % 4 < 2  # diagonal stripes
            elif family == 1:
                on = (x // 2 + y // 2) % 2 == 0  # 2x2 checks
            elif family == 2:
                on = x in (0, 7) or y in (0, 7) or x == y  # framed diagonal
            else:
                on = (x - 3.5) ** 2 + (y - 3.5) ** 2 <= 12  # disc
            cells[y][x] = colour if on else other
    return cells


def patterns():
    bank = []
    for colour in range(8):
        bank.append([[colour] * 8 for _ in range(8)])
    for i, letter in enumerate("GLYPHARO"):
        bank.append(from_rows(LETTERS[letter], (7, 5, 2, 3, 4, 6, 7, 5)[i]))
    for top, left in ((0, 0), (0, 8), (8, 0), (8, 8)):
        bank.append(from_picture(FACE, left, top))
    bank.append(from_picture(SHIP, 0, 0))
    bank.append(from_picture(SHIP, 8, 0))
    while len(bank) < PATTERNS:
        bank.append(generated(len(bank)))
    return bank


def encode(bank):
    data = bytearray(3 * 8 * PATTERNS)
    for plane in range(3):
        for p, cells in enumerate(bank):
            for y in range(8):
                byte = 0
                for x in range(8):
                    if cells[y][x] >> plane & 1:
                        byte |= 0x80 >> x
                data[plane * 8 * PATTERNS + 8 * p + y] = byte
    return bytes(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample.pat")
    with open(target, "wb") as f:
        f.write(encode(patterns()))


if __name__ == "__main__":
    main()
