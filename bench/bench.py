#!/usr/bin/env python3
"""Whole-run cost of glypharo against the physical floor of a run.

The floor (glypharo_floor) reads the 6144 input bytes with one read, writes
as many bytes as the conversion does with one write to a temporary file
beside outfile and renames it over outfile: what any program doing a run's
input and output must do. For each conversion, on the sample and on 6144
random bytes, this prints:

- instructions of the whole process (valgrind --tool=callgrind, repeatable on
  a busy machine) of the release program against the floor's, and of the
  dynamically linked build against cat's;
- the median wall time of both, measured interleaved (A, B, A, B...) over
  many rounds, both writing real files in one folder;
- the largest minor page-fault count and peak resident set of both.

Then it checks the goals: instructions at most 3.0 x the floor, the dynamic
build at most 1.0 x cat, wall time at most 1.10 x the floor, page faults at
most floor + 16 and peak memory at most floor + 256 KiB.

Usage: bench.py BUILD DYNAMIC_BUILD [--rounds N] [--infile PAT]
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

CONVERSIONS = [
    ("3", "65", "0", "-b"),
    ("0", "256", "0", "-b"),
    ("0", "256", "0"),
    ("1", "256", "0"),
    ("2", "131", "0"),
    ("3", "65", "0"),
]

GOALS = {"instructions": 3.0, "dynamic": 1.0, "wall": 1.10, "faults": 16, "peak": 256}


def instructions(argv, stdout_path="/dev/null"):
    """Instructions the process executed, start-up and exit included."""
    with open(stdout_path, "wb") as out:
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv],
                              stdout=out, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def verdict(goals, failures):
    """Prints the goals and those that were missed; the exit status."""
    print("goals: " + goals)
    if failures:
        print("missed:\n  " + "\n  ".join(failures))
        return 1
    print("every goal holds")
    return 0


def interleaved(driver, rounds, a, b):
    """(median ns, most faults, peak KiB) of a and of b, run alternately."""
    done = subprocess.run([driver, str(rounds), *a, "--", *b], capture_output=True, text=True, check=True)
    first, second = done.stdout.split("\n")[:2]
    return tuple(map(int, first.split())), tuple(map(int, second.split()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the bench build folder (static release program, floor, driver)")
    parser.add_argument("dynamic", help="the build folder of the dynamically linked program")
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--infile", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                         "examples", "sample.pat"))
    args = parser.parse_args()
    glypharo = os.path.abspath(os.path.join(args.build, "glypharo"))
    floor = os.path.abspath(os.path.join(args.build, "glypharo_floor"))
    driver = os.path.abspath(os.path.join(args.build, "glypharo_interleave"))
    dynamic = os.path.abspath(os.path.join(args.dynamic, "glypharo"))
    failures = []

    with tempfile.TemporaryDirectory(dir=os.getcwd()) as tmp:
        inputs = [("sample", os.path.abspath(args.infile))]
        noise = os.path.join(tmp, "random.pat")
        with open(noise, "wb") as f:
            f.write(random.Random(6144).randbytes(6144))
        inputs.append(("random", noise))
        out = os.path.join(tmp, "out")
        floor_out = os.path.join(tmp, "floor.out")

        print(f"{'input':<7} {'conversion':<11} {'instr':>8} {'floor':>7} {'x':>5} "
              f"{'dynamic':>8} {'cat':>7} {'x':>5} {'wall us':>8} {'floor':>6} {'x':>5} "
              f"{'faults':>6} {'+':>3} {'peak KiB':>8} {'+':>4}")
        for name, infile in inputs:
            if os.path.getsize(infile) != 6144:
                sys.exit(f"{infile} is not a 6144-byte pattern file")
            cat = instructions(["cat", infile], os.path.join(tmp, "cat.out"))
            for conversion in CONVERSIONS:
                tool = [glypharo, infile, out, *conversion]
                subprocess.run(tool, check=True)
                length = str(os.path.getsize(out))
                lowest = [floor, infile, floor_out, length]
                instr = instructions(tool)
                floor_instr = instructions(lowest)
                dyn = instructions([dynamic, infile, out, *conversion])
                (wall, faults, peak), (floor_wall, floor_faults, floor_peak) = interleaved(
                    driver, args.rounds, tool, lowest)
                figures = {
                    "instructions": instr / floor_instr,
                    "dynamic": dyn / cat,
                    "wall": wall / floor_wall,
                    "faults": faults - floor_faults,
                    "peak": peak - floor_peak,
                }
                for goal, limit in GOALS.items():
                    if figures[goal] > limit:
                        failures.append(f"{name} {' '.join(conversion)}: {goal} {figures[goal]:.2f} > {limit}")
                print(f"{name:<7} {' '.join(conversion):<11} {instr:>8} {floor_instr:>7} "
                      f"{figures['instructions']:>5.2f} {dyn:>8} {cat:>7} {figures['dynamic']:>5.2f} "
                      f"{wall / 1000:>8.0f} {floor_wall / 1000:>6.0f} {figures['wall']:>5.2f} "
                      f"{faults:>6} {figures['faults']:>+3} {peak:>8} {figures['peak']:>+4}")
    return verdict(f"instructions <= {GOALS['instructions']} x floor, dynamic <= {GOALS['dynamic']} x cat, "
                   f"wall <= {GOALS['wall']} x floor, faults <= floor + {GOALS['faults']}, "
                   f"peak <= floor + {GOALS['peak']} KiB", failures)


if __name__ == "__main__":
    sys.exit(main())
