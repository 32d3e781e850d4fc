#!/usr/bin/env python3
"""Kills and interrupts the built glypharo while it writes outfile: a
SIGKILL at each system call of a run in turn (strace's fault injection),
SIGKILL, SIGTERM, SIGINT and SIGHUP at random moments, and every other
signal that ends a run and may be caught at random moments and while the
temporary is written (strace's signal injection). After every run
outfile, a symbolic link's target and a second hard link's other name hold
exactly the old bytes or the new ones, infile is unchanged, and nothing but
at most one temporary ".name.XXXXXX" is left, only by SIGKILL; the next
run succeeds despite it. A run that a catchable signal ended died of that
signal (not exit status 1), and a signal ignored when the run started stays
ignored.

Usage: interruption_test.py GLYPHARO STRACE [TEST...]
Each loop runs all its cases and then fails with the count of runs that
broke the promise, so that the same loops measure old code too.
"""
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

GLYPHARO = None
STRACE = None
OPERANDS = ["3", "65", "0", "-b"]  # the largest output: a 33,398-byte picture
OLD = b"the old outfile\n" * 7
# Every other signal whose default action ends the process and that a
# program may catch, but SIGPIPE and SIGXFSZ, which the program ignores so
# that a write fails with its message. The real-time ones are the C
# library's range (signal.SIGRTMIN); the two below it are its own.
OTHER_ENDING_SIGNALS = [signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
                        signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGIO,
                        signal.SIGSYS, signal.SIGTRAP, signal.SIGPWR, signal.SIGSTKFLT,
                        signal.SIGRTMIN, signal.SIGRTMIN + 7, signal.SIGRTMAX]


def name_of(sig):
    if signal.SIGRTMIN < sig < signal.SIGRTMAX:
        return "SIGRTMIN+%d" % (sig - signal.SIGRTMIN)
    return signal.Signals(sig).name


def without_core(then=None):
    """A preexec_fn: no core file (SIGQUIT, SIGTRAP and others leave one by
    default), then then()."""
    def prepare():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if then:
            then()
    return prepare


def traced_environment():
    """The environment for a run under strace: a sanitized build's leak
    check cannot work under ptrace."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")


class Fixture:
    """One case's folder: infile, outfile of one kind and what may change."""

    KINDS = ("absent", "plain", "symlink", "hardlink")

    def __init__(self, root, kind):
        self.kind = kind
        self.folder = os.path.join(root, "run")
        self.elsewhere = os.path.join(root, "elsewhere")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(self.folder)
        os.makedirs(self.elsewhere)
        self.infile = os.path.join(self.folder, "in.pat")
        with open(self.infile, "wb") as f:
            f.write(random.Random(5).randbytes(6144))
        self.outfile = os.path.join(self.folder, "out.bmp")
        # (path, whether it may be absent) of every file whose bytes must be
        # old or new; the folder and the name of a temporary.
        self.watched = [(self.outfile, kind == "absent")]
        self.temporary_folder, temporary_base = self.folder, "out.bmp"
        if kind == "plain":
            self.write(self.outfile, OLD)
        elif kind == "symlink":
            # A relative link to a file in another folder: the temporary is
            # made beside the target.
            self.target = os.path.join(self.elsewhere, "target.bmp")
            self.write(self.target, OLD)
            os.symlink("../elsewhere/target.bmp", self.outfile)
            self.watched = [(self.target, False)]
            self.temporary_folder, temporary_base = self.elsewhere, "target.bmp"
        elif kind == "hardlink":
            self.write(self.outfile, OLD)
            self.other = os.path.join(self.folder, "other.bmp")
            os.link(self.outfile, self.other)
            self.watched.append((self.other, False))
        self.temporary = re.compile(r"\." + re.escape(temporary_base) + r"\.[A-Za-z0-9]{6}\Z")
        self.names = {folder: set(os.listdir(folder)) for folder in (self.folder, self.elsewhere)}
        self.infile_bytes = self.read(self.infile)

    @staticmethod
    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def command(self):
        return [GLYPHARO, self.infile, self.outfile] + OPERANDS

    def temporaries(self):
        return [name for name in os.listdir(self.temporary_folder) if self.temporary.match(name)]

    def damage(self, new, temporaries_allowed):
        """What is wrong after a run, or None."""
        if self.read(self.infile) != self.infile_bytes:
            return "infile changed"
        if self.kind == "symlink" and os.readlink(self.outfile) != "../elsewhere/target.bmp":
            return "the link is no longer the link"
        for path, may_be_absent in self.watched:
            if not os.path.lexists(path):
                if not may_be_absent:
                    return os.path.basename(path) + " is missing"
                continue
            data = self.read(path)
            if data not in (OLD, new):
                return "%s holds %d bytes, neither old nor new" % (os.path.basename(path),
                                                                   len(data))
        temporaries = self.temporaries()
        if len(temporaries) > temporaries_allowed:
            return "temporaries left: %s" % temporaries
        for folder, names in self.names.items():
            now = set(os.listdir(folder)) - names - set(temporaries)
            if now - {"out.bmp"}:
                return "unexpected files: %s" % sorted(now)
        return None

    def next_run_succeeds(self, new):
        """None when a plain run now replaces outfile, despite any temporary."""
        run = subprocess.run(self.command(), capture_output=True)
        if run.returncode != 0 or run.stderr:
            return "the next run failed: %d %r" % (run.returncode, run.stderr)
        if self.read(self.watched[0][0]) != new:
            return "the next run did not write the new bytes"
        return None


