#!/usr/bin/env python3
"""Two builds of glypharo side by side in one run: before and after a
change to the hot path.

For each conversion of bench.py, on the sample and on 6144 random bytes,
this prints the instructions of the whole process of each program
(callgrind), their median wall time measured interleaved (A, B, A, B...)
over many rounds, and their largest minor page-fault count and peak
resident set, with the ratio or difference of B to A. The two programs
must write the same bytes.

Usage: compare.py BEFORE AFTER [--rounds N] [--driver INTERLEAVE]
BEFORE, AFTER: the two programs (a bench build's glypharo, say), copied
into one folder first: where a program file lies changes what starting it
costs (another file system, a longer path), by more than a change to the
conversion does. INTERLEAVE: bench/interleave.cpp built (default: beside
AFTER).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

from bench import CONVERSIONS, instructions, interleaved


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--driver")
    args = parser.parse_args()
    before, after = os.path.abspath(args.before), os.path.abspath(args.after)
    driver = os.path.abspath(args.driver or os.path.join(os.path.dirname(after), "glypharo_interleave"))
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sample.pat")

    with tempfile.TemporaryDirectory(dir=os.getcwd()) as tmp:
        noise = os.path.join(tmp, "random.pat")
        with open(noise, "wb") as f:
            f.write(random.Random(6144).randbytes(6144))
        a_out, b_out = os.path.join(tmp, "a.out"), os.path.join(tmp, "b.out")
        print(f"{'input':<7} {'conversion':<11} {'instr A':>8} {'B':>8} {'B/A':>6} "
              f"{'wall us A':>9} {'B':>5} {'B/A':>5} {'faults A':>8} {'B':>4} {'peak KiB A':>10} {'B':>5}")
        for name, infile in (("sample", sample), ("random", noise)):
            for conversion in CONVERSIONS:
                a = [before, infile, a_out, *conversion]
                b = [after, infile, b_out, *conversion]
                subprocess.run(a, check=True)
                subprocess.run(b, check=True)
                with open(a_out, "rb") as fa, open(b_out, "rb") as fb:
                    if fa.read() != fb.read():
                        sys.exit(f"{name} {' '.join(conversion)}: the two programs write different bytes")
                ia, ib = instructions(a), instructions(b)
                (wa, fa_, pa), (wb, fb_, pb) = interleaved(driver, args.rounds, a, b)
                print(f"{name:<7} {' '.join(conversion):<11} {ia:>8} {ib:>8} {ib / ia:>6.3f} "
                      f"{wa / 1000:>9.0f} {wb / 1000:>5.0f} {wb / wa:>5.2f} {fa_:>8} {fb_:>4} {pa:>10} {pb:>5}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
