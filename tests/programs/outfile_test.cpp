// What outfile promises, tried on the built program as a user runs it:
// replaced whole, or left exactly as it was, whatever links, other names,
// permissions, devices, concurrent runs, a full disk or a closed stream
// meet it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/cli_fixture.hpp"
#include "support/program_platform.hpp"
#include "support/program_support.hpp"
#include "support/test_support.hpp"

namespace {

class Outfile : public Cli {
protected:
    // The output of one conversion, made alone into a fresh file.
    Bytes expected(const std::vector<std::string>& operands)
    {
        std::vector<std::string> alone = operands;
        alone[1] = path("expected.tmp");
        const Result r = run(alone);
        EXPECT_EQ(r.status, 0);
        Bytes bytes = readBytes(alone[1]);
        unlink(alone[1].c_str());
        return bytes;
    }

    // Starts the program in the background; finish() collects it.
    pid_t spawn(const std::vector<std::string>& operands)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            const Result r = run(operands);
            _exit(r.status == 0 && r.err.empty() && r.out.empty() ? 0 : 1);
        }
        return pid;
    }

    static int finish(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Rounds of a test bounded in time: the races are tried as often as
    // fits in about this many seconds (far fewer rounds under valgrind).
    static bool moreRounds(const std::chrono::steady_clock::time_point start, int round,
                           double seconds = 5.0, int most = 400)
    {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        return round < most && (round < 3 || spent.count() < seconds);
    }

    static mode_t modeOf(const std::string& name)
    {
        struct stat st {};
        EXPECT_EQ(lstat(name.c_str(), &st), 0) << name;
        return st.st_mode;
    }
};

TEST_F(Outfile, ASymlinkFlippedToInfileNeverChangesIt)
{
    SKIP_FOR_WINDOWS_PROGRAM("Wine shows Unix symbolic links to a program as plain files");
    // out flips between a symbolic link to other and one to in, while runs
    // write to out: each run writes other, or finds that out is in; in never
    // changes.
    PatternFile file;
    file.fillPattern(20, 5);
    const std::string in = path("in.pat");
    writeBytes(in, file.bytes);
    writeBytes(path("other"), hexBytes("00"));
    const std::string out = path("out");
    ASSERT_EQ(symlink("other", out.c_str()), 0);
    const pid_t flipper = fork();
    if (flipper == 0) {
        const std::string next = path("next");
        for (int i = 0;; ++i) {
            if (symlink(i % 2 == 0 ? "in.pat" : "other", next.c_str()) != 0 ||
                rename(next.c_str(), out.c_str()) != 0)
                _exit(1);
        }
    }
    const std::string same = "infile and outfile are the same file\n";
    int written = 0;
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; moreRounds(start, round); ++round) {
        const Result r = run({in, out, "1", "1", "20"});
        if (r.status == 0 && r.err.empty())
            ++written;
        else if (r.status == 1 && r.err == same)
            ++refused;
        else
            ADD_FAILURE() << r.status << ' ' << r.err;
        ASSERT_EQ(readBytes(in), file.bytes) << "round " << round;
    }
    kill(flipper, SIGKILL);
    finish(flipper);
    EXPECT_GT(written + refused, 0);
    const Bytes other = readBytes(path("other"));
    EXPECT_TRUE(other == hexBytes("00") || other.size() == 16U);
}

TEST_F(Outfile, ConcurrentRunsLeaveOneWholeOutput)
{
    // Two runs of different lengths write one outfile at once: it holds one
    // of the two outputs whole, and both runs succeed. A plain file, and one
    // with a second name (replaced too, but written in place under a lock by
    // the Windows build).
    const std::string in = blankPatterns();
    const std::vector<std::string> bmp{in, path("x"), "3", "65", "0", "-b"};
    const std::vector<std::string> planar{in, path("x"), "1", "1", "20"};
    const Bytes bmpBytes = expected(bmp);
    const Bytes planarBytes = expected(planar);
    for (const bool hardLinked : {false, true}) {
        writeBytes(path("x"), {});
        if (hardLinked) {
            ASSERT_EQ(link(path("x").c_str(), path("x2").c_str()), 0);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; moreRounds(start, round, 2.5, 150); ++round) {
            const pid_t a = spawn(bmp);
            const pid_t b = spawn(planar);
            EXPECT_EQ(finish(a), 0);
            EXPECT_EQ(finish(b), 0);
            const Bytes result = readBytes(path("x"));
            ASSERT_TRUE(result == bmpBytes || result == planarBytes)
                << (hardLinked ? "two names" : "one name") << ", round " << round << ": "
                << result.size() << " bytes";
        }
        if (hardLinked) {
            // Replaced, the other name keeps the old (empty) file.
            EXPECT_EQ(readBytes(path("x2")), windowsProgram() ? readBytes(path("x")) : Bytes{});
            unlink(path("x2").c_str());
        }
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "x"}));
}

