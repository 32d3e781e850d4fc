#!/usr/bin/env python3
"""Runs every command that README.md shows together with its output, and
checks that it prints exactly that output.

Such a command is a line `$ command` in an indented code block; the lines
after it, up to the next `$ ` line or the end of the block, are what it
prints on standard output. It runs in bash in a scratch folder that holds
the repository's examples/ and, as build/release/glypharo, the program under
test, and must exit 0 with nothing on standard error. Code blocks without a
`$ ` line show commands only and are not run.

Usage: readme_test.py GLYPHARO SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
SOURCE = None


def code_blocks(lines):
    """The indented code blocks of a Markdown text, each a list of lines
    with the four spaces of indentation taken off."""
    blocks, block, previous_blank = [], None, True
    for line in lines:
        if line.startswith("    ") and (block is not None or previous_blank):
            block = block if block is not None else []
            block.append(line[4:])
        elif line.strip() == "" and block is not None:
            block.append("")
        else:
            if block is not None:
                blocks.append(block)
            block = None
        previous_blank = line.strip() == ""
    if block is not None:
        blocks.append(block)
    for block in blocks:
        while block and block[-1] == "":
            block.pop()
    return blocks


def shown_runs(text):
    """(command, output) for every `$ ` line of the text's code blocks."""
    runs = []
    for block in code_blocks(text.splitlines()):
        command = None
        for line in block:
            if line.startswith("$ "):
                if command is not None:
                    runs.append((command, "".join(output)))
                command, output = line[2:], []
            elif command is not None:
                output.append(line + "\n")
        if command is not None:
            runs.append((command, "".join(output)))
    return runs


class Readme(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="glypharo-readme-")
        self.addCleanup(shutil.rmtree, self.scratch)
        shutil.copytree(os.path.join(SOURCE, "examples"), os.path.join(self.scratch, "examples"))
        os.makedirs(os.path.join(self.scratch, "build", "release"))
        os.symlink(os.path.abspath(PROGRAM), os.path.join(self.scratch, "build", "release", "glypharo"))

    def test_parser_finds_commands_and_their_output(self):
        text = ("Text\n\n    cmake --build x\n\n    $ echo a && echo\n    a\n\n"
                "    $ printf ' b\\n'\n     b\n\nMore text\n    not code\n")
        self.assertEqual(shown_runs(text), [("echo a && echo", "a\n\n"), ("printf ' b\\n'", " b\n")])

    def test_every_shown_output_is_what_the_command_prints(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            runs = shown_runs(f.read())
        commands = [command for command, _ in runs]
        # The planar hex view and --help at least; a README that lost its
        # prompts would otherwise pass with nothing run.
        self.assertTrue(any("od -An" in c for c in commands), commands)
        self.assertTrue(any("--help" in c for c in commands), commands)
        for command, output in runs:
            with self.subTest(command=command):
                done = subprocess.run(["bash", "-c", command], cwd=self.scratch,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual(done.stdout, output)


if __name__ == "__main__":
    PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
