#!/usr/bin/env python3
"""Checks the project's shell scripts.

- No pipeline hands its output to a reader that may stop before the end
  (grep -q, grep -m, head): under `set -o pipefail` the writer then dies of
  SIGPIPE at random and the whole pipeline fails although the reader found
  what it looked for. Test such output in a variable or a file instead.
- Every script that tools/ runs names the command that failed (an ERR
  trap, inherited by its functions), and none hides a step's error with
  --silent.
- tools/check-style.sh fails when it finds no file to check, as outside a
  git clone or in a clone that tracks no C++ file, instead of passing.
- tools/build-deps.sh refuses a target it does not know, and the web
  target without its libpng configuration, before it installs anything;
  it writes its deb-src entry from a one-line or a deb822 sources file,
  with or without Signed-By, and names the step that failed.
- tools/windows/wine-env.sh finds the prefix's own Wine server and its
  processes by the server's socket, and tools/windows/wine-setup.sh stops
  only a server that the tests started.
- tests/web/skip-unless.sh runs a web test when all it needs is there, and
  otherwise skips it with status 77, naming each missing package once.

Usage: scripts_test.py SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None

# A `|` (not `||`) followed by a command that may exit before reading all
# of its input.
EARLY_READER = re.compile(
    r"(?<![|])[|](?![|])\s*(?:grep\s+(?:[^|;&]*\s)?(?:-[A-Za-z]*[qm][A-Za-z0-9]*|--quiet|--silent|--max-count\S*)(?=\s|$)"
    r"|head\b)")


def shell_scripts(root):
    """Every file under root, outside build folders and .git, that is a shell
    script: named *.sh, or starting with a sh or bash #! line."""
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [d for d in subfolders
                         if d not in (".git", "build", "node_modules") and not d.startswith("build-")]
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    first = f.readline()
            except OSError:
                continue
            if name.endswith(".sh") or re.match(rb"#!\s*\S*(?:/|env\s+)(?:ba)?sh\b", first):
                yield path


