#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_convert beside this file: a few operand
sets with pattern files of the lengths that matter (empty, 100 bytes, one
plane, exactly 6144 bytes of 0x00 and of 0xFF, one byte more)."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def seed(name, size, patnum, offset, option, patterns):
    head = b"\0".join(t.encode() for t in (size, patnum, offset, option)) + b"\0"
    with open(os.path.join(here, name), "wb") as f:
        f.write(head + patterns)


seed("empty", "0", "1", "0", "", b"")
seed("short-100", "3", "2", "254", "-b", bytes(range(100)))
seed("one-plane-2048", "2", "131", "0", "-x", bytes(i * 7 & 0xFF for i in range(2048)))
seed("zeros-6144", "0", "256", "0", "-b", bytes(6144))
seed("ones-6144", "1", "6", "256", "", b"\xff" * 6144)
seed("long-6145", "3", "65", "2", "-b", bytes(i & 0xFF for i in range(6145)))
seed("wrap", "4294967296", "2147483648", "-2147483648", "-b", bytes(6144))