TEST_F(Outfile, AFailedReadLeavesOutfileAsItWas)
{
    SKIP_FOR_WINDOWS_PROGRAM("/proc/self/mem and /dev/stdin are Linux files");
    const std::string out = path("out.bmp");
    const std::string ioError = "/proc/self/mem: " + platformText(EIO) + "\n";
    EXPECT_RUN(run({"/proc/self/mem", out, "3", "65", "0", "-b"}), 1, ioError);
    EXPECT_FALSE(exists(out));
    writeBytes(out, hexBytes("70 72 65 63 69 6F 75 73 0A"));
    EXPECT_RUN(run({"/proc/self/mem", out, "3", "65", "0", "-b"}), 1, ioError);
    EXPECT_EQ(readBytes(out), hexBytes("70 72 65 63 69 6F 75 73 0A"));

    // Interrupted while it waits for infile from a slow pipe.
    const std::string in = blankPatterns();
    const std::string command = "(sleep 1; cat '" + in + "') | timeout -s INT 0.2 " +
                                GLYPHARO_BINARY + " /dev/stdin '" + out + "' 1 1 20";
    EXPECT_NE(system(command.c_str()), 0);
    EXPECT_EQ(readBytes(out), hexBytes("70 72 65 63 69 6F 75 73 0A"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "out.bmp"}));
}

