// The Windows build's replace of an existing outfile under Wine, against
// what can happen to a run: a hard kill at a random moment, Ctrl-C, a second
// run on the same file by another of its names, and another program that
// holds the file open. Outfile is always its old bytes or the new ones, and
// no file is left beside it but, after a hard kill, the run's own
// temporary, which the next run does not trip over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_support.hpp"
#include "support/test_support.hpp"

namespace {

// Wine's exit status for a Windows exit code is its low byte:
// STATUS_CONTROL_C_EXIT, 0xC000013A, ends a run with 0x3A.
constexpr int kControlCStatus = 0x3A;
constexpr int kSharingViolation = 32;
constexpr int kDiskFull = 112;
const Result kSucceeded{0, "", ""};

// A process's command line, empty when it has ended (a read of the file
// of a process that ends meanwhile fails).
std::string commandLine(const std::string& pid)
{
    std::string line;
    const int fd = open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY);
    if (fd < 0)
        return line;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<size_t>(n));
    close(fd);
    return line;
}

// The first word of a process's command line; Wine makes it the .exe's
// path once the Windows process is set up.
std::string firstWord(pid_t pid)
{
    const std::string line = commandLine(std::to_string(pid));
    return line.substr(0, line.find('\0'));
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Waits until the process runs its .exe (its command line starts with
// the .exe's path), so that a signal reaches the Windows program and not
// the wrapper. False when it ended first.
bool waitForWindowsProcess(pid_t pid)
{
    for (int i = 0; i < 20000; ++i) {
        if (endsWith(firstWord(pid), ".exe"))
            return true;
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The process of a Windows program (its command line's first word ends
// with exe) whose command line holds marker, or -1.
pid_t windowsProcessNaming(const std::string& exe, const std::string& marker)
{
    pid_t found = -1;
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return found;
    while (const dirent* entry = readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string line = commandLine(name);
        if (line.find(marker) != std::string::npos &&
            endsWith(line.substr(0, line.find('\0')), exe)) {
            found = static_cast<pid_t>(std::stol(name));
            break;
        }
    }
    closedir(processes);
    return found;
}

class WindowsOutfile : public ScratchFolderTest {
protected:
    WindowsOutfile() : ScratchFolderTest("glypharo-wine-outfile") {}

    static std::vector<std::string> program(const std::vector<std::string>& operands)
    {
        std::vector<std::string> command = wrapperWords();
        command.emplace_back(GLYPHARO_BINARY);
        command.insert(command.end(), operands.begin(), operands.end());
        return command;
    }

    static std::vector<std::string> helper(const std::vector<std::string>& operands)
    {
        std::vector<std::string> command = wrapperWords();
        command.emplace_back(GLYPHARO_WINDOWS_HELPER);
        command.insert(command.end(), operands.begin(), operands.end());
        return command;
    }

    Result run(const std::vector<std::string>& operands) const
    {
        return runInFolder(program(operands), dir_);
    }

    // The Windows text of an error number, as the files layer gives it.
    static std::string windowsText(int error)
    {
        std::vector<std::string> describe = wrapperWords();
        describe.emplace_back(GLYPHARO_DESCRIBE_ERROR);
        describe.push_back(std::to_string(error));
        return runInFolder(describe, "/tmp").out;
    }

    // The bytes a run gives, from a run into a scratch name.
    Bytes expected(std::vector<std::string> operands) const
    {
        operands[1] = "expected.out";
        EXPECT_EQ(run(operands), kSucceeded);
        Bytes bytes = readBytes(path("expected.out"));
        unlink(path("expected.out").c_str());
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }

    // The names in the folder other than infile, outfile and what a hard
    // kill may leave: temporaries of outfile's (".<outfile>.XXXXXX").
    std::vector<std::string> strangers(const std::string& outfile, size_t& temporaries) const
    {
        std::vector<std::string> names;
        temporaries = 0;
        for (const std::string& name : entries()) {
            if (name == "in.pat" || name == outfile)
                continue;
            if (name.rfind("." + outfile + ".", 0) == 0 && name.size() == outfile.size() + 8)
                ++temporaries;
            else
                names.push_back(name);
        }
        return names;
    }

    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        Bytes patterns(6144);
        std::mt19937 random(7);
        for (uint8_t& byte : patterns)
            byte = static_cast<uint8_t>(random());
        writeBytes(path("in.pat"), patterns);
    }
};

const Bytes kOld(3000, 0xAA);

// What the kills and interruptions counted.
struct Tally {
    int runs = 0;
    int stopped = 0;  // ended by the kill or Ctrl-C, not by the run's own end
    int missing = 0;
    int neither = 0;    // outfile neither the old nor the new bytes
    int unwritten = 0;  // status 0, the run's own success, and outfile not the new bytes
    int strangers = 0;
    int hung = 0;  // still there 10 s after the signal, then killed
    size_t temporaries = 0;

    std::string text() const
    {
        return std::to_string(runs) + " runs, " + std::to_string(stopped) +
               " stopped: " + std::to_string(missing) + " left outfile missing, " +
               std::to_string(neither) + " neither old nor new, " + std::to_string(unwritten) +
               " ended with 0 and outfile not written, " + std::to_string(strangers) +
               " left other files, " + std::to_string(temporaries) + " temporaries left, " +
               std::to_string(hung) + " hung";
    }
};

// Starts the run on an outfile holding the old bytes, sends signal at a
// random moment of its Windows process, and tallies what was left.
void stopAtRandom(const std::vector<std::string>& command, const std::string& dir, int signal,
                  std::mt19937& random, const Bytes& fresh, Tally& tally, int& status,
                  unsigned window)
{
    const std::string out = dir + "/out.bin";
    writeBytes(out, kOld);
    const Started run = startInFolder(command, dir, dir + "/.stderr");
    status = -1;
    if (waitForWindowsProcess(run.pid)) {
        // The Windows process takes some 25 ms from here, more on a busy
        // machine: a moment within the window, in microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
        kill(run.pid, signal);
    }
    close(run.out);
    // Wine 8 now and then keeps one thread of a process that Ctrl-C ended
    // waiting for ever (seen with the old replace); such a run is killed.
    int waited = 0;
    pid_t ended = 0;
    for (int i = 0; i < 10000 && ended == 0; ++i) {
        ended = waitpid(run.pid, &waited, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended == 0) {
        ++tally.hung;
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &waited, 0);
    }
    status = exitStatus(waited);
    unlink((dir + "/.stderr").c_str());
    ++tally.runs;
    const Bytes now = readBytes(out);
    if (access(out.c_str(), F_OK) != 0)
        ++tally.missing;
    else if (now != kOld && now != fresh)
        ++tally.neither;
    if (status == 0 && now != fresh)
        ++tally.unwritten;
}

TEST_F(WindowsOutfile, AHardKillAtAnyMomentLeavesTheOldOrTheNewOutfile)
{
    const std::vector<std::string> operands{"in.pat", "out.bin", "3", "65", "0", "-b"};
    const Bytes fresh = expected(operands);
    std::mt19937 random(2024);
    Tally tally;
    // At least 300 kills that stop a run; some land after its end.
    for (int attempt = 0; attempt < 900 && tally.stopped < 300; ++attempt) {
        int status = 0;
        stopAtRandom(program(operands), dir_, SIGKILL, random, fresh, tally, status, 30000);
        tally.stopped += status == 128 + SIGKILL ? 1 : 0;
        size_t temporaries = 0;
        const std::vector<std::string> others = strangers("out.bin", temporaries);
        tally.temporaries = temporaries;
        if (!others.empty()) {
            ++tally.strangers;
            ADD_FAILURE() << "left beside outfile: " << others.front();
            for (const std::string& name : others)
                unlink(path(name).c_str());
        }
    }
    std::printf("%s\n", tally.text().c_str());
    EXPECT_EQ(tally.missing, 0) << tally.text();
    EXPECT_EQ(tally.neither, 0) << tally.text();
    EXPECT_EQ(tally.unwritten, 0) << tally.text();
    EXPECT_EQ(tally.strangers, 0) << tally.text();
    EXPECT_GE(tally.stopped, 300) << tally.text();
    // The next run does not trip over what the kills left.
    writeBytes(path("out.bin"), kOld);
    EXPECT_EQ(run(operands), kSucceeded);
    EXPECT_EQ(readBytes(path("out.bin")), fresh);
}

TEST_F(WindowsOutfile, CtrlCRemovesTheTemporaryAndEndsTheRunAsWindowsDoes)
{
    const std::vector<std::string> operands{"in.pat", "out.bin", "2", "131", "0"};
    const Bytes fresh = expected(operands);
    std::mt19937 random(13);
    Tally tally;
    int other = 0;
    // Until 30 Ctrl-Cs have stopped a run: Wine hands the event to a thread
    // it makes, which on a busy machine often comes after the run's end.
    for (int attempt = 0; attempt < 500 && tally.stopped < 30; ++attempt) {
        int status = 0;
        // Wine turns SIGINT into Ctrl-C for the Windows process.
        stopAtRandom(program(operands), dir_, SIGINT, random, fresh, tally, status, 20000);
        tally.stopped += status == kControlCStatus ? 1 : 0;
        if (status != kControlCStatus && status != 0 && status != 128 + SIGKILL) {
            ++other;
            ADD_FAILURE() << "a run ended with status " << status;
        }
        size_t temporaries = 0;
        const std::vector<std::string> others = strangers("out.bin", temporaries);
        tally.temporaries += temporaries;
        tally.strangers += others.empty() ? 0 : 1;
        for (const std::string& name : entries())
            if (name != "in.pat" && name != "out.bin")
                unlink(path(name).c_str());
    }
    std::printf("%s\n", tally.text().c_str());
    EXPECT_EQ(tally.missing, 0) << tally.text();
    EXPECT_EQ(tally.neither, 0) << tally.text();
    // A Ctrl-C that comes before the run's own end ends it with the Ctrl-C
    // status, however early it comes: Wine's own handler would end it with
    // 0, as if it had succeeded.
    EXPECT_EQ(tally.unwritten, 0) << tally.text();
    EXPECT_EQ(tally.strangers, 0) << tally.text();
    EXPECT_EQ(tally.temporaries, 0U) << tally.text();
    EXPECT_EQ(other, 0) << "runs ended with neither 0 nor the Ctrl-C status";
    EXPECT_GE(tally.stopped, 30) << tally.text();

    // The whole exit code, as a Windows parent sees it: the run under the
    // helper, found by its outfile's name, gets Ctrl-C as soon as it runs.
    std::string code;
    for (int attempt = 0; attempt < 40 && code.rfind("c000013a", 0) != 0; ++attempt) {
        writeBytes(path("whole-code.bin"), kOld);
        std::vector<std::string> operands2{"status", GLYPHARO_BINARY, "in.pat", "whole-code.bin",
                                           "2",      "131",           "0"};
        const Started parent = startInFolder(helper(operands2), dir_, path(".stderr"));
        bool sent = false;
        for (int i = 0; i < 20000 && !sent; ++i) {
            const pid_t run = windowsProcessNaming("glypharo.exe", "whole-code.bin");
            if (run > 0) {
                sent = kill(run, SIGINT) == 0;
            } else if (waitpid(parent.pid, nullptr, WNOHANG) != 0) {
                break;
            }
        }
        code.clear();
        char buffer[64];
        for (ssize_t n; (n = read(parent.out, buffer, sizeof buffer)) > 0;)
            code.append(buffer, static_cast<size_t>(n));
        close(parent.out);
        waitpid(parent.pid, nullptr, 0);
        const Bytes now = readBytes(path("whole-code.bin"));
        EXPECT_TRUE(now == kOld || now == fresh);
        EXPECT_EQ(entries(),
                  (std::vector<std::string>{".stderr", "in.pat", "out.bin", "whole-code.bin"}));
        unlink(path(".stderr").c_str());
    }
    EXPECT_EQ(code.substr(0, 8), "c000013a") << code;
}

// Fills the file system of path's folder: a file there that grows until
// a write is refused.
void fillDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << strerror(errno);
    const Bytes chunk(4096, 0x55);
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    const Bytes byte(1, 0x55);
    while (write(fd, byte.data(), 1) > 0) {
    }
    close(fd);
}

// A file of two hard links is written in place through either name: both
// names hold the new bytes, and a shorter output cuts the old tail. On a
// full disk a longer output is refused before any byte changes, so that
// both names keep the old bytes.
TEST_F(WindowsOutfile, InPlaceAFullDiskKeepsTheOldBytesAndAShorterOutputCutsTheTail)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string disk = path("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (system(("mount -t tmpfs -o size=64k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    struct Unmount {
        const std::string& disk;
        ~Unmount() { EXPECT_EQ(umount2(disk.c_str(), MNT_DETACH), 0) << strerror(errno); }
    } unmount{disk};
    const std::string full = windowsText(kDiskFull);
    ASSERT_FALSE(full.empty());
    writeBytes(disk + "/out.bin", kOld);
    ASSERT_EQ(link((disk + "/out.bin").c_str(), (disk + "/other.bin").c_str()), 0);

    struct Case {
        const char* through;
        std::vector<std::string> operands;  // infile and outfile first
        bool diskFull;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{
             // 33398 bytes, where the old 3000 fill their one block and no
             // other block is free: refused.
             {"out.bin", {"3", "65", "0", "-b"}, true, true},
             // 8 bytes: fits in the old block, the old tail goes.
             {"other.bin", {"0", "1", "0"}, true, false},
             // 4192 bytes with room: longer than the old 3000.
             {"out.bin", {"2", "131", "0"}, false, false},
             // 2048 bytes through the other name, with room.
             {"other.bin", {"0", "256", "0"}, false, false},
         }) {
        std::vector<std::string> operands{"in.pat", "disk/" + std::string(c.through)};
        operands.insert(operands.end(), c.operands.begin(), c.operands.end());
        const std::string what = operands[1] + " " + operands[2] + " " + operands[3];
        const Bytes fresh = expected(operands);
        unlink((disk + "/fill").c_str());
        writeBytes(disk + "/out.bin", kOld);
        if (c.diskFull)
            fillDisk(disk + "/fill");
        const Result r = run(operands);
        if (c.refused)
            EXPECT_RUN(r, 1, operands[1] + ": " + full + "\n");
        else
            EXPECT_EQ(r, kSucceeded) << what;
        const Bytes now = readBytes(disk + "/out.bin");
        EXPECT_EQ(now.size(), c.refused ? kOld.size() : fresh.size()) << what;
        EXPECT_TRUE(now == (c.refused ? kOld : fresh)) << what;
        EXPECT_EQ(readBytes(disk + "/other.bin"), now) << what;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(disk))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (c.diskFull ? std::vector<std::string>{"fill", "other.bin", "out.bin"}
                                     : std::vector<std::string>{"other.bin", "out.bin"}))
            << what;
    }
}

TEST_F(WindowsOutfile, TwoRunsByTheLongAndTheShortNameBothSucceed)
{
    const std::string name = "outfile-by-a-long-name.bin";
    writeBytes(path(name), kOld);
    const Result shortened = runInFolder(helper({"short", name}), dir_);
    ASSERT_EQ(shortened.status, 0);
    const std::string shortName = shortened.out;
    ASSERT_NE(shortName.find('~'), std::string::npos) << shortName;
    ASSERT_NE(shortName, name);

    const std::vector<std::string> byLong{"in.pat", name, "3", "65", "0", "-b"};
    const std::vector<std::string> byShort{"in.pat", shortName, "1", "256", "0"};
    const Bytes one = expected(byLong);
    const Bytes other = expected(byShort);
    int failures = 0;
    for (int round = 0; round < 100; ++round) {
        writeBytes(path(name), kOld);
        const Started a = startInFolder(program(byLong), dir_, path(".a"));
        const Started b = startInFolder(program(byShort), dir_, path(".b"));
        const Result ra = collectRun(a.pid, a.out, path(".a"));
        const Result rb = collectRun(b.pid, b.out, path(".b"));
        const Bytes now = readBytes(path(name));
        const bool good = ra == kSucceeded && rb == kSucceeded && (now == one || now == other) &&
                          entries() == std::vector<std::string>{"in.pat", name};
        if (!good) {
            ++failures;
            std::string names;
            for (const std::string& left : entries())
                names += " " + left;
            ADD_FAILURE() << "round " << round << ": " << ra << " / " << rb << "; outfile "
                          << (now == one     ? "one"
                              : now == other ? "other"
                                             : "neither")
                          << "; the folder:" << names;
            for (const std::string& left : entries())
                if (left != "in.pat" && left != name)
                    unlink(path(left).c_str());
        }
    }
    std::printf("%d of 100 rounds failed\n", failures);
}

TEST_F(WindowsOutfile, AnOutfileHeldOpenByAnotherProgram)
{
    const std::vector<std::string> operands{"in.pat", "out.bin", "0", "256", "0"};
    const Bytes fresh = expected(operands);
    std::vector<std::string> describe = wrapperWords();
    describe.emplace_back(GLYPHARO_DESCRIBE_ERROR);
    describe.push_back(std::to_string(kSharingViolation));
    const std::string inUse = "out.bin: " + runInFolder(describe, "/tmp").out + "\n";
    struct Case {
        const char* share;         // how the other program shares it
        const char* milliseconds;  // how long it holds it; 0: until the run ended
        int status;
    };
    for (const Case c :
         {Case{"0", "0", 1}, Case{"1", "0", 1}, Case{"7", "0", 1}, Case{"0", "150", 0}}) {
        const std::string what = std::string("share ") + c.share + ", " + c.milliseconds + " ms";
        writeBytes(path("out.bin"), kOld);
        const Started holder = startInFolder(helper({"hold", "out.bin", c.share, c.milliseconds}),
                                             dir_, path(".held"), true);
        char said[5] = {};
        ASSERT_EQ(read(holder.out, said, 5), 5) << what;
        const Result r = run(operands);
        close(holder.in);
        close(holder.out);
        waitpid(holder.pid, nullptr, 0);
        unlink(path(".held").c_str());
        if (c.status == 0) {
            // Held for a moment, as a virus scanner does: waited for.
            EXPECT_EQ(r, kSucceeded) << what;
            EXPECT_EQ(readBytes(path("out.bin")), fresh) << what;
        } else {
            EXPECT_RUN(r, 1, inUse);
            EXPECT_EQ(readBytes(path("out.bin")), kOld) << what;
        }
        EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "out.bin"})) << what;
    }
}

}  // namespace