def early_readers(text):
    """(line number, line) of each pipe into an early reader, comments left out."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split(" #", 1)[0] if not line.lstrip().startswith("#") else ""
        if EARLY_READER.search(code):
            found.append((number, line.strip()))
    return found


class Pipes(unittest.TestCase):
    def test_the_rule_knows_an_early_reader(self):
        bad = ['dpkg-deb -f "$deb" Description | grep -q . || fail',
               "man glypharo | grep -q '^DIAGNOSTICS'",
               "file -L x | grep -qF static",
               "git log | head -1",
               "cmd | grep --quiet x",
               "cmd 2>&1 | grep -m1 x"]
        good = ["grep -q x file || fail",
                "cmd || grep -q x file",
                "cmd | grep -v x | sort",
                "od -An x | while read -r a b; do :; done",
                "cmd | tee log | tail -n 20",
                "# a comment about cmd | grep -q x",
                "cmd | grep -Ev '^q' >&2"]
        for line in bad:
            self.assertTrue(early_readers(line), line)
        for line in good:
            self.assertFalse(early_readers(line), line)

    def test_no_script_pipes_into_an_early_reader(self):
        scripts = sorted(shell_scripts(SOURCE))
        self.assertIn(os.path.join(SOURCE, ".ci", "run"), scripts)
        self.assertIn(os.path.join(SOURCE, "tests", "programs", "package_check.sh"), scripts)
        for path in scripts:
            with open(path, encoding="utf-8") as f:
                found = early_readers(f.read())
            self.assertEqual(found, [], os.path.relpath(path, SOURCE))


class LoudFailures(unittest.TestCase):
    def test_every_tools_script_names_what_failed(self):
        scripts = sorted(p for p in shell_scripts(os.path.join(SOURCE, "tools")))
        self.assertIn(os.path.join(SOURCE, "tools", "build-deps.sh"), scripts)
        for path in scripts:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            name = os.path.relpath(path, SOURCE)
            if not re.search(r"^set -\w*e", text, re.M):
                continue   # sourced by the others, not run
            with self.subTest(script=name):
                self.assertRegex(text, r"(?m)^set -\w*E", "the trap is not inherited by functions")
                self.assertRegex(text, r"(?m)^trap '.*\$BASH_COMMAND.*' ERR$")
                code = [line for line in text.splitlines() if not line.lstrip().startswith("#")]
                self.assertEqual([line for line in code if "--silent" in line], [])


class SkipUnless(unittest.TestCase):
    """tests/web/skip-unless.sh, which runs a web test or skips it (status
    77) naming what is missing."""

    def run_script(self, *args):
        return subprocess.run(["bash", os.path.join(SOURCE, "tests/web/skip-unless.sh"), *args],
                              capture_output=True, text=True, check=False)

    def test_runs_or_skips_naming_what_is_missing(self):
        here = os.path.join(SOURCE, "tests/web/skip-unless.sh")
        present = ["bash=program:bash", "python3=python:os", f"this=file:{here}"]
        absent = ["npm=program:glypharo-no-such-program", "python3-selenium=python:glypharo_no_module",
                  "axe-core (npm ci)=file:/glypharo/no/such/file"]
        cases = [  # needs, command, status, standard output
            (present, ["sh", "-c", "echo ran; exit 3"], 3, "ran\n"),
            (present + absent[:1], ["sh", "-c", "echo ran"], 77, "npm\n"),
            (absent + present + absent, ["sh", "-c", "echo ran"], 77,
             "npm, python3-selenium, axe-core (npm ci)\n"),
            (present + absent[1:2], [], 0, "python3-selenium\n"),
            (present, [], 0, ""),
        ]
        for needs, command, status, output in cases:
            with self.subTest(needs=needs, command=command):
                result = self.run_script(*needs, *(["--", *command] if command else []))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (status, output, ""))

    def test_refuses_a_need_it_cannot_read(self):
        result = self.run_script("npm", "--", "true")
        self.assertEqual(result.returncode, 2)
        self.assertIn("npm is no NEED", result.stderr)


class StyleCheck(unittest.TestCase):
    """tools/check-style.sh copied into scratch trees where it has nothing
    to check; it must fail there, and say why."""

    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="glypharo-style-")
        self.addCleanup(shutil.rmtree, self.tree)
        os.makedirs(os.path.join(self.tree, "tools"))
        os.makedirs(os.path.join(self.tree, "src"))
        shutil.copy(os.path.join(SOURCE, "tools", "check-style.sh"), os.path.join(self.tree, "tools"))
        with open(os.path.join(self.tree, "src", "unit.cpp"), "w") as f:
            f.write("int main() { return 0; }\n")

    def check_style(self):
        env = dict(os.environ, GIT_CEILING_DIRECTORIES=os.path.dirname(self.tree))
        return subprocess.run(["bash", os.path.join(self.tree, "tools", "check-style.sh")],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env,
                              timeout=120)

    def assertFailsSaying(self, done, words):
        self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("files formatted", done.stdout)
        self.assertNotIn("files clean", done.stdout)
        self.assertIn("check-style: ", done.stderr)
        self.assertIn(words, done.stderr)

    def test_outside_a_git_clone(self):
        # A source tarball, or a machine without git.
        self.assertFailsSaying(self.check_style(), "git ls-files failed")

    @unittest.skipIf(shutil.which("git") is None, "no git")
    def test_in_a_clone_that_tracks_no_cpp_file(self):
        subprocess.run(["git", "init", "-q", self.tree], check=True)
        subprocess.run(["git", "-C", self.tree, "add", "tools"], check=True)
        self.assertFailsSaying(self.check_style(), "git tracks no file matching")


class BuildDepsTree(unittest.TestCase):
    """tools/build-deps.sh copied into a scratch tree whose
    tools/install-packages.sh only notes that it ran, and fails."""

    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="glypharo-deps-")
        self.addCleanup(shutil.rmtree, self.tree)
        os.makedirs(os.path.join(self.tree, "tools", "web"))
        shutil.copy(os.path.join(SOURCE, "tools", "build-deps.sh"), os.path.join(self.tree, "tools"))
        shutil.copy(os.path.join(SOURCE, "tools", "web", "pnglibconf-web.dfa"),
                    os.path.join(self.tree, "tools", "web"))
        self.installed = os.path.join(self.tree, "installed")
        with open(os.path.join(self.tree, "tools", "install-packages.sh"), "w") as f:
            f.write('#!/bin/sh\necho "$@" >"%s"\nexit 1\n' % self.installed)
        os.chmod(os.path.join(self.tree, "tools", "install-packages.sh"), 0o755)

    def build_deps(self, *arguments):
        env = dict(os.environ)
        for variable in ("GLYPHARO_WINDOWS_DEPS", "GLYPHARO_WEB_DEPS", "GLYPHARO_ARM64_DEPS",
                         "GLYPHARO_S390X_DEPS"):
            env.pop(variable, None)
        return subprocess.run(["bash", os.path.join(self.tree, "tools", "build-deps.sh"), *arguments],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env,
                              timeout=60)



class BuildDeps(BuildDepsTree):
    """A refused run must stop before it installs packages, make no prefix
    and say why: its whole usage line, for a target it does not know."""

    USAGE = "usage: tools/build-deps.sh windows|web|arm64|s390x\n"

    def assertRefused(self, done, status, words):
        self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        self.assertIn(words, done.stderr)
        self.assertFalse(os.path.exists(self.installed), "it installed packages")
        self.assertFalse(os.path.exists(os.path.join(self.tree, "build")), "it made a prefix")

    def test_no_target(self):
        self.assertRefused(self.build_deps(), 2, self.USAGE)

    def test_an_unknown_target(self):
        for target in ("linux", "Web", "windows-deps", "--help"):
            with self.subTest(target=target):
                self.assertRefused(self.build_deps(target), 2, self.USAGE)

    def test_web_without_its_libpng_configuration(self):
        os.remove(os.path.join(self.tree, "tools", "web", "pnglibconf-web.dfa"))
        self.assertRefused(self.build_deps("web"), 1, "build-deps: no libpng configuration")

    def test_a_known_target_installs_its_packages_first(self):
        # The stub refuses, so nothing else runs; the packages are named.
        for target, package in (("windows", "libz-mingw-w64-dev"), ("web", "emscripten"),
                                ("arm64", "g++-aarch64-linux-gnu"), ("s390x", "g++-s390x-linux-gnu")):
            with self.subTest(target=target):
                done = self.build_deps(target)
                self.assertNotEqual(done.returncode, 0)
                with open(self.installed) as f:
                    self.assertIn(package, f.read().split())
                os.remove(self.installed)


def release_suite():
    """The release's code name, as tools/build-deps.sh reads it."""
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("VERSION_CODENAME="):
                    return line.split("=", 1)[1].strip().strip('"') or None
    except OSError:
        pass
    return None


