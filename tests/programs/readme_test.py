#!/usr/bin/env python3
"""Runs every command that the documents show together with what it gives,
and checks that it gives exactly that.

- README.md, CONTRIBUTING.md and docs/*.md: such a command is a line
  `$ command` in an indented code block; the lines after it, up to the next
  `$ ` line or the end of the block, are what it prints on standard output.
  The commands of one document run one after another in bash in a scratch
  folder of their own that holds the repository's examples/, src/ and
  cmake/ and, as build/release/glypharo and build/release/glypharo-png, the
  programs under test; each must exit 0 with nothing on standard error.
  Code blocks without a `$ ` line show commands only and are not run.
- The build recipes of README.md: each code block whose first line is
  `# Makefile` is run by a plain make (its first target), and the one that
  begins `# CMakeLists.txt` is a whole CMakeLists.txt, configured and built
  by cmake with no warning, with the programs on PATH; from the
  sample as font.pat, or exported as font.png where a rule makes font.pat,
  they must make font.chr with the bytes glypharo gives for `0 256 0`.
- The EXAMPLES of man/glypharo.1.in and man/glypharo-png.1.in: an entry is
  `.TP`, the command in bold, then what it does. The commands of one page run
  one after another in bash in a scratch folder of their own, with the
  programs on PATH as glypharo and glypharo-png. What the text says of the
  result is held to it: `exit status N` (0 where it names none); the lines
  set in bold by `.B` are what standard error says, and nothing else is
  (nothing where there are none); a display of `.EX`...`.EE` is what
  standard output says (nothing where there is none); `N bytes` is the size
  of the file the command writes (glypharo's outfile, glypharo-png's second
  file); `W×H picture` the width and height of that BMP or PNG picture; and
  `left as it was` means that file is unchanged.

Usage: readme_test.py GLYPHARO SOURCE_DIR GLYPHARO_PNG
"""
import glob
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
SOURCE = None
PNG_PROGRAM = None

# The documents held to their commands, besides any other docs/*.md.
DOCUMENTS = ["README.md", "CONTRIBUTING.md", "docs/design.md", "docs/performance.md",
             "docs/windows.md"]
MANUAL_PAGES = ["man/glypharo.1.in", "man/glypharo-png.1.in"]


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


def recipes(text, first_line):
    """The code blocks of the text whose first line is first_line, joined."""
    return ["\n".join(block) + "\n" for block in code_blocks(text.splitlines())
            if block and block[0] == first_line]


# The escapes of the manual pages' examples, as they render.
ROFF_ESCAPES = [(r"\-", "-"), (r"\(mu", "\u00d7"), (r"\(en", "\u2013"), (r"\~", " "),
                (r"\fB", ""), (r"\fI", ""), (r"\fR", ""), (r"\fP", ""), (r"\&", ""), (r"\e", "\\")]


def roff_text(text):
    for escape, plain in ROFF_ESCAPES:
        text = text.replace(escape, plain)
    return text


def roff_arguments(line):
    """The arguments of a request line such as `.B "a b" c`."""
    return [roff_text(m.group(1).replace('""', '"') if m.group(1) is not None else m.group(2))
            for m in re.finditer(r'"((?:[^"]|"")*)"|(\S+)', line)]


def posix_page(source):
    """The page source as a POSIX build configures it (man/manual.cmake):
    without its Windows-only blocks and the POSIX blocks' markers."""
    source = re.sub(r'^\.\\" Windows only:\n.*?^\.\\" end\n', "", source, flags=re.M | re.S)
    return re.sub(r'^\.\\" (POSIX only:|end)\n', "", source, flags=re.M)


def manual_examples(source):
    """For each entry of the EXAMPLES section of a page's source: (command,
    text, bold lines, display lines). text is the entry's words after the
    command as they render, bold lines the arguments of its .B requests,
    display lines the lines between .EX and .EE."""
    section = re.search(r"^\.SH EXAMPLES\n(.*?)(?=^\.SH |\Z)", posix_page(source), re.M | re.S)
    if section is None:
        return []
    entries = []
    for entry in re.split(r"^\.TP\n", section.group(1), flags=re.M)[1:]:
        lines = entry.splitlines()
        request, _, rest = lines[0].partition(" ")
        command = " ".join(roff_arguments(rest)) if request == ".B" else None
        words, bold, display, in_display = [], [], [], False
        for line in lines[1:]:
            if line == ".EX":
                in_display = True
            elif line == ".EE":
                in_display = False
            elif in_display:
                display.append(roff_text(line))
            elif line.startswith("."):
                name, _, arguments = line.partition(" ")
                parts = roff_arguments(arguments)
                if name == ".B":
                    bold.append(" ".join(parts))
                # Alternating fonts (.IR, .BR) set their arguments together.
                words.append(("" if name in (".IR", ".RI", ".BR", ".RB", ".IB", ".BI") else " ").join(parts))
            else:
                words.append(roff_text(line))
        entries.append((command, " ".join(" ".join(words).split()), bold, display))
    return entries