TEST_F(Outfile, AFullDiskKeepsTheOldOutfile)
{
    SKIP_FOR_WINDOWS_PROGRAM("the reason for a full disk is a Windows text");
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string in = blankPatterns();
    const std::string disk = path("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (system(("mount -t tmpfs -o size=12k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    struct Unmount {
        const std::string& disk;
        ~Unmount() { EXPECT_EQ(umount2(disk.c_str(), MNT_DETACH), 0) << strerror(errno); }
    } unmount{disk};
    const std::string out = disk + "/out.bmp";
    writeBytes(out, hexBytes("0D 0E"));
    const std::string full = out + ": " + platformText(ENOSPC) + "\n";
    EXPECT_RUN(run({in, out, "3", "65", "0", "-b"}), 1, full);
    EXPECT_EQ(readBytes(out), hexBytes("0D 0E"));
    unlink(out.c_str());
    EXPECT_RUN(run({in, out, "3", "65", "0", "-b"}), 1, full);
    EXPECT_FALSE(exists(out));
    // What fits still succeeds.
    EXPECT_RUN(run({in, out, "3", "2", "0", "-b"}), 0, "");
    EXPECT_EQ(readBytes(out).size(), 1142U);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.bmp"});
}

TEST_F(Outfile, AReplacedFileKeepsItsModeOwnerAndGroup)
{
    SKIP_FOR_WINDOWS_PROGRAM("Windows files have attributes, not a POSIX mode, owner and group");
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    const bool root = geteuid() == 0;
    // The replaced file has the old one's permission bits (mode & 0777),
    // also where the umask would take some of them away; the set-user-ID,
    // set-group-ID and sticky bits are not kept.
    struct Case {
        mode_t old;
        mode_t umask;
        mode_t replaced;
    };
    for (const Case c : {Case{0640, 022, 0640}, Case{0666, 022, 0666}, Case{0604, 077, 0604},
                         Case{07751, 022, 0751}}) {
        writeBytes(out, hexBytes("01"));
        ASSERT_EQ(chmod(out.c_str(), c.old), 0);
        if (root) {
            ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
        }
        Launch launch{{in, out, "0", "1", "0"}};
        launch.umask = c.umask;
        EXPECT_RUN(start(launch), 0, "");
        EXPECT_EQ(readBytes(out), Bytes(8, 0));
        EXPECT_EQ(modeOf(out) & 07777, c.replaced)
            << std::oct << c.old << " with umask " << c.umask;
        if (root) {
            struct stat st {};
            ASSERT_EQ(stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534U);
            EXPECT_EQ(st.st_gid, 65534U);
        }
        unlink(out.c_str());
    }
    // A new file gets 0666 less the umask, as any created file.
    for (const mode_t mask : {022U, 077U, 0U}) {
        const std::string created = path("new.bin");
        unlink(created.c_str());
        Launch launch{{in, created, "0", "1", "0"}};
        launch.umask = mask;
        EXPECT_RUN(start(launch), 0, "");
        EXPECT_EQ(modeOf(created) & 07777, 0666U & ~mask);
    }
}

TEST_F(Outfile, LinksAndSecondNamesAreReplacedWhole)
{
    SKIP_FOR_WINDOWS_PROGRAM("Unix symbolic links; the Windows build writes them in place");
    // Outfile by a symbolic link (through a chain of them, into another
    // folder, to no file yet) or with a second name: the file the name
    // leads to is replaced by a new one with its mode, owner and group; a
    // link stays the same link, and the other name keeps the old file.
    const std::string in = blankPatterns();
    ASSERT_EQ(mkdir(path("far").c_str(), 0755), 0);
    struct Case {
        const char* outfile;
        std::vector<std::pair<const char*, const char*>> links;  // name, what it leads to
        const char* target;                                      // the file that is replaced
        const char* secondName;                                  // another name of the old file
    };
    const Case cases[] = {
        {"link", {{"link", "target"}}, "target", nullptr},
        {"chain", {{"chain", "far/step"}, {"far/step", "../far/target"}}, "far/target", nullptr},
        {"absolute", {{"absolute", "@far/target"}}, "far/target", nullptr},
        {"one", {}, "one", "two"},
        {"dangling", {{"dangling", "far/new"}}, "far/new", nullptr},
    };
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        const bool dangling = std::string(c.target) == "far/new";
        if (!dangling) {
            writeBytes(path(c.target), Bytes(100, 0x33));
            ASSERT_EQ(chmod(path(c.target).c_str(), 0640), 0);
            if (root) {
                ASSERT_EQ(chown(path(c.target).c_str(), 65534, 65534), 0);
            }
        }
        if (c.secondName != nullptr) {
            ASSERT_EQ(link(path(c.target).c_str(), path(c.secondName).c_str()), 0);
        }
        for (const auto& [name, to] : c.links) {
            const std::string text = to[0] == '@' ? path(to + 1) : to;
            ASSERT_EQ(symlink(text.c_str(), path(name).c_str()), 0);
        }
        struct stat old {};
        stat(path(c.target).c_str(), &old);
        EXPECT_RUN(run({in, path(c.outfile), "0", "2", "0"}), 0, "");
        EXPECT_EQ(readBytes(path(c.target)), Bytes(16, 0)) << c.outfile;
        struct stat now {};
        ASSERT_EQ(lstat(path(c.target).c_str(), &now), 0) << c.outfile;
        EXPECT_TRUE(S_ISREG(now.st_mode)) << c.outfile;
        EXPECT_NE(now.st_ino, old.st_ino) << c.outfile << ": written in place";
        EXPECT_EQ(now.st_mode & 07777, dangling ? 0644U : 0640U) << c.outfile;
        if (root && !dangling) {
            EXPECT_EQ(now.st_uid, 65534U) << c.outfile;
            EXPECT_EQ(now.st_gid, 65534U) << c.outfile;
        }
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(S_ISLNK(modeOf(path(name)))) << name;
        }
        if (c.secondName != nullptr) {
            EXPECT_EQ(readBytes(path(c.secondName)), Bytes(100, 0x33));
        }
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"absolute", "chain", "dangling", "far", "in.pat",
                                                   "link", "one", "target", "two"}));
    std::vector<std::string> far;
    for (const auto& entry : std::filesystem::directory_iterator(path("far")))
        far.push_back(entry.path().filename().string());
    std::sort(far.begin(), far.end());
    EXPECT_EQ(far, (std::vector<std::string>{"new", "step", "target"}));
}

