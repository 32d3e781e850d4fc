#!/usr/bin/env python3
"""Runs the built glypharo and glypharo-png where an outfile is a trap or a
moving target: links and files of another user (uid 65534) in a sticky
world-writable folder, on the way to outfile's folder too, a folder
renamed back and forth while runs resolve a link into it, an in-place
outfile under a file-size limit and on a full disk, chains of 40 links,
dots, slashes and links on the way to outfile's folder, and a standard
output closed at start. Every refused run exits 1 with exactly
"NAME: reason" and leaves every file as it was.

The cases that need root (other users' files, setpriv, a small tmpfs) skip
with a notice when not run as root.

Usage: outfile_guard_test.py GLYPHARO GLYPHARO_PNG [TEST...]
"""
import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

GLYPHARO = None
GLYPHARO_PNG = None
STRANGER = 65534  # nobody
OLD = bytes(range(256)) * 11 + b"old end"  # 2,823 bytes, larger than a 1 KiB limit
NEEDS_ROOT = "needs root (other users' files, setpriv, mount), skipped"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(command, limit=None, close_stdout=False, timeout=20):
    """(status, standard error) of a run; limit: RLIMIT_FSIZE in bytes."""
    def prepare():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if close_stdout:
            os.close(1)

    try:
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=prepare, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b"hung"
    return done.returncode, done.stderr


def as_stranger(command):
    """command as uid 65534, where root can say so; else as the caller."""
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=%d" % STRANGER, "--regid=%d" % STRANGER,
            "--clear-groups"] + command


