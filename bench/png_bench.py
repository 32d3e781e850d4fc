#!/usr/bin/env python3
"""Whole-run cost of glypharo-png against the floor of its runs.

The floor (glypharo_png_floor) makes and reads the same PNG with the same
libpng calls and settings, and only the cheapest conversion between planes
and rows around them (bench/png_floor.cpp). For export of each pattern file
(the sample, 6144 random bytes, all zeros and a font of two colours) and
import of its picture, this checks that both write the same bytes, then
prints the instructions of the whole process of each (callgrind), their
median wall time interleaved (A, B, A, B...) over many rounds, and their
most page faults and peak memory, and checks the goals: instructions at
most 1.1 x the floor for export and 1.2 x for import, wall time at most
1.1 x, page faults at most the floor's + 15.

Usage: png_bench.py BUILD [--rounds N]
BUILD: the bench build folder (glypharo-png, glypharo_png_floor and the
timing driver glypharo_interleave).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

from bench import instructions, interleaved, verdict

GOALS = {"export": 1.1, "import": 1.2, "wall": 1.1, "faults": 15}


def font():
    """A pattern file of colour 0 and 7 only, drawn like letters: each
    pattern a few strokes of white on black, in all three planes."""
    rng = random.Random(8)
    plane = bytearray(2048)
    for p in range(256):
        strokes = [rng.choice((0x18, 0x24, 0x42, 0x7E, 0x3C, 0x66)) for _ in range(7)] + [0]
        plane[8 * p:8 * p + 8] = bytes(strokes)
    return bytes(plane) * 3


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=1000)
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, "glypharo-png"))
    floor = os.path.abspath(os.path.join(args.build, "glypharo_png_floor"))
    driver = os.path.abspath(os.path.join(args.build, "glypharo_interleave"))
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sample.pat")
    failures = []
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as tmp:
        inputs = [("sample", open(sample, "rb").read()), ("random", random.Random(6144).randbytes(6144)),
                  ("zeros", bytes(6144)), ("font", font())]
        print(f"{'input':<7} {'run':<7} {'instr':>9} {'floor':>9} {'x':>5} {'wall us':>8} {'floor':>6} "
              f"{'x':>5} {'faults':>6} {'+':>3} {'peak KiB':>8} {'+':>4}")
        for name, data in inputs:
            infile = os.path.join(tmp, name + ".pat")
            with open(infile, "wb") as f:
                f.write(data)
            picture = os.path.join(tmp, name + ".png")
            subprocess.run([program, "export", infile, picture], check=True)
            runs = {
                "export": ([program, "export", infile, os.path.join(tmp, "a.png")],
                           [floor, "export", infile, os.path.join(tmp, "b.png")], "a.png", "b.png"),
                "import": ([program, "import", picture, os.path.join(tmp, "a.pat")],
                           [floor, "import", picture, os.path.join(tmp, "b.pat")], "a.pat", "b.pat"),
            }
            for run, (a, b, a_out, b_out) in runs.items():
                subprocess.run(a, check=True)
                subprocess.run(b, check=True)
                with open(os.path.join(tmp, a_out), "rb") as fa, open(os.path.join(tmp, b_out), "rb") as fb:
                    if fa.read() != fb.read():
                        sys.exit(f"{name} {run}: glypharo-png and the floor write different bytes")
                ia, ib = instructions(a), instructions(b)
                (wa, fa_, pa), (wb, fb_, pb) = interleaved(driver, args.rounds, a, b)
                figures = {run: ia / ib, "wall": wa / wb, "faults": fa_ - fb_}
                for goal, value in figures.items():
                    if value > GOALS[goal]:
                        failures.append(f"{name} {run}: {goal} {value:.2f} > {GOALS[goal]}")
                print(f"{name:<7} {run:<7} {ia:>9} {ib:>9} {ia / ib:>5.2f} {wa / 1000:>8.0f} {wb / 1000:>6.0f} "
                      f"{wa / wb:>5.2f} {fa_:>6} {fa_ - fb_:>+3} {pa:>8} {pa - pb:>+4}")
    return verdict(f"instructions <= {GOALS['export']} x floor for export, <= {GOALS['import']} x for "
                   f"import, wall <= {GOALS['wall']} x, faults <= floor + {GOALS['faults']}", failures)


if __name__ == "__main__":
    sys.exit(main())
