#!/usr/bin/env python3
"""Writes the seed corpora beside this file: for fuzz_convert (corpus/) a few
operand sets with pattern files of the lengths that matter (empty, 100
bytes, one plane, exactly 6144 bytes of 0x00 and of 0xFF, one byte more);
for fuzz_cli (corpus-cli/) the same behind a flags byte for each kind of
infile and outfile, and both modes of an old outfile."""
import os

base = os.path.dirname(os.path.abspath(__file__))
here = os.path.join(base, "corpus")
cli = os.path.join(base, "corpus-cli")
os.makedirs(here, exist_ok=True)
os.makedirs(cli, exist_ok=True)


def seed(name, size, patnum, offset, option, patterns):
    head = b"\0".join(t.encode() for t in (size, patnum, offset, option)) + b"\0"
    with open(os.path.join(here, name), "wb") as f:
        f.write(head + patterns)
    # Flags: bits 0-1 the operand count, 2-3 infile's kind, 4-6 outfile's,
    # 7 the mode of an old outfile.
    # Every kind for the short files, the plain run for the long ones.
    if len(patterns) >= 6144:
        with open(os.path.join(cli, name), "wb") as f:
            f.write(bytes([0x10]) + head + patterns)
        return
    for outfile in range(8):
        for count in (0, 1):
            flags = outfile << 4 | count
            with open(os.path.join(cli, f"{name}-out{outfile}-n{count}"), "wb") as f:
                f.write(bytes([flags]) + head + patterns)
    # Bit 7: the old file's other mode, for an old file, a link to one and
    # one with two names.
    for flags in (0x02, 0x03, 0x04, 0x08, 0x90, 0xD0, 0xE0):
        with open(os.path.join(cli, f"{name}-flags{flags:02x}"), "wb") as f:
            f.write(bytes([flags]) + head + patterns)


seed("empty", "0", "1", "0", "", b"")
seed("short-100", "3", "2", "254", "-b", bytes(range(100)))
seed("one-plane-2048", "2", "131", "0", "-x", bytes(i * 7 & 0xFF for i in range(2048)))
seed("zeros-6144", "0", "256", "0", "-b", bytes(6144))
seed("ones-6144", "1", "6", "256", "", b"\xff" * 6144)
seed("long-6145", "3", "65", "2", "-b", bytes(i & 0xFF for i in range(6145)))
seed("wrap", "4294967296", "2147483648", "-2147483648", "-b", bytes(6144))