def written_file(command):
    """The file a shown command writes: glypharo's outfile, or the last
    operand of glypharo-png (export, import and palette all end with it)."""
    words = shlex.split(command)
    for i, word in enumerate(words):
        if word == "glypharo" and len(words) > i + 2:
            return words[i + 2]
        if word == "glypharo-png" and len(words) > i + 2:
            operands = words[i + 1:]
            for end, operand in enumerate(operands):
                if operand in ("|", "&&", ";"):
                    operands = operands[:end]
                    break
            return operands[-1]
    return None


def picture_size(data):
    """(width, height) of a BMP or PNG picture, or None."""
    if data[:2] == b"BM" and len(data) >= 26:
        return struct.unpack("<ii", data[18:26])
    if data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) >= 24:
        return struct.unpack(">II", data[16:24])
    return None


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Documents(unittest.TestCase):
    def scratch(self):
        """A new scratch folder, removed after the test."""
        folder = tempfile.mkdtemp(prefix="glypharo-documents-")
        self.addCleanup(shutil.rmtree, folder)
        return folder

    def programs_folder(self):
        """A folder holding the programs as glypharo and glypharo-png."""
        folder = os.path.join(self.scratch(), "bin")
        os.makedirs(folder)
        os.symlink(os.path.abspath(PROGRAM), os.path.join(folder, "glypharo"))
        os.symlink(os.path.abspath(PNG_PROGRAM), os.path.join(folder, "glypharo-png"))
        return folder

    def with_programs_on_path(self):
        return dict(os.environ, PATH=self.programs_folder() + os.pathsep + os.environ.get("PATH", ""))

    def document_scratch(self):
        scratch = self.scratch()
        for part in ("examples", "src", "cmake"):
            shutil.copytree(os.path.join(SOURCE, part), os.path.join(scratch, part))
        release = os.path.join(scratch, "build", "release")
        os.makedirs(release)
        os.symlink(os.path.abspath(PROGRAM), os.path.join(release, "glypharo"))
        os.symlink(os.path.abspath(PNG_PROGRAM), os.path.join(release, "glypharo-png"))
        return scratch

    def read(self, name):
        with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
            return f.read()

    def test_parser_finds_commands_and_their_output(self):
        text = ("Text\n\n    cmake --build x\n\n    $ echo a && echo\n    a\n\n"
                "    $ printf ' b\\n'\n     b\n\nMore text\n    not code\n")
        self.assertEqual(shown_runs(text), [("echo a && echo", "a\n\n"), ("printf ' b\\n'", " b\n")])

    def test_every_shown_output_is_what_the_command_prints(self):
        found = sorted(set(DOCUMENTS) | {os.path.relpath(p, SOURCE)
                                         for p in glob.glob(os.path.join(SOURCE, "docs", "*.md"))})
        for name in found:
            runs = shown_runs(self.read(name))
            if name == "README.md":
                # The planar hex view and --help at least; a README that
                # lost its prompts would otherwise pass with nothing run.
                commands = [command for command, _ in runs]
                self.assertTrue(any("od -An" in c for c in commands), commands)
                self.assertTrue(any("--help" in c for c in commands), commands)
            scratch = self.document_scratch()
            for command, output in runs:
                with self.subTest(document=name, command=command):
                    done = subprocess.run(["bash", "-c", command], cwd=scratch,
                                          capture_output=True, text=True, timeout=60)
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    self.assertEqual(done.stdout, output)

    def test_build_recipes_make_the_bytes(self):
        readme = self.read("README.md")
        makefiles, cmake_lists = recipes(readme, "# Makefile"), recipes(readme, "# CMakeLists.txt")
        self.assertGreaterEqual(len(makefiles), 2, "a Makefile of a pattern file and one of a picture")
        self.assertEqual(len(cmake_lists), 1)
        sample = os.path.join(SOURCE, "examples", "sample.pat")
        env = self.with_programs_on_path()
        expected_file = os.path.join(self.scratch(), "font.chr")
        subprocess.run([PROGRAM, sample, expected_file, "0", "256", "0"], check=True)
        expected = read_or_none(expected_file)

        for makefile in makefiles:
            with self.subTest(makefile=makefile):
                work = self.scratch()
                with open(os.path.join(work, "Makefile"), "w") as f:
                    f.write(makefile)
                if re.search(r"^font\.pat:", makefile, re.M):
                    subprocess.run(["glypharo-png", "export", sample, "font.png"], cwd=work, env=env,
                                   check=True)
                else:
                    shutil.copy(sample, os.path.join(work, "font.pat"))
                # A plain `make`, as a user runs it: the first target must be the .chr.
                done = subprocess.run(["make"], cwd=work, env=env, capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual(read_or_none(os.path.join(work, "font.chr")), expected)

        project = self.scratch()
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            # As it is pasted: a whole file, which configures with no warning.
            f.write(cmake_lists[0])
        shutil.copy(sample, os.path.join(project, "font.pat"))
        build = os.path.join(project, "build")
        for step in (["cmake", "-S", project, "-B", build], ["cmake", "--build", build]):
            done = subprocess.run(step, env=env, capture_output=True, text=True, timeout=120)
            self.assertEqual((done.returncode, done.stderr), (0, ""), step)
        self.assertEqual(read_or_none(os.path.join(build, "font.chr")), expected)

    def test_manual_examples_parse(self):
        source = (".SH EXAMPLES\n.TP\n.B \"glypharo a b 0 300 0\"\nRefused with\n"
                  ".B \"offset and patnum\"\nand exit status 1;\n.I b\nis left as it was.\n"
                  ".TP\n.B glypharo a /dev/stdout 0 1 256 | od\nShows\n.EX\n 38 38\n.EE\n.SH SEE ALSO\n")
        self.assertEqual(manual_examples(source), [
            ("glypharo a b 0 300 0", "Refused with offset and patnum and exit status 1; b is left as it was.",
             ["offset and patnum"], []),
            ("glypharo a /dev/stdout 0 1 256 | od", "Shows", [], [" 38 38"])])
        self.assertEqual(written_file("glypharo-png import x.png x.pat"), "x.pat")
        self.assertEqual(written_file("glypharo x.pat /dev/stdout 0 1 256 | od -An"), "/dev/stdout")

    def test_manual_examples_do_what_they_say(self):
        for page in MANUAL_PAGES:
            examples = manual_examples(self.read(page))
            self.assertGreaterEqual(len(examples), 3, page)
            work = self.scratch()
            env = self.with_programs_on_path()
            for command, text, bold, display in examples:
                with self.subTest(page=page, command=command):
                    self.assertIsNotNone(command, "an entry that does not begin with the command in bold")
                    written = written_file(command)
                    self.assertIsNotNone(written, "an example that runs neither program")
                    # A device (/dev/stdout) is written, not kept.
                    device = written.startswith("/dev/")
                    path = os.path.join(work, written)
                    before = None if device else read_or_none(path)
                    done = subprocess.run(["bash", "-c", command], cwd=work, env=env,
                                          capture_output=True, timeout=60)
                    status = re.search(r"exit status (\d+)", text)
                    self.assertEqual(done.returncode, int(status.group(1)) if status else 0)
                    self.assertEqual(done.stderr.decode(), "".join(line + "\n" for line in bold))
                    self.assertEqual(done.stdout.decode(), "".join(line + "\n" for line in display))
                    if device:
                        continue
                    after = read_or_none(path)
                    if "left as it was" in text:
                        self.assertEqual(after, before)
                    for size in re.findall(r"(\d+) bytes", text):
                        self.assertEqual(len(after), int(size))
                    for width, height in re.findall("(\\d+)\u00d7(\\d+) (?:BMP |PNG )?picture", text):
                        self.assertEqual(picture_size(after), (int(width), int(height)))


if __name__ == "__main__":
    PROGRAM, SOURCE, PNG_PROGRAM = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