TEST_F(Outfile, StandardOutputAndDevicesAreWrittenInPlace)
{
    SKIP_FOR_WINDOWS_PROGRAM("/dev/stdout and Unix symbolic links are no Windows files");
    const std::string in = blankPatterns();
    // /dev/stdout on a file (a link of /proc to an open file): the same file
    // is cut to the new length and written, also by a link to it.
    const std::string caught = path("stdout.bin");
    ASSERT_EQ(symlink("/dev/stdout", path("out").c_str()), 0);
    for (const std::string& outfile : {std::string("/dev/stdout"), path("out")}) {
        writeBytes(caught, Bytes(100, 0x33));
        struct stat old {};
        ASSERT_EQ(stat(caught.c_str(), &old), 0);
        Launch launch{{in, outfile, "0", "3", "0"}};
        launch.stdoutFile = &caught;
        EXPECT_RUN(start(launch), 0, "");
        EXPECT_EQ(readBytes(caught), Bytes(24, 0));
        struct stat now {};
        ASSERT_EQ(stat(caught.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, old.st_ino) << outfile;
    }
    // A link to a device stays a link to it.
    ASSERT_EQ(symlink("/dev/null", path("null").c_str()), 0);
    EXPECT_RUN(run({in, path("null"), "0", "1", "0"}), 0, "");
    EXPECT_TRUE(S_ISLNK(modeOf(path("null"))));
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "null", "out", "stdout.bin"}));
}

TEST_F(Outfile, PermissionsAreThoseOfAnUnprivilegedUser)
{
    SKIP_FOR_WINDOWS_PROGRAM(
        "POSIX permissions under setpriv; windows_cli_test.cpp has a read-only outfile");
    // As root these would test nothing (root writes a 0444 file into a 0555
    // folder), so a root suite runs them as nobody.
    if (geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "running as root without setpriv to become nobody";
    const std::string in = blankPatterns();
    ASSERT_EQ(chmod(in.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string folder = path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string writable = folder + "/writable.bin";
    const std::string locked = folder + "/locked.bin";
    writeBytes(writable, Bytes(50, 0x44));
    writeBytes(locked, Bytes(50, 0x44));
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    if (geteuid() == 0) {
        for (const std::string& name : {folder, writable, locked})
            ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
    }
    auto runAsUser = [&](const std::string& out) {
        Launch launch{{in, out, "0", "1", "0"}};
        launch.asNobody = true;
        return start(launch);
    };
    // A program started through a launcher script (a build for another
    // processor) is read by the shell as that user, which a build folder
    // that only root may enter does not allow.
    Launch version{{"--version"}};
    version.asNobody = true;
    if (start(version).status != 0)
        GTEST_SKIP() << "user nobody cannot start the program in this build folder";
    // A file the user may not write is refused and kept.
    EXPECT_RUN(runAsUser(locked), 1, locked + ": " + platformText(EACCES) + "\n");
    EXPECT_EQ(readBytes(locked), Bytes(50, 0x44));
    // A folder that takes no new file: a writable file in it is written in
    // place, a new one is refused.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_RUN(runAsUser(writable), 0, "");
    EXPECT_EQ(readBytes(writable), Bytes(8, 0));
    const std::string created = folder + "/new.bin";
    EXPECT_RUN(runAsUser(created), 1, created + ": " + platformText(EACCES) + "\n");
    EXPECT_FALSE(exists(created));
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"locked.bin", "writable.bin"}));
}

TEST_F(Outfile, NoTemporaryIsLeftBehind)
{
    SKIP_FOR_WINDOWS_PROGRAM("/proc/self/mem and the file-size limit are Linux cases");
    // After successes, refusals and failures of every kind the folder holds
    // only what the test made and the outfiles of successful runs.
    const std::string in = blankPatterns();
    EXPECT_RUN(run({in, path("a.bmp"), "3", "65", "0", "-b"}), 0, "");
    EXPECT_RUN(run({in, path("a.bmp"), "0", "1", "0"}), 0, "");
    EXPECT_RUN(run({in, path("b.bin"), "0", "0", "0"}), 0, "");
    EXPECT_TRUE(readBytes(path("b.bin")).empty());
    EXPECT_EQ(run({in, path("c.bin"), "0", "257", "0"}).status, 1);
    EXPECT_EQ(run({in, in, "0", "1", "0"}).status, 1);
    EXPECT_EQ(run({"/proc/self/mem", path("d.bin"), "0", "1", "0"}).status, 1);
    EXPECT_EQ(start({{in, path("e.bin"), "3", "65", "0", "-b"}, nullptr, false, 1000}).status, 1);
    // A name too long for a temporary of its own uses a shorter one.
    const std::string longName = std::string(250, 'n');
    EXPECT_RUN(run({in, path(longName), "0", "1", "0"}), 0, "");
    EXPECT_EQ(readBytes(path(longName)), Bytes(8, 0));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.bmp", "b.bin", "in.pat", longName}));
}