class Scratch(unittest.TestCase):
    """A scratch folder that every user may enter, with a pattern file and
    a picture of it."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="glypharo-guard-")
        os.chmod(self.scratch, 0o755)
        self.infile = self.path("in.pat")
        write(self.infile, random.Random(3).randbytes(6144))
        self.picture = self.path("in.png")
        subprocess.run([GLYPHARO_PNG, "export", self.infile, self.picture], check=True)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.scratch, *names)

    def folder(self, name, mode, owner=0):
        folder = self.path(name)
        os.mkdir(folder)
        os.chown(folder, owner, owner)
        os.chmod(folder, mode)
        return folder

    def writers(self):
        """(name, extension, command for an outfile) of every way the
        programs write an outfile."""
        return [
            ("glypharo", ".chr", lambda out: [GLYPHARO, self.infile, out, "0", "1", "0"]),
            ("export", ".png", lambda out: [GLYPHARO_PNG, "export", self.infile, out]),
            ("import", ".pat", lambda out: [GLYPHARO_PNG, "import", self.picture, out]),
            ("palette", ".gpl", lambda out: [GLYPHARO_PNG, "palette", out]),
        ]

    def new_bytes(self, command, ext=""):
        """What a plain run writes to a new file."""
        fresh = self.path("fresh" + ext)
        subprocess.run(command(fresh), check=True)
        data = read(fresh)
        os.unlink(fresh)
        return data

    def snapshot(self):
        """Every entry under the scratch folder: kind, owner and bytes."""
        seen = {}
        for top, folders, files in os.walk(self.scratch):
            for name in folders + files:
                where = os.path.join(top, name)
                st = os.lstat(where)
                if stat.S_ISLNK(st.st_mode):
                    what = ("link", os.readlink(where))
                elif stat.S_ISREG(st.st_mode):
                    what = ("file", read(where))
                else:
                    what = (stat.S_IFMT(st.st_mode),)
                seen[where] = what + (st.st_uid, st.st_mode)
        return seen


class StickyFolders(Scratch):
    """In a sticky world-writable folder a link is followed, and a file or
    FIFO written, only when it is the caller's or the folder's owner's;
    each link of a chain is judged in its own folder, a link on the way to
    outfile's folder as the last one is."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest(NEEDS_ROOT)
        super().setUp()
        self.private = self.folder("private", 0o700)
        self.secret = os.path.join(self.private, "secret")
        write(self.secret, b"root's secret\n")

    def plant(self, folder, name, kind, owner, target=None):
        where = os.path.join(folder, name)
        if kind == "link":
            os.symlink(target, where)
        elif kind == "fifo":
            os.mkfifo(where)
        else:
            write(where, OLD)
        os.lchown(where, owner, owner)
        return where

    def cases(self, ext):
        """(case, outfile's path, refused, the file written when allowed)
        after laying the case out."""
        def stranger_link_to_secret():
            sticky = self.folder("sticky", 0o1777)
            return self.plant(sticky, "out" + ext, "link", STRANGER, self.secret), True, None

        def stranger_dangling_link():
            sticky = self.folder("sticky", 0o1777)
            made = os.path.join(self.private, "made")
            return self.plant(sticky, "out" + ext, "link", STRANGER, made), True, None

        def stranger_file():
            sticky = self.folder("sticky", 0o1777)
            return self.plant(sticky, "out" + ext, "file", STRANGER), True, None

        def stranger_fifo():
            sticky = self.folder("sticky", 0o1777)
            return self.plant(sticky, "out" + ext, "fifo", STRANGER), True, None

        def own_link_to_stranger_link_in_another_sticky_folder():
            first = self.folder("first", 0o1777)
            second = self.folder("second", 0o1777)
            self.plant(second, "hop", "link", STRANGER, self.secret)
            return self.plant(first, "out" + ext, "link", 0, "../second/hop"), True, None

        def own_link_to_stranger_link_in_a_plain_folder():
            sticky = self.folder("sticky", 0o1777)
            plain = self.folder("plain", 0o755)
            self.plant(plain, "hop", "link", STRANGER, self.secret)
            return self.plant(sticky, "out" + ext, "link", 0, "../plain/hop"), False, self.secret

        def own_link():
            sticky = self.folder("sticky", 0o1777)
            return self.plant(sticky, "out" + ext, "link", 0, self.secret), False, self.secret

        def own_file():
            sticky = self.folder("sticky", 0o1777)
            out = self.plant(sticky, "out" + ext, "file", 0)
            return out, False, out

        def folder_owners_link():
            sticky = self.folder("sticky", 0o1777, STRANGER)
            return self.plant(sticky, "out" + ext, "link", STRANGER, self.secret), False, \
                self.secret

        def folder_owners_file():
            sticky = self.folder("sticky", 0o1777, STRANGER)
            out = self.plant(sticky, "out" + ext, "file", STRANGER)
            return out, False, out

        def stranger_file_in_a_sticky_folder_others_cannot_write():
            sticky = self.folder("sticky", 0o1775)
            out = self.plant(sticky, "out" + ext, "file", STRANGER)
            return out, False, out

        # A link in the middle of the path, on the way to outfile's folder,
        # is judged as the last one is, whatever the machine's own setting.
        # The secret behind it has the writer's extension (palette's form).
        inner = os.path.join(self.private, "secret" + ext)
        write(inner, b"root's secret\n")

        def stranger_link_in_the_middle():
            sticky = self.folder("sticky", 0o1777)
            self.plant(sticky, "l", "link", STRANGER, self.private)
            return os.path.join(sticky, "l", "secret" + ext), True, None

        def stranger_link_in_the_middle_to_a_new_name():
            sticky = self.folder("sticky", 0o1777)
            self.plant(sticky, "l", "link", STRANGER, self.private)
            return os.path.join(sticky, "l", "made" + ext), True, None

        def stranger_link_in_the_middle_then_up_and_down():
            sticky = self.folder("sticky", 0o1777)
            self.plant(sticky, "l", "link", STRANGER, self.private)
            return os.path.join(sticky, "l", "..", "private", "secret" + ext), True, None

        def own_link_to_a_stranger_link_in_the_middle():
            plain = self.folder("plain", 0o755)
            sticky = self.folder("sticky", 0o1777)
            self.plant(sticky, "l", "link", STRANGER, self.private)
            out = self.plant(plain, "out" + ext, "link", 0, "../sticky/l/secret" + ext)
            return out, True, None

        def own_middle_link_to_a_stranger_middle_link():
            plain = self.folder("plain", 0o755)
            sticky = self.folder("sticky", 0o1777)
            self.plant(sticky, "l", "link", STRANGER, self.private)
            self.plant(plain, "m", "link", 0, "../sticky//./l")
            return os.path.join(plain, "m", "secret" + ext), True, None

        def own_link_in_the_middle():
            sticky = self.folder("sticky", 0o1777)
            self.plant(sticky, "l", "link", 0, self.private)
            return os.path.join(sticky, "l", "secret" + ext), False, inner

        def folder_owners_link_in_the_middle():
            sticky = self.folder("sticky", 0o1777, STRANGER)
            self.plant(sticky, "l", "link", STRANGER, "../private")
            return os.path.join(sticky, "l", "secret" + ext), False, inner

        return [stranger_link_to_secret, stranger_dangling_link, stranger_file, stranger_fifo,
                own_link_to_stranger_link_in_another_sticky_folder,
                own_link_to_stranger_link_in_a_plain_folder, own_link, own_file,
                folder_owners_link, folder_owners_file,
                stranger_file_in_a_sticky_folder_others_cannot_write,
                stranger_link_in_the_middle, stranger_link_in_the_middle_to_a_new_name,
                stranger_link_in_the_middle_then_up_and_down,
                own_link_to_a_stranger_link_in_the_middle,
                own_middle_link_to_a_stranger_middle_link, own_link_in_the_middle,
                folder_owners_link_in_the_middle]

    def test_links_files_and_fifos_of_others(self):
        failures, runs = [], 0
        for writer, ext, command in self.writers():
            new = self.new_bytes(command, ext)
            for case in self.cases(ext):
                for name in os.listdir(self.scratch):
                    if name not in ("in.pat", "in.png", "private"):
                        shutil.rmtree(self.path(name))
                for name in os.listdir(self.private):
                    if name.startswith("secret"):
                        write(os.path.join(self.private, name), b"root's secret\n")
                    else:
                        os.unlink(os.path.join(self.private, name))
                out, refused, written = case()
                before = self.snapshot()
                owner = os.lstat(written).st_uid if written else None
                status, err = run(command(out), timeout=5)
                runs += 1
                where = "%s, %s: " % (writer, case.__name__)
                if refused:
                    if (status, err) != (1, (out + ": Permission denied\n").encode()):
                        failures.append(where + "status %s, %r" % (status, err))
                    elif self.snapshot() != before:
                        failures.append(where + "refused, but files changed")
                elif (status, err) != (0, b""):
                    failures.append(where + "status %s, %r" % (status, err))
                elif read(written) != new or os.lstat(written).st_uid != owner:
                    failures.append(where + "not written, or its owner changed")
        self.assertEqual(failures, [], "%d of %d runs" % (len(failures), runs))


