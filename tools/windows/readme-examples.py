#!/usr/bin/env python3
"""Runs every example of the zip's README.txt as a Windows user would: in
the unpacked folder, through Wine's cmd /c, and checks that it succeeds
with what README.txt says: the output lines shown under it (none when it
shows none), nothing on standard error, exit status 0, and for a command
whose paragraph gives "N bytes" a written file of N bytes.

An example is a line indented by four spaces that starts with .\\ (a
program in this folder, as cmd and PowerShell both take it); the indented
lines right after it are its output, and the paragraph after that says
what it did.

Usage: readme-examples.py FOLDER WINE_RUN
FOLDER: the unpacked zip's top folder; WINE_RUN: tools/windows/wine-run.
"""
import os
import re
import subprocess
import sys


def examples(text):
    """(command, output lines, paragraph) for each example."""
    lines = text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("    .\\"):
            command = line[4:]
            output = []
            i += 1
            while i < len(lines) and lines[i].startswith("    ") and not lines[i].startswith("    .\\"):
                output.append(lines[i][4:])
                i += 1
            while i < len(lines) and lines[i] == "":
                i += 1
            paragraph = []
            while i < len(lines) and lines[i] != "" and not lines[i].startswith("    "):
                paragraph.append(lines[i])
                i += 1
            found.append((command, output, " ".join(paragraph)))
        else:
            i += 1
    return found


def written_file(words):
    """The file the command writes: glypharo's outfile, glypharo-png's
    last operand; None for --version and --help."""
    operands = words[1:]
    if any(o.startswith("--") and o not in ("--scale", "--by-index") for o in operands):
        return None
    if words[0].endswith("glypharo.exe"):
        return operands[1]
    return operands[-1]


def main():
    folder, wine_run = sys.argv[1], sys.argv[2]
    with open(os.path.join(folder, "README.txt"), "rb") as f:
        raw = f.read()
    if b"\n" in raw.replace(b"\r\n", b""):
        sys.exit("README.txt: a line not ended with CR LF")
    found = examples(raw.decode("utf-8").replace("\r\n", "\n"))
    if len(found) < 5:
        sys.exit(f"README.txt: only {len(found)} examples found")
    failures = 0
    for command, output, paragraph in found:
        words = command.split()
        done = subprocess.run([wine_run, "cmd", "/c", *words], cwd=folder, capture_output=True,
                              stdin=subprocess.DEVNULL)
        shown = "".join(line + "\n" for line in output)
        problems = []
        if done.returncode != 0:
            problems.append(f"exit status {done.returncode}")
        if done.stdout.decode("utf-8", "replace").replace("\r\n", "\n") != shown:
            problems.append(f"output {done.stdout!r}, README.txt shows {shown!r}")
        if done.stderr:
            problems.append(f"standard error {done.stderr!r}")
        size = re.search(r"(\d+) bytes", paragraph)
        target = written_file(words)
        if size and target:
            path = os.path.join(folder, target)
            actual = os.path.getsize(path) if os.path.exists(path) else None
            if actual != int(size.group(1)):
                problems.append(f"{target} has {actual} bytes, README.txt says {size.group(1)}")
        if problems:
            failures += 1
            print(f"FAIL: {command}: " + "; ".join(problems))
        else:
            print(f"ok: {command}")
    print(f"{len(found) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