TEST_F(Outfile, AClosedStandardErrorPipeLeavesNoTemporary)
{
    SKIP_FOR_WINDOWS_PROGRAM("SIGPIPE is POSIX, and the test starts the program without a wrapper");
    // "Illigal option" goes to a pipe nobody reads after the temporary is
    // made: the write fails, and the run goes on to replace outfile.
    const std::string in = blankPatterns();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 2);
        execl(GLYPHARO_BINARY, GLYPHARO_BINARY, in.c_str(), path("out").c_str(), "1", "1", "0",
              "-x", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    EXPECT_EQ(finish(pid), 0);
    EXPECT_EQ(readBytes(path("out")).size(), 16U);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "out"}));
}

TEST_F(Outfile, ALinkToNoFileGetsNoFileFromAFailedRun)
{
    SKIP_FOR_WINDOWS_PROGRAM("Unix symbolic links and the file-size limit are no Windows cases");
    // The link stays a link either way; its target appears only with the
    // whole conversion.
    const std::string in = blankPatterns();
    ASSERT_EQ(symlink("target", path("link").c_str()), 0);
    const Result failed = start({{in, path("link"), "3", "65", "0", "-b"}, nullptr, false, 4096});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, path("link") + ": " + platformText(EFBIG) + "\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "link"}));
    EXPECT_RUN(run({in, path("link"), "0", "1", "0"}), 0, "");
    EXPECT_TRUE(S_ISLNK(modeOf(path("link"))));
    EXPECT_EQ(readBytes(path("target")), Bytes(8, 0));
}

TEST_F(Outfile, NamesThatAreNoFileOrARunningProgram)
{
    SKIP_FOR_WINDOWS_PROGRAM("the reasons are Windows texts, and /proc is Linux");
    const std::string in = blankPatterns();
    // A name with a slash after a plain file.
    EXPECT_RUN(run({in, in + "/", "0", "1", "0"}), 1, in + "/: " + platformText(ENOTDIR) + "\n");
    // A program that is running cannot be written, but it is replaced.
    const std::string program = path("program");
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t running = fork();
    if (running == 0) {
        execl(program.c_str(), program.c_str(), "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0;
         i < 200 && readText("/proc/" + std::to_string(running) + "/comm") != "program\n"; ++i)
        usleep(5000);
    EXPECT_RUN(run({in, program, "0", "1", "0"}), 0, "");
    EXPECT_EQ(readBytes(program), Bytes(8, 0));
    kill(running, SIGKILL);
    finish(running);
    // A path near the longest the system takes: the temporary is made in
    // outfile's folder by its name alone.
    std::string deep = dir_;
    while (deep.size() < 4096 - 260)
        deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const std::string longest = deep + "/" + std::string(4094 - deep.size(), 'f');
    EXPECT_RUN(run({in, longest, "0", "1", "0"}), 0, "");
    EXPECT_EQ(readBytes(longest), Bytes(8, 0));
}

TEST_F(Outfile, ABlockDeviceIsOneFileByEveryName)
{
    SKIP_FOR_WINDOWS_PROGRAM("loop devices are Linux devices");
    if (geteuid() != 0 || system("losetup --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and losetup for a loop device";
    writeBytes(path("disk.img"), Bytes(65536, 0x11));
    const std::string attach =
        "losetup -f --show '" + path("disk.img") + "' > '" + path("dev") + "'";
    if (system(attach.c_str()) != 0)
        GTEST_SKIP() << "no loop device here";
    std::string device = readText(path("dev"));
    device.erase(device.find_last_not_of('\n') + 1);
    const std::string same = "infile and outfile are the same file\n";
    EXPECT_RUN(run({device, device, "3", "65", "0"}), 1, same);
    EXPECT_EQ(system(("losetup -d '" + device + "'").c_str()), 0);
    EXPECT_EQ(readBytes(path("disk.img")), Bytes(65536, 0x11));
}

}  // namespace