class FolderSwap(Scratch):
    """A link into a folder that is renamed away and back meanwhile: a run
    replaces the target or changes nothing, never writes it in place."""

    SWAPPER = ("import os, sys\n"
               "print(flush=True)\n"
               "while True:\n"
               "    os.rename(sys.argv[1], sys.argv[2])\n"
               "    os.rename(sys.argv[2], sys.argv[1])\n")

    def test_a_folder_renamed_back_and_forth(self):
        folder, away = self.path("dirA"), self.path("dirB")
        os.mkdir(folder)
        target = os.path.join(folder, "out.bmp")
        write(target, OLD)
        link = self.path("L")
        os.symlink("dirA/out.bmp", link)
        command = [GLYPHARO, self.infile, link, "3", "65", "0", "-b"]  # 33,398 bytes
        swapper = subprocess.Popen([sys.executable, "-c", self.SWAPPER, folder, away],
                                   stdout=subprocess.PIPE)
        swapper.stdout.readline()
        def pause():
            """Stops the swapper and waits until it has stopped; where the
            target is now."""
            swapper.send_signal(signal.SIGSTOP)
            os.waitpid(swapper.pid, os.WUNTRACED)
            return target if os.path.isdir(folder) else os.path.join(away, "out.bmp")

        failures, runs, replaced = [], 400, 0
        try:
            for i in range(runs):
                limited = i % 2 == 1
                here = pause()
                before = (read(here), os.stat(here).st_ino)
                swapper.send_signal(signal.SIGCONT)
                status, err = run(command, limit=1024 if limited else None)
                here = pause()
                after = (read(here), os.stat(here).st_ino)
                left = sorted(set(os.listdir(os.path.dirname(here))) - {"out.bmp"})
                swapper.send_signal(signal.SIGCONT)
                case = "run %d%s, status %d %r: " % (i, " under a 1 KiB limit" if limited else "",
                                                      status, err)
                if left:
                    failures.append(case + "left %s" % left)
                elif status != 0 and after != before:
                    failures.append(case + "failed, but the target holds %d other bytes" %
                                    len(after[0]))
                elif status == 0 and (limited or after[1] == before[1]):
                    failures.append(case + "written in place")
                elif os.readlink(link) != "dirA/out.bmp":
                    failures.append(case + "the link is no longer the link")
                replaced += status == 0
        finally:
            swapper.kill()
            swapper.wait()
            swapper.stdout.close()
        self.assertEqual(failures[:12], [], "%d of %d runs" % (len(failures), runs))
        self.assertGreater(replaced, runs // 8, "too few runs got through to the target")


class InPlace(Scratch):
    """A writable outfile in a folder that takes no new file is written in
    place, by uid 65534 (by the caller where that is not root): a new
    length the file-size limit or the disk cannot take is refused before
    any old byte changes, and a shorter new output is cut to its length at
    the end."""

    @staticmethod
    def outfile_in_a_closed_folder(root, data=OLD):
        folder = os.path.join(root, "closed")
        os.mkdir(folder)
        out = os.path.join(folder, "out.bin")
        write(out, data)
        if os.geteuid() == 0:
            os.chown(out, STRANGER, STRANGER)
            os.chmod(folder, 0o755)  # root's: uid 65534 may write the file, not add one
        else:
            os.chmod(folder, 0o555)
        return out

    def tearDown(self):
        for top, folders, _ in os.walk(self.scratch):
            for folder in folders:
                os.chmod(os.path.join(top, folder), 0o755)
        super().tearDown()

    def test_the_file_size_limit(self):
        failures = []
        planar = lambda out: [GLYPHARO, self.infile, out, "0", "1", "0"]  # 8 bytes
        bmp = lambda out: [GLYPHARO, self.infile, out, "3", "65", "0", "-b"]  # 33,398 bytes
        export = lambda out: [GLYPHARO_PNG, "export", self.infile, out]
        for case, command, limit, refused in [
                ("a BMP beyond the limit", bmp, 1024, True),
                ("a picture beyond the limit", export, 1024, True),
                ("a BMP without a limit", bmp, None, False),
                ("8 bytes over 2,823 within the limit", planar, 1024, False),
        ]:
            out = self.outfile_in_a_closed_folder(tempfile.mkdtemp(dir=self.scratch))
            os.chmod(os.path.dirname(os.path.dirname(out)), 0o755)
            inode = os.stat(out).st_ino
            new = self.new_bytes(command)
            status, err = run(as_stranger(command(out)), limit=limit)
            data = read(out)
            if os.stat(out).st_ino != inode:
                failures.append("%s: replaced, not written in place" % case)
            elif refused and ((status, err) != (1, (out + ": File too large\n").encode()) or
                              data != OLD):
                failures.append("%s: status %s, %r, %d bytes" % (case, status, err, len(data)))
            elif not refused and ((status, err) != (0, b"") or data != new):
                failures.append("%s: status %s, %r, %d bytes (%d new)" %
                                (case, status, err, len(data), len(new)))
        self.assertEqual(failures, [])

    def test_a_full_disk(self):
        """On a tmpfs of 64 KiB, filled but for a few pages: the room for
        the new bytes is reserved before the first one is written."""
        if os.geteuid() != 0:
            self.skipTest(NEEDS_ROOT)
        disk = self.path("disk")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=755", "tmpfs",
                                  disk], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: %r" % mounted.stderr)
        try:
            out = self.outfile_in_a_closed_folder(disk)
            try:
                with open(os.path.join(disk, "filler"), "wb") as filler:
                    filler.write(bytes(48 * 1024))
            except OSError:
                pass
            command = [GLYPHARO, self.infile, out, "3", "65", "0", "-b"]
            status, err = run(as_stranger(command))
            self.assertEqual((status, err), (1, (out + ": No space left on device\n").encode()))
            self.assertEqual(read(out), OLD)
        finally:
            subprocess.run(["umount", disk], check=True)