def new_bytes(root):
    fixture = Fixture(root, "absent")
    subprocess.run(fixture.command(), check=True)
    return fixture.read(fixture.outfile)


def system_calls(root, kind):
    """(name, how many of that name so far) of every system call of a whole
    run, from the opening of infile on: what comes before touches no file
    of the run."""
    fixture = Fixture(root, kind)
    trace = os.path.join(os.path.dirname(root), "trace")
    subprocess.run([STRACE, "-f", "-qq", "-o", trace] + fixture.command(), check=True,
                   env=traced_environment())
    calls, seen, started = [], {}, False
    with open(trace) as f:
        for line in f:
            found = re.match(r"(?:\d+ +)?([a-z0-9_]+)\((.*)", line)
            if not found:
                continue
            name = found.group(1)
            seen[name] = seen.get(name, 0) + 1
            started = started or fixture.infile in found.group(2)
            if started:
                calls.append((name, seen[name]))
    return calls


class Interruption(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="glypharo-interruption-")
        self.root = os.path.join(self.scratch, "case")
        self.new = new_bytes(self.root)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def tally(self, failures, runs):
        """Fails with the count of failed runs, by case (the words before
        the first comma), and the first few."""
        if failures:
            cases = {}
            for failure in failures:
                case = failure.split(",")[0]
                cases[case] = cases.get(case, 0) + 1
            self.fail("%d of %d runs broke the promise (%s), for example:\n  %s" %
                      (len(failures), runs,
                       ", ".join("%s: %d" % item for item in sorted(cases.items())),
                       "\n  ".join(failures[:12])))

    def test_a_kill_at_each_system_call(self):
        """SIGKILL on entry to the k-th call of each system call in turn:
        before every step the run takes, for each kind of outfile."""
        failures, runs = [], 0
        for kind in Fixture.KINDS:
            calls = system_calls(self.root, kind)
            self.assertTrue(any(name.startswith("rename") for name, _ in calls) or
                            kind != "plain", calls)
            for name, k in calls:
                fixture = Fixture(self.root, kind)
                run = subprocess.run([STRACE, "-f", "-qq", "-o", "/dev/null", "-e",
                                      "inject=%s:signal=KILL:when=%d" % (name, k)] +
                                     fixture.command(), capture_output=True,
                                     env=traced_environment())
                runs += 1
                where = "%s, killed on entry to %s #%d (status %d): " % (kind, name, k,
                                                                       run.returncode)
                problem = fixture.damage(self.new, 1) or fixture.next_run_succeeds(self.new)
                if problem:
                    failures.append(where + problem)
        self.tally(failures, runs)

    def random_runs(self, signals, rounds, ignored=False):
        """rounds runs of each kind for each signal, the signal sent at a
        random moment within about a run's duration (and then every so
        often until the run ends, when it starts with the signal ignored)."""
        duration = self.duration()
        rng = random.Random(17)
        failures, runs = [], 0
        for sig in signals:
            for kind in Fixture.KINDS:
                for _ in range(rounds):
                    fixture = Fixture(self.root, kind)
                    status, sent = self.interrupt(fixture, sig, rng, duration, ignored)
                    runs += 1
                    where = "%s %s, after %.0f us (status %d): " % (
                        kind, name_of(sig), sent * 1e6, status)
                    problem = fixture.damage(self.new, 1 if sig == signal.SIGKILL else 0)
                    if not problem and status not in ((0,) if ignored else (0, -sig)):
                        problem = "ended with status %d" % status
                    if not problem and status == 0 and fixture.read(fixture.watched[0][0]) != self.new:
                        problem = "exit status 0 without the new bytes"
                    if not problem and status != 0:
                        problem = fixture.next_run_succeeds(self.new)
                    if problem:
                        failures.append(where + problem)
        self.tally(failures, runs)

    def duration(self):
        """The longest of a few plain runs, from the start to the end."""
        longest = 0.0
        for _ in range(5):
            fixture = Fixture(self.root, "plain")
            start = time.monotonic()
            subprocess.run(fixture.command(), check=True)
            longest = max(longest, time.monotonic() - start)
        return longest

    @staticmethod
    def interrupt(fixture, sig, rng, duration, ignored):
        def ignore():
            signal.signal(sig, signal.SIG_IGN)

        process = subprocess.Popen(fixture.command(), stderr=subprocess.DEVNULL,
                                   preexec_fn=without_core(ignore if ignored else None))
        first = rng.uniform(0, duration)
        time.sleep(first)
        process.send_signal(sig)
        # An ignored signal again and again until the run ends, so that some
        # arrive while its temporary exists.
        for _ in range(100 if ignored else 0):
            time.sleep(rng.uniform(0, duration / 10))
            if process.poll() is not None:
                break
            process.send_signal(sig)
        return process.wait(), first

    def test_random_signals(self):
        self.random_runs([signal.SIGKILL, signal.SIGTERM, signal.SIGINT, signal.SIGHUP], 25)

    def test_every_other_ending_signal(self):
        self.random_runs(OTHER_ENDING_SIGNALS, 8)

    def test_each_signal_while_the_temporary_is_written(self):
        """Each ending signal on entry to the write of the temporary's bytes:
        the run dies of it, and leaves neither the temporary nor a changed
        outfile."""
        failures, runs = [], 0
        for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP] + OTHER_ENDING_SIGNALS:
            for kind in Fixture.KINDS:
                fixture = Fixture(self.root, kind)
                run = subprocess.run([STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                                      "-e", "inject=write:signal=%d:when=1" % sig] +
                                     fixture.command(), capture_output=True,
                                     env=traced_environment(), preexec_fn=without_core())
                runs += 1
                where = "%s %s (status %d): " % (kind, name_of(sig), run.returncode)
                problem = fixture.damage(self.new, 0)
                if not problem and run.returncode != -sig:
                    problem = "did not die of the signal"
                if problem:
                    failures.append(where + problem)
        self.tally(failures, runs)

    def test_a_fault_signal_sent_while_the_temporary_is_written(self):
        """SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT sent by another
        process (kill) while the run waits on the write of the temporary's
        bytes: the run dies of it and leaves no temporary. (A fault of the
        run's own leaves it, as its memory is not to be trusted then.)"""
        failures, runs = [], 0
        for sig in [signal.SIGSEGV, signal.SIGBUS, signal.SIGILL, signal.SIGFPE, signal.SIGABRT]:
            for kind in ("plain",):
                fixture = Fixture(self.root, kind)
                # strace holds the first write for 1 s: the temporary exists
                # then, and the signal comes from this process. A sanitized
                # build's runtime would take these signals with handlers of
                # its own, which the program leaves in place as it leaves
                # any handler it finds.
                environment = traced_environment()
                environment["ASAN_OPTIONS"] += ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0"
                run = subprocess.Popen([STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                                        "-e", "inject=write:delay_enter=1000000:when=1"] +
                                       fixture.command(), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=environment,
                                       preexec_fn=without_core())
                deadline = time.monotonic() + 20
                while not fixture.temporaries() and time.monotonic() < deadline:
                    time.sleep(0.005)
                runs += 1
                where = "%s %s: " % (kind, name_of(sig))
                traced = [int(pid) for pid in subprocess.run(
                    ["pgrep", "-P", str(run.pid)], capture_output=True, text=True).stdout.split()]
                for pid in traced:
                    os.kill(pid, sig)
                run.wait(timeout=30)
                problem = fixture.damage(self.new, 0)
                if not traced:
                    problem = "no traced run to signal"
                if problem:
                    failures.append(where + problem)
        self.tally(failures, runs)

    def test_a_signal_at_the_rename_is_a_run_that_succeeded(self):
        """An ending signal that comes with the rename is held to the end:
        outfile holds the new bytes, and the run exits 0, as a run that
        replaced outfile must not report that it was stopped."""
        failures, runs = [], 0
        for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGUSR1]:
            for kind in ("absent", "plain", "symlink"):
                fixture = Fixture(self.root, kind)
                run = subprocess.run([STRACE, "-f", "-qq", "-o", "/dev/null",
                                      "-e", "trace=rename,renameat,renameat2",
                                      "-e", "inject=rename,renameat,renameat2:signal=%d:when=1"
                                      % sig] + fixture.command(), capture_output=True,
                                     env=traced_environment(), preexec_fn=without_core())
                runs += 1
                where = "%s %s (status %d): " % (kind, name_of(sig), run.returncode)
                problem = fixture.damage(self.new, 0)
                if not problem and (run.returncode != 0 or
                                    fixture.read(fixture.watched[0][0]) != self.new):
                    problem = "not a whole run that succeeded"
                if problem:
                    failures.append(where + problem)
        self.tally(failures, runs)

    def test_an_ignored_signal_stays_ignored(self):
        self.random_runs([signal.SIGTERM, signal.SIGINT, signal.SIGHUP], 10, ignored=True)
        self.random_runs([signal.SIGQUIT, signal.SIGUSR1, signal.SIGRTMIN], 5, ignored=True)


if __name__ == "__main__":
    GLYPHARO, STRACE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