@unittest.skipIf(release_suite() is None, "no VERSION_CODENAME in /etc/os-release")
class DebSrcEntry(BuildDepsTree):
    """tools/build-deps.sh windows with the apt folder of a scratch tree
    (GLYPHARO_APT_ETC) holding the sources file of a machine, and apt-get
    and apt-cache replaced on PATH: it adds the deb-src entry of the first
    'deb' entry of the release, then fetches the source, which the stub
    apt-get refuses, and says so."""

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.tree, "tools", "install-packages.sh"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        self.bin = os.path.join(self.tree, "bin")
        os.makedirs(self.bin)
        stubs = {"apt-cache": "exit 0\n",
                 "apt-get": '[ "$1" = update ] && exit 0\necho "E: no source for $*" >&2\nexit 100\n'}
        for name, body in stubs.items():
            with open(os.path.join(self.bin, name), "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(os.path.join(self.bin, name), 0o755)
        self.apt = os.path.join(self.tree, "apt")
        os.makedirs(os.path.join(self.apt, "sources.list.d"))

    def build_deps(self, *arguments):
        saved = dict(os.environ)
        os.environ["PATH"] = self.bin + os.pathsep + os.environ["PATH"]
        os.environ["GLYPHARO_APT_ETC"] = self.apt
        try:
            return super().build_deps(*arguments)
        finally:
            os.environ.clear()
            os.environ.update(saved)

    def test_the_entry_from_each_form_of_sources(self):
        suite = release_suite()
        keyring = "/usr/share/keyrings/debian-archive-keyring.gpg"
        uri = "http://deb.debian.org/debian"
        entry = ("Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n" % (uri, suite))
        # (case, file, its text, the Signed-By line expected)
        cases = [
            ("one line without Signed-By, as debootstrap writes it", "sources.list",
             "deb %s %s main\n" % (uri, suite), ""),
            ("one line with signed-by", "sources.list",
             "# the release\ndeb [arch=amd64 signed-by=%s] %s %s main contrib\n"
             "deb http://security.debian.org/debian-security %s-security main\n"
             % (keyring, uri, suite, suite), "Signed-By: %s\n" % keyring),
            ("deb822 with Signed-By", "sources.list.d/debian.sources",
             "Types: deb\nURIs: http://old.example/debian\nSuites: %s\nComponents: main\nEnabled: no\n\n"
             "# the release and its updates\nTypes: deb\nURIs: %s\nSuites: %s %s-updates\n"
             "Components: main\nSigned-By: %s\n" % (suite, uri, suite, suite, keyring),
             "Signed-By: %s\n" % keyring),
            ("deb822 without Signed-By", "sources.list.d/debian.sources",
             "Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n" % (uri, suite), ""),
        ]
        written = os.path.join(self.apt, "sources.list.d", "glypharo-deb-src.sources")
        for case, name, text, signed in cases:
            with self.subTest(case=case):
                for old in (written, os.path.join(self.apt, "sources.list"),
                            os.path.join(self.apt, "sources.list.d", "debian.sources")):
                    if os.path.exists(old):
                        os.remove(old)
                with open(os.path.join(self.apt, name), "w") as f:
                    f.write(text)
                done = self.build_deps("windows")
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn("build-deps: adding deb-src %s %s main" % (uri, suite), done.stdout)
                with open(written) as f:
                    self.assertEqual(f.read(), entry + signed)
                self.assertIn("E: no source for source -q libpng1.6/%s" % suite, done.stderr)
                self.assertTrue(done.stderr.endswith("build-deps: apt-get source libpng1.6/%s failed\n"
                                                     % suite), done.stderr)

    def test_no_entry_of_the_release(self):
        with open(os.path.join(self.apt, "sources.list"), "w") as f:
            f.write("deb http://deb.debian.org/debian oldstable main\n")
        done = self.build_deps("windows")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertTrue(done.stderr.endswith("build-deps: no 'deb' entry for %s in %s; cannot add deb-src\n"
                                             % (release_suite(), self.apt)), done.stderr)

    def test_a_failing_step_is_named(self):
        # A step without a message of its own: the sources index cannot be
        # updated.
        with open(os.path.join(self.bin, "apt-get"), "w") as f:
            f.write("#!/bin/sh\nexit 100\n")
        with open(os.path.join(self.apt, "sources.list"), "w") as f:
            f.write("deb http://deb.debian.org/debian %s main\n" % release_suite())
        done = self.build_deps("windows")
        self.assertEqual(done.returncode, 100, done.stdout + done.stderr)
        self.assertRegex(done.stderr, r"build-deps: line \d+: apt-get update -q failed with status 100\n$")


# A stand-in for a Wine process, under the name given (its comm, as pgrep
# and ss show it), in the folder given: "serve" listens on ./socket as a
# wineserver does, "connect" connects to it as each Wine process does.
FAKE_WINE_PROCESS = r"""
import ctypes, os, socket, sys, time
ctypes.CDLL(None).prctl(15, sys.argv[1].encode(), 0, 0, 0)
os.chdir(sys.argv[2])
sock = socket.socket(socket.AF_UNIX)
if sys.argv[3] == "serve":
    sock.bind("socket")
    sock.listen(8)
    print("ready", flush=True)
    accepted = []
    while True:
        accepted.append(sock.accept()[0])
else:
    sock.connect("socket")
    print("ready", flush=True)
    time.sleep(600)
"""


@unittest.skipUnless(shutil.which("ss") and shutil.which("pgrep"),
                     "needs ss (iproute2) and pgrep (procps)")
class WineServer(unittest.TestCase):
    """tools/windows/wine-env.sh knows the prefix's own wineserver by the
    folder of its socket, which Wine names after the prefix's device and
    inode, and its processes by their connections to that socket: not by
    the text of a path, which a second clone or root can share."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="glypharo-wine-server-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.prefix = os.path.join(self.scratch, "prefix")
        os.mkdir(self.prefix)
        # Debian's Wine keeps its servers in /tmp/<the name in this file>.
        with open(os.path.join(self.prefix, "wineserver"), "w") as f:
            f.write(os.path.basename(self.scratch))
        st = os.stat(self.prefix)
        self.server_dir = os.path.join(self.scratch, "server-%x-%x" % (st.st_dev, st.st_ino))

    def start(self, name, folder, role):
        process = subprocess.Popen([sys.executable, "-c", FAKE_WINE_PROCESS, name, folder, role],
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        self.assertEqual(process.stdout.readline(), "ready\n")
        return process

    def shell(self, script):
        env = dict(os.environ, GLYPHARO_WINEPREFIX=self.prefix)
        done = subprocess.run(["bash", "-c", '. "$0"; ' + script,
                               os.path.join(SOURCE, "tools", "windows", "wine-env.sh")],
                              capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_the_server_and_its_processes_by_the_socket_not_by_the_path(self):
        self.assertEqual(self.shell("wine_server_dir"), self.server_dir + "\n")
        self.assertEqual(self.shell("wine_server_pid"), "", "no server runs yet")
        # A server that ran in the folder by that name, now moved away, and
        # a service manager of it; then the prefix's own, in a new folder of
        # the same name, with one service manager.
        os.mkdir(self.server_dir)
        other = self.start("wineserver64", self.server_dir, "serve")
        other_manager = self.start("services.exe", self.server_dir, "connect")
        os.rename(self.server_dir, self.server_dir + ".moved")
        os.mkdir(self.server_dir)
        own = self.start("wineserver64", self.server_dir, "serve")
        own_manager = self.start("services.exe", self.server_dir, "connect")
        own_device = self.start("winedevice.exe", self.server_dir, "connect")

        self.assertEqual(self.shell("wine_server_pid"), "%d\n" % own.pid)
        clients = self.shell('wine_server_clients "$(wine_server_pid)"').splitlines()
        self.assertEqual(sorted(clients), sorted(["%d services.exe" % own_manager.pid,
                                                  "%d winedevice.exe" % own_device.pid]))
        self.assertEqual(self.shell("wine_server_clients %d" % other.pid).splitlines(),
                         ["%d services.exe" % other_manager.pid])

    def setup_script(self, *arguments):
        env = dict(os.environ, GLYPHARO_WINEPREFIX=self.prefix)
        return subprocess.run(["bash", os.path.join(SOURCE, "tools", "windows", "wine-setup.sh"),
                               *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, env=env, timeout=60)

    def test_an_unknown_option_changes_nothing(self):
        done = self.setup_script("--stop-all")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr,
                         "usage: wine-setup.sh [--stop | --transient | --stop-transient]\n")
        self.assertEqual(sorted(os.listdir(self.scratch)), ["prefix"])

    def test_the_end_of_the_tests_leaves_a_server_started_on_purpose(self):
        os.mkdir(self.server_dir)
        server = self.start("wineserver64", self.server_dir, "serve")
        identity = self.shell("awk '{print $22}' /proc/%d/stat" % server.pid).strip()
        record = self.prefix + ".server"
        # Kept, a transient one of another start of the same pid, and of
        # another pid: each is left running, its record as it was.
        for text in ("%d %s kept\n" % (server.pid, identity),
                     "%d %d transient\n" % (server.pid, int(identity) + 1),
                     "%d %s transient\n" % (server.pid + 1, identity)):
            with self.subTest(record=text):
                with open(record, "w") as f:
                    f.write(text)
                done = self.setup_script("--stop-transient")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertIsNone(server.poll())
                with open(record) as f:
                    self.assertEqual(f.read(), text)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