class Links(Scratch):
    """A chain of 40 links is followed, as the system follows it; the 41st
    link is one too many. The links on the way to outfile's folder count
    with those of its last name: 40 in all."""

    def test_forty_links_and_one_more(self):
        target = self.path("target")
        write(target, OLD)
        previous, folder = "target", "."
        for hop in range(1, 42):
            os.symlink(previous, self.path("link%d" % hop))
            os.symlink(folder, self.path("folder%d" % hop))
            previous, folder = "link%d" % hop, "folder%d" % hop
        failures = []
        for writer, _, command in self.writers():
            if writer == "palette":
                continue  # its outfile's name tells the form
            new = self.new_bytes(command)
            for name, followed in [
                    ("link40", True), ("link41", False),
                    ("folder40/target", True), ("folder41/target", False),
                    ("folder20/link20", True), ("folder20/link21", False),
                    ("folder21/link20", False), ("folder39//./link1", True),
            ]:
                write(target, OLD)
                out = self.path(name)
                status, err = run(command(out))
                if followed:
                    expected = (0, b"", new)
                else:
                    expected = (1, (out + ": Too many levels of symbolic links\n").encode(), OLD)
                if (status, err, read(target)) != expected:
                    failures.append("%s, %s: status %s, %r" % (writer, name, status, err))
        self.assertEqual(failures, [])


