// Runs the built program as a user does: real files, exit statuses and the
// exact text on standard error. What outfile promises is outfile_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/cli_fixture.hpp"
#include "support/program_platform.hpp"
#include "support/program_support.hpp"
#include "support/test_support.hpp"

namespace {

const char* const kUsage = "Usage: glypharo infile outfile size patnum offset [-b]\n"
                           "size=0:8x8x1 size=1:8x8x3 size=2:16x8x3 size=3:16x16x3\n";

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

}  // namespace
