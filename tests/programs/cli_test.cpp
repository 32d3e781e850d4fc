// Runs the built program as a user does: real files, exit statuses and the
// exact text on standard error.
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_platform.hpp"
#include "support/program_support.hpp"
#include "support/test_support.hpp"

namespace {

const char* const kUsage = "Usage: glypharo infile outfile size patnum offset [-b]\n"
                           "size=0:8x8x1 size=1:8x8x3 size=2:16x8x3 size=3:16x16x3\n";

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string platformText(int error)
{
    return strerror(error);
}

class Cli : public ScratchFolderTest {
protected:
    Cli() : ScratchFolderTest("glypharo-cli") {}

    struct Launch {
        std::vector<std::string> operands;
        const Bytes* input = nullptr;  // fed to standard input through a pipe
        bool closeOutAndErr = false;   // start with descriptors 1 and 2 closed
        rlim_t fileSizeLimit = RLIM_INFINITY;
        mode_t umask = 022;
        const std::string* stdoutFile = nullptr;  // standard output into this file, not a pipe
        bool asNobody = false;  // as user nobody when the suite runs as root, never wrapped
    };

    // Runs the program with these operands. Standard output is caught
    // through a pipe, standard error in a file. GLYPHARO_WRAPPER, when set,
    // is a command (split at spaces) to run the program under, valgrind say.
    Result run(const std::vector<std::string>& operands) const { return start(Launch{operands}); }