class FolderWalk(Scratch):
    """The folders on the way to outfile are taken as the system takes
    them: repeated slashes are one, "." stays, ".." after a link goes to
    the parent of the link's target, and a name that is missing, no folder
    or a folder is refused with the system's reason."""

    def test_dots_slashes_and_links_on_the_way(self):
        os.makedirs(self.path("a", "b"))
        write(self.path("file"), OLD)
        os.symlink("a/b", self.path("l"))
        os.symlink(self.path("a"), self.path("abs"))
        os.symlink("nowhere", self.path("dangling"))
        command = lambda out: [GLYPHARO, self.infile, out, "0", "1", "0"]
        new = self.new_bytes(command)
        failures = []
        for name, written, reason in [
                ("a//b/./out", "a/b/out", None),
                ("l/../out", "a/out", None),
                ("l/../../out", "out", None),
                ("abs/b/../b/out", "a/b/out", None),
                ("l/.././b//../../l/out", "a/b/out", None),
                ("file/out", None, "Not a directory"),
                ("dangling/out", None, "No such file or directory"),
                ("l/missing/out", None, "No such file or directory"),
                ("l/", None, "Is a directory"),
                ("dangling/", None, "Is a directory"),
                ("file/", None, "Not a directory"),
        ]:
            before = self.snapshot()
            out = self.path(name)
            status, err = run(command(out))
            if written is not None:
                there = os.path.isfile(self.path(written))
                ok = (status, err) == (0, b"") and there and read(self.path(written)) == new
                if there:
                    os.unlink(self.path(written))
            else:
                ok = (status, err) == (1, ("%s: %s\n" % (out, reason)).encode())
            if not ok or self.snapshot() != before:
                failures.append("%s: status %s, %r" % (name, status, err))
        self.assertEqual(failures, [])


    def test_a_folder_by_its_open_descriptor(self):
        """/proc/self/fd/N stands for the open folder, whatever its text
        says: uid 65534 writes into a folder it could not reach by name."""
        if os.geteuid() != 0:
            self.skipTest(NEEDS_ROOT)
        closed = self.folder("closed", 0o700)
        inside = os.path.join(closed, "open")
        os.mkdir(inside)
        os.chmod(inside, 0o777)
        command = lambda out: [GLYPHARO, self.infile, out, "0", "1", "0"]
        new = self.new_bytes(command)
        fd = os.open(inside, os.O_RDONLY | os.O_DIRECTORY)
        try:
            out = "/proc/self/fd/%d/out.chr" % fd
            done = subprocess.run(as_stranger(command(out)),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  pass_fds=(fd,), timeout=20)
        finally:
            os.close(fd)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(read(os.path.join(inside, "out.chr")), new)


class ClosedStandardOutput(Scratch):
    """Standard output closed at start is no place to write: an outfile
    that names it is refused; /dev/null and an open standard output work as
    before."""

    def test_names_of_standard_output(self):
        failures = []
        for writer, _, command in self.writers():
            if writer == "palette":
                continue
            for name in ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"):
                status, err = run(command(name), close_stdout=True)
                if (status, err) != (1, (name + ": Bad file descriptor\n").encode()):
                    failures.append("%s, %s closed: status %s, %r" % (writer, name, status, err))
                caught = self.path("caught")
                with open(caught, "wb") as f:
                    done = subprocess.run(command(name), stdout=f, stderr=subprocess.PIPE)
                if (done.returncode, done.stderr, read(caught)) != (0, b"",
                                                                    self.new_bytes(command)):
                    failures.append("%s, %s open: status %d, %r" %
                                    (writer, name, done.returncode, done.stderr))
            # Standard input and standard error closed at start likewise.
            for name, closed in (("/dev/stderr", 2), ("/dev/fd/2", 2), ("/dev/stdin", 0),
                                 ("/proc/self/fd/0", 0)):
                done = subprocess.run(["sh", "-c", 'exec "$@" %d>&-' % closed, "sh"] +
                                      command(name), capture_output=True)
                if done.returncode != 1:
                    failures.append("%s, %s closed: status %s" % (writer, name, done.returncode))
            status, err = run(command("/dev/null"), close_stdout=True)
            if (status, err) != (0, b""):
                failures.append("%s, /dev/null: status %s, %r" % (writer, status, err))
        self.assertEqual(failures, [])


if __name__ == "__main__":
    GLYPHARO, GLYPHARO_PNG = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
