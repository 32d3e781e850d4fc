#!/usr/bin/env python3
"""Whole-run cost of glypharo against cat on the same 6144-byte input.

For each of the heaviest conversions: instructions of the whole process
(valgrind --tool=callgrind, repeatable on a busy machine), wall time over
many runs (hyperfine), and peak resident memory (GNU time), each beside the
same figure for `cat infile > outfile`, with the ratio.

Usage: bench.py GLYPHARO [INFILE] [--runs N]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

CONVERSIONS = [
    ("3", "65", "0", "-b"),
    ("0", "256", "0"),
    ("0", "256", "0", "-b"),
    ("1", "256", "0"),
    ("2", "131", "0"),
]


def instructions(argv, stdout_path):
    """Instructions the process executed, dynamic loader included."""
    with open(stdout_path, "wb") as out:
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv],
                              stdout=out, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def peak_kib(argv, stdout_path, runs=20):
    """Largest resident set of the process in KiB over a few runs, as GNU
    time reports it (a small parent, so its own pages before the exec count
    for little)."""
    peak = 0
    for _ in range(runs):
        with open(stdout_path, "wb") as out:
            done = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdout=out,
                                  stderr=subprocess.PIPE, text=True, check=True)
        peak = max(peak, int(done.stderr.split()[-1]))
    return peak


def wall_seconds(commands, runs, tmp):
    """Median wall time of each command (no shell) over runs, by hyperfine:
    the median, because a process start on a shared machine has long tails."""
    report = os.path.join(tmp, "hyperfine.json")
    subprocess.run(["hyperfine", "-N", "--warmup", "50", "--runs", str(runs), "--style", "none",
                    "--export-json", report, *commands], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(report) as f:
        return [r["median"] for r in json.load(f)["results"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("glypharo")
    parser.add_argument("infile", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "examples", "sample.pat"))
    parser.add_argument("--runs", type=int, default=2000)
    args = parser.parse_args()
    infile = os.path.abspath(args.infile)
    if os.path.getsize(infile) != 6144:
        sys.exit(f"{infile} is not a 6144-byte pattern file")

    with tempfile.TemporaryDirectory() as tmp:
        outfile = os.path.join(tmp, "out")
        cat = ["cat", infile]
        cat_instr = instructions(cat, outfile)
        cat_kib = peak_kib(cat, outfile)
        print(f"cat {infile}: {cat_instr} instructions, peak {cat_kib} KiB")
        print(f"{'conversion':<16} {'instructions':>12} {'x cat':>6} {'wall us':>8} {'cat us':>7} {'x cat':>6} "
              f"{'peak KiB':>9} {'- cat':>6}")
        worst = [0.0, 0.0, -10**9]
        for conversion in CONVERSIONS:
            tool = [os.path.abspath(args.glypharo), infile, outfile, *conversion]
            instr = instructions(tool, "/dev/null")
            kib = peak_kib(tool, "/dev/null")
            # cat's output goes to /dev/null in hyperfine's no-shell mode;
            # glypharo writes its file.
            wall, cat_wall = wall_seconds([" ".join(tool), " ".join(cat)], args.runs, tmp)
            ratios = (instr / cat_instr, wall / cat_wall, kib - cat_kib)
            worst = [max(w, r) for w, r in zip(worst, ratios)]
            print(f"{' '.join(conversion):<16} {instr:>12} {ratios[0]:>6.2f} {wall * 1e6:>8.0f} {cat_wall * 1e6:>7.0f} "
                  f"{ratios[1]:>6.2f} {kib:>9} {ratios[2]:>+6}")
        print(f"worst: instructions {worst[0]:.2f} x cat, wall time {worst[1]:.2f} x cat, "
              f"peak memory {worst[2]:+d} KiB against cat")


if __name__ == "__main__":
    main()