    Result start(const Launch& launch) const
    {
        static int launches = 0;
        const std::string errPath =
            path(".stderr." + std::to_string(getpid()) + "." + std::to_string(++launches));
        std::vector<std::string> words;
        if (launch.asNobody && geteuid() == 0) {
            words = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        } else {
            words = wrapperWords();
        }
        words.push_back(GLYPHARO_BINARY);
        words.insert(words.end(), launch.operands.begin(), launch.operands.end());
        std::vector<char*> argv = argvOf(words);

        int inPipe[2] = {-1, -1};
        int outPipe[2] = {-1, -1};
        if ((launch.input != nullptr && pipe(inPipe) != 0) || pipe(outPipe) != 0)
            return {};
        const pid_t pid = fork();
        if (pid == 0) {
            const int input = launch.input != nullptr ? inPipe[0] : open("/dev/null", O_RDONLY);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(input, 0);
            dup2(launch.stdoutFile != nullptr
                     ? open(launch.stdoutFile->c_str(), O_WRONLY | O_CLOEXEC)
                     : outPipe[1],
                 1);
            dup2(err, 2);
            closefrom(3);
            if (launch.closeOutAndErr) {
                close(1);
                close(2);
            }
            const struct rlimit limit {
                launch.fileSizeLimit, launch.fileSizeLimit
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            umask(launch.umask);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        if (launch.input != nullptr) {
            close(inPipe[0]);
            // Fits in the pipe's buffer, so this never waits for the reader.
            EXPECT_EQ(write(inPipe[1], launch.input->data(), launch.input->size()),
                      static_cast<ssize_t>(launch.input->size()));
            close(inPipe[1]);
        }
        return collectRun(pid, outPipe[0], errPath);
    }

    // A pattern file whose every pixel is colour 0.
    std::string blankPatterns(const std::string& name = "in.pat") const
    {
        writeBytes(path(name), Bytes(6144, 0));
        return path(name);
    }
};

TEST_F(Cli, WrongOperandCountPrintsUsageAndTouchesNothing)
{
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    EXPECT_RUN(run({}), 1, kUsage);
    EXPECT_RUN(run({in, out, "0", "1"}), 1, kUsage);
    EXPECT_RUN(run({in, out, "0", "1", "0", "-b", "x"}), 1, kUsage);
    EXPECT_FALSE(exists(out));
    EXPECT_RUN(run({"missing", out, "0", "1", "0", "-b", "x"}), 1, kUsage);
}

TEST_F(Cli, FiveOperandsWriteThePlanarBytes)
{
    // Patterns 256..261 are the built-ins: dots become pen 2, whose bit 1 is
    // set, so the one-plane bytes are the built-ins' own row bytes.
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    EXPECT_RUN(run({in, out, "0", "6", "256"}), 0, "");
    EXPECT_EQ(readBytes(out), hexBytes("38 38 38 FE 7C 38 10 00"
                                       "10 38 7C FE 38 38 38 00"
                                       "10 18 FC FE FC 18 10 00"
                                       "10 30 7E FE 7E 30 10 00"
                                       "00 44 00 00 00 44 00 00"
                                       "6C FE FE FE 7C 38 10 00"));
    // Two planes: pen 2 has bit 0 clear.
    EXPECT_RUN(run({in, out, "1", "1", "261"}), 0, "");
    EXPECT_EQ(readBytes(out), hexBytes("6C 00 FE 00 FE 00 FE 00 7C 00 38 00 10 00 00 00"));
}

TEST_F(Cli, ColoursBecomePensAndCheckerboards)
{
    // Pattern 0 row 0 holds colours 0 5 6 2 2 7 5 0: pens 0 1 2 3 3 2 1 0.
    // Pattern 1 is colour 3 (checkerboard of pens 0 and 1), pattern 2
    // colour 4 (pens 3 and 1), side by side in one 2x1 character.
    PatternFile file;
    const int colours[8] = {0, 5, 6, 2, 2, 7, 5, 0};
    for (int x = 0; x < 8; ++x)
        file.setPixel(0, x, 0, colours[x]);
    file.fillPattern(1, 3);
    file.fillPattern(2, 4);
    writeBytes(path("in.pat"), file.bytes);
    EXPECT_RUN(run({path("in.pat"), path("a.bin"), "1", "1", "0"}), 0, "");
    EXPECT_EQ(readBytes(path("a.bin")),
              hexBytes("3C 5A 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_RUN(run({path("in.pat"), path("b.bin"), "2", "1", "1"}), 0, "");
    EXPECT_EQ(readBytes(path("b.bin")),
              hexBytes("00 55 00 AA 00 55 00 AA 00 55 00 AA 00 55 00 AA"
                       "AA FF 55 FF AA FF 55 FF AA FF 55 FF AA FF 55 FF"));
}

TEST_F(Cli, OptionBWritesTheBmpPicture)
{
    // One 2x1 character: pattern 0 on the left, pattern 1 on the right,
    // every row of each a different order of the four pens (colours 0, 5, 6
    // and 2 give pens 0, 1, 2 and 3); pattern 1 has the next pen (mod 4)
    // wherever pattern 0 has one. A picture in the wrong row order, or with
    // a pixel from the wrong cell, differs.
    const int pens[8][8] = {
        {0, 1, 2, 3, 3, 2, 1, 0}, {3, 2, 1, 0, 0, 1, 2, 3}, {0, 0, 1, 1, 2, 2, 3, 3},
        {3, 3, 2, 2, 1, 1, 0, 0}, {1, 0, 3, 2, 1, 0, 3, 2}, {2, 3, 0, 1, 2, 3, 0, 1},
        {0, 2, 1, 3, 0, 2, 1, 3}, {1, 3, 0, 2, 3, 1, 2, 0},
    };
    const int colourOfPen[4] = {0, 5, 6, 2};
    PatternFile file;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            file.setPixel(0, x, y, colourOfPen[pens[y][x]]);
            file.setPixel(1, x, y, colourOfPen[(pens[y][x] + 1) % 4]);
        }
    const std::string in = path("in.pat");
    writeBytes(in, file.bytes);
    EXPECT_RUN(run({in, path("out.bmp"), "2", "1", "0", "-b"}), 0, "");
    // 32x16 pixels, 4 bits each, 16 colours; then the picture rows bottom
    // up, every sheet row twice, every cell two pixels of its pen.
    Bytes expected = hexBytes("42 4D 76 01 00 00 00 00 00 00 76 00 00 00"
                              "28 00 00 00 20 00 00 00 10 00 00 00 01 00 04 00"
                              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                              "10 00 00 00 00 00 00 00" +
                              std::string(kBmpPaletteHex));
    for (const char* row : {
             "11 33 00 22 33 11 22 00  22 00 11 33 00 22 33 11",  // sheet row 7
             "00 22 11 33 00 22 11 33  11 33 22 00 11 33 22 00",
             "22 33 00 11 22 33 00 11  33 00 11 22 33 00 11 22",
             "11 00 33 22 11 00 33 22  22 11 00 33 22 11 00 33",
             "33 33 22 22 11 11 00 00  00 00 33 33 22 22 11 11",
             "00 00 11 11 22 22 33 33  11 11 22 22 33 33 00 00",
             "33 22 11 00 00 11 22 33  00 33 22 11 11 22 33 00",
             "00 11 22 33 33 22 11 00  11 22 33 00 00 33 22 11",  // sheet row 0
         })
        for (int copy = 0; copy < 2; ++copy) {
            const Bytes bytes = hexBytes(row);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
    EXPECT_EQ(readBytes(path("out.bmp")), expected);

    const std::string blank = blankPatterns("blank.pat");
    EXPECT_RUN(run({blank, path("out.bmp"), "3", "2", "0", "-b"}), 0, "");
    const Bytes bmp = readBytes(path("out.bmp"));
    ASSERT_EQ(bmp.size(), 1142U);
    EXPECT_EQ(
        Bytes(bmp.begin(), bmp.begin() + 26),
        hexBytes("42 4D 76 04 00 00 00 00 00 00 76 00 00 00 28 00 00 00 20 00 00 00 40 00 00 00"));
    // Colour 0 everywhere: every pixel is pen 0.
    EXPECT_EQ(Bytes(bmp.begin() + 118, bmp.end()), Bytes(1024, 0x00));

    EXPECT_RUN(run({blank, path("empty.bmp"), "0", "0", "0", "-b"}), 0, "");
    EXPECT_EQ(readBytes(path("empty.bmp")).size(), 118U);
}

TEST_F(Cli, AnyOtherSixthOperandIsIlligalAndTheRunGoesOn)
{
    const std::string in = blankPatterns();
    for (const char* option : {"-B", "b", "-bb", "-b ", "", "--"}) {
        const std::string out = path("out.bin");
        unlink(out.c_str());
        EXPECT_RUN(run({in, out, "3", "1", "256", option}), 0, "Illigal option\n");
        EXPECT_EQ(readBytes(out).size(), 64U) << '"' << option << '"';
    }
}

TEST_F(Cli, NumbersAreReadLeniently)
{
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    struct Case {
        const char* size;
        size_t bytesPerCharacter;
    };
    for (const Case c : {Case{"abc", 8}, Case{"", 8}, Case{" 2", 32}, Case{"2x", 32},
                         Case{"+1", 16}, Case{"-1", 64}, Case{"4", 64}, Case{"99", 64},
                         Case{"4294967296", 8}, Case{"4294967298", 32}}) {
        EXPECT_RUN(run({in, out, c.size, "2", "0"}), 0, "");
        EXPECT_EQ(readBytes(out).size(), 2 * c.bytesPerCharacter) << '"' << c.size << '"';
    }
    EXPECT_RUN(run({in, out, "0", "-5", "-9"}), 0, "");
    EXPECT_TRUE(readBytes(out).empty());
}

TEST_F(Cli, FilesThatCannotBeOpenedAreNamed)
{
    SKIP_FOR_WINDOWS_PROGRAM("the reasons are Windows texts; windows_cli_test.cpp checks them");
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    writeBytes(out, hexBytes("AA BB"));
    const std::string missing = path("missing.pat");
    const std::string noFile = platformText(ENOENT);

    EXPECT_RUN(run({missing, out, "0", "1", "0"}), 1, missing + ": " + noFile + "\n");
    EXPECT_EQ(readBytes(out), hexBytes("AA BB"));
    EXPECT_RUN(run({missing, out, "0", "1", "0", "-x"}), 1, missing + ": " + noFile + "\n");
    EXPECT_RUN(run({"", out, "0", "1", "0"}), 1, noFile + "\n");

    const std::string nowhere = path("no/such/dir/out.bin");
    EXPECT_RUN(run({in, nowhere, "0", "1", "0", "-x"}), 1, nowhere + ": " + noFile + "\n");
    EXPECT_RUN(run({missing, nowhere, "0", "1", "0"}), 1, missing + ": " + noFile + "\n");
    EXPECT_RUN(run({in, "", "0", "1", "0"}), 1, noFile + "\n");
    EXPECT_RUN(run({in, dir_, "0", "1", "0"}), 1, dir_ + ": " + platformText(EISDIR) + "\n");
}

TEST_F(Cli, ControlCharactersInANameAreShownEscaped)
{
    SKIP_FOR_WINDOWS_PROGRAM("the reasons are Windows texts; windows_cli_test.cpp checks them");
    // Each message stays one line: a control character shows as \xHH, a
    // backslash that "xHH" follows as \x5C, every other byte as it is.
    const std::string in = blankPatterns();
    const std::string noFile = platformText(ENOENT);
    struct Case {
        std::string name;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {"new\nline.pat", "new\\x0Aline.pat"},
             {"a\tb\rc\x0b\x0c.pat", "a\\x09b\\x0Dc\\x0B\\x0C.pat"},
             {"\x1b[31mred\x7f\x1f", "\\x1B[31mred\\x7F\\x1F"},
             {"back\\x41 \\x4 \\xg1 \\n \\", "back\\x5Cx41 \\x4 \\xg1 \\n \\"},
             {"\xce\xbc\x01", "\xce\xbc\\x01"},
         }) {
        EXPECT_RUN(run({path(c.name), path("out.bin"), "0", "1", "0"}), 1,
                   path(c.shown) + ": " + noFile + "\n");
        EXPECT_RUN(run({in, path("no/" + c.name + "/out.bin"), "0", "1", "0"}), 1,
                   path("no/" + c.shown + "/out.bin") + ": " + noFile + "\n");
    }
    EXPECT_FALSE(exists(path("out.bin")));
    // Such names are files like any other, and so are names with a colon.
    writeBytes(path("new\nline.pat"), readBytes(in));
    EXPECT_RUN(run({path("new\nline.pat"), path("out.bin:stream"), "0", "1", "256"}), 0, "");
    EXPECT_EQ(readBytes(path("out.bin:stream")), hexBytes("38 38 38 FE 7C 38 10 00"));
}

TEST_F(Cli, DirectoryIsNoPatternFile)
{
    SKIP_FOR_WINDOWS_PROGRAM("the reason is a Windows text; windows_cli_test.cpp checks it");
    const std::string out = path("out.bin");
    EXPECT_RUN(run({dir_, out, "0", "1", "0"}), 1, dir_ + ": " + platformText(EISDIR) + "\n");
    EXPECT_FALSE(exists(out));
}

TEST_F(Cli, OperandsOutsideTheBankOrSheetAreRefusedBeforeOutfileIsOpened)
{
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    writeBytes(out, hexBytes("01 02 03"));
    const std::string bank = "offset and patnum reach outside patterns 0..261\n";
    const std::string rows = "patnum exceeds the 2048 rows of the sheet\n";
    struct Case {
        const char* size;
        const char* patnum;
        const char* offset;
        const std::string& message;
    };
    for (const Case& c :
         {Case{"0", "1", "-1", bank}, Case{"0", "7", "256", bank}, Case{"0", "1", "262", bank},
          Case{"2", "132", "0", bank}, Case{"3", "2", "256", bank}, Case{"3", "66", "0", bank},
          Case{"3", "1073741824", "0", bank}, Case{"0", "2147483647", "0", bank},
          Case{"0", "1", "4294967295", bank}, Case{"0", "1", "2147483648", bank},
          Case{"0", "4294967553", "0", rows /* 2^32 + 257 */}, Case{"0", "257", "0", rows},
          Case{"1", "262", "0", rows}}) {
        const Result r = run({in, out, c.size, c.patnum, c.offset, "-x"});
        EXPECT_EQ(r.status, 1) << c.size << ' ' << c.patnum << ' ' << c.offset;
        EXPECT_EQ(r.err, c.message) << c.size << ' ' << c.patnum << ' ' << c.offset;
        EXPECT_EQ(readBytes(out), hexBytes("01 02 03"));
    }
    EXPECT_RUN(run({in, path("new.bin"), "0", "257", "0"}), 1, rows);
    EXPECT_FALSE(exists(path("new.bin")));

    // 2147483648 wraps to -2^31: no characters, nothing to check.
    EXPECT_RUN(run({in, out, "0", "2147483648", "-2147483648"}), 0, "");
    EXPECT_TRUE(readBytes(out).empty());
    EXPECT_RUN(run({in, out, "3", "-2147483648", "2147483647", "-b"}), 0, "");
    EXPECT_EQ(readBytes(out).size(), 118U);
    // 2^32 + 1 wraps to 1.
    EXPECT_RUN(run({in, out, "4294967296", "4294967297", "4294967557"}), 0, "");
    EXPECT_EQ(readBytes(out), hexBytes("6C FE FE FE 7C 38 10 00"));

    // At the limits.
    EXPECT_RUN(run({in, out, "0", "256", "0"}), 0, "");
    EXPECT_EQ(readBytes(out).size(), 2048U);
    EXPECT_RUN(run({in, out, "3", "65", "2", "-b"}), 0, "");
    EXPECT_EQ(readBytes(out).size(), 118U + 65U * 512U);
    EXPECT_RUN(run({in, out, "2", "131", "0"}), 0, "");
    EXPECT_EQ(readBytes(out).size(), 131U * 32U);
}

TEST_F(Cli, InfileIsNeverItsOwnOutfile)
{
    PatternFile file;
    file.fillPattern(5, 6);
    const std::string in = path("in.pat");
    writeBytes(in, file.bytes);
    ASSERT_EQ(symlink(in.c_str(), path("link.pat").c_str()), 0);
    ASSERT_EQ(link(in.c_str(), path("hard.pat").c_str()), 0);
    ASSERT_EQ(symlink("link.pat", path("chain.pat").c_str()), 0);
    const std::string same = "infile and outfile are the same file\n";
    for (const std::string& out :
         {in, dir_ + "/./in.pat", path("link.pat"), path("hard.pat"), path("chain.pat")}) {
        EXPECT_RUN(run({in, out, "0", "1", "0"}), 1, same);
        EXPECT_RUN(run({out, in, "0", "1", "0", "-b"}), 1, same);
        // The same file is told before operands out of range.
        EXPECT_RUN(run({in, out, "0", "300", "0"}), 1, same);
        EXPECT_RUN(run({in, out, "0", "257", "0"}), 1, same);
        EXPECT_RUN(run({out, in, "3", "1", "-1", "-b"}), 1, same);
        EXPECT_EQ(readBytes(in), file.bytes);
    }
    // Devices are not regular files: /dev/null on both sides is a plain run.
    EXPECT_RUN(run({"/dev/null", "/dev/null", "3", "1", "0", "-b"}), 0, "");
}

TEST_F(Cli, FailedWritesAndReadsAreReported)
{
    SKIP_FOR_WINDOWS_PROGRAM("/dev/full and /proc are Linux devices");
    const std::string in = blankPatterns();
    const std::string full = "/dev/full: " + platformText(ENOSPC) + "\n";
    EXPECT_RUN(run({in, "/dev/full", "0", "1", "0"}), 1, full);
    EXPECT_RUN(run({in, "/dev/full", "3", "0", "0", "-b"}), 1, full);
    EXPECT_RUN(run({in, "/dev/full", "3", "65", "0", "-b"}), 1, full);
    EXPECT_RUN(run({in, "/dev/full", "3", "0", "0"}), 0, "");
    EXPECT_RUN(run({in, "/dev/full", "3", "0", "0", "-x"}), 0, "Illigal option\n");

    // Reading the first page of a process's memory fails with an I/O error.
    EXPECT_RUN(run({"/proc/self/mem", path("out.bin"), "0", "1", "0"}), 1,
               "/proc/self/mem: " + platformText(EIO) + "\n");
}

TEST_F(Cli, ShortFilesArePaddedWithSetBits)
{
    // No bytes at all: every file pattern is colour 7, pen 2.
    writeBytes(path("empty.pat"), {});
    EXPECT_RUN(run({path("empty.pat"), path("out.bin"), "1", "1", "255"}), 0, "");
    EXPECT_EQ(readBytes(path("out.bin")),
              hexBytes("FF 00 FF 00 FF 00 FF 00 FF 00 FF 00 FF 00 FF 00"));
}

TEST_F(Cli, BytesAfterTheFirst6144AreIgnored)
{
    Bytes random(6144);
    unsigned seed = 7;
    for (uint8_t& byte : random)
        byte = static_cast<uint8_t>((seed = seed * 1103515245U + 12345U) >> 16);
    Bytes longer = random;
    longer.insert(longer.end(), 3000, 0x5A);
    writeBytes(path("exact.pat"), random);
    writeBytes(path("long.pat"), longer);
    EXPECT_RUN(run({path("exact.pat"), path("a.bmp"), "3", "65", "0", "-b"}), 0, "");
    EXPECT_RUN(run({path("long.pat"), path("b.bmp"), "3", "65", "0", "-b"}), 0, "");
    EXPECT_EQ(readBytes(path("a.bmp")), readBytes(path("b.bmp")));
}

TEST_F(Cli, WildcardsAreNamesLikeAnyOther)
{
    SKIP_FOR_WINDOWS_PROGRAM("* and ? cannot stand in a Windows file name");
    writeBytes(path("*.pat"), Bytes(6144, 0));
    EXPECT_RUN(run({path("*.pat"), path("?.bin"), "0", "1", "0"}), 0, "");
    EXPECT_EQ(readBytes(path("?.bin")), Bytes(8, 0));
}

TEST_F(Cli, PipesServeAsInfileAndOutfile)
{
    SKIP_FOR_WINDOWS_PROGRAM("/dev/stdin and /dev/stdout are no Windows names");
    // 3000 zero bytes, then end of file: the first plane and patterns 0..118
    // of the second come from the pipe, the rest counts as set. Patterns
    // 0..118 are colour 4 (pens 3 and 1 in a checkerboard), 119..255 colour
    // 6 (pen 2); one plane keeps pen bit 1.
    const Bytes input(3000, 0);
    const Result r = start({{"/dev/stdin", "/dev/stdout", "0", "256", "0"}, &input});
    Bytes expected;
    for (int p = 0; p < 256; ++p)
        for (int y = 0; y < 8; ++y)
            expected.push_back(p < 119 ? (y % 2 == 0 ? 0xAA : 0x55) : 0xFF);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), expected);
}

TEST_F(Cli, ClosedStandardStreamsNeverReceiveTheOutput)
{
    // With descriptors 1 and 2 closed, infile and outfile would otherwise
    // take their numbers and "Illigal option" would land in outfile.
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    const Result r = start({{in, out, "0", "6", "256", "-x"}, nullptr, true});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readBytes(out), hexBytes("38 38 38 FE 7C 38 10 00 10 38 7C FE 38 38 38 00"
                                       "10 18 FC FE FC 18 10 00 10 30 7E FE 7E 30 10 00"
                                       "00 44 00 00 00 44 00 00 6C FE FE FE 7C 38 10 00"));
    EXPECT_EQ(readBytes(in), Bytes(6144, 0));
}

TEST_F(Cli, FileSizeLimitFailsTheRunAndKeepsTheOldOutfile)
{
    SKIP_FOR_WINDOWS_PROGRAM("Windows has no file-size limit (ulimit -f, SIGXFSZ)");
    const std::string in = blankPatterns();
    const std::string out = path("out.bin");
    const std::string tooLarge = out + ": " + platformText(EFBIG) + "\n";
    for (const std::vector<std::string>& operands :
         {std::vector<std::string>{in, out, "3", "65", "0", "-b"}, {in, out, "2", "131", "0"}}) {
        // A new outfile stays absent, an old one keeps its bytes.
        const Result absent = start({operands, nullptr, false, 4096});
        EXPECT_EQ(absent.status, 1);
        EXPECT_EQ(absent.err, tooLarge);
        EXPECT_FALSE(exists(out));
        writeBytes(out, hexBytes("0B 0C"));
        const Result kept = start({operands, nullptr, false, 4096});
        EXPECT_EQ(kept.status, 1);
        EXPECT_EQ(kept.err, tooLarge);
        EXPECT_EQ(readBytes(out), hexBytes("0B 0C"));
        unlink(out.c_str());
        EXPECT_EQ(entries(), std::vector<std::string>{"in.pat"});
    }
    // Within the limit the same run succeeds.
    const Result r = start({{in, out, "2", "100", "0"}, nullptr, false, 4096});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readBytes(out).size(), 3200U);
}

// What outfile promises: replaced whole, or left exactly as it was.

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
