// The Windows build (glypharo.exe, under Wine) as a user runs it: the
// reasons in its messages are Windows texts, a read-only outfile refuses
// the replace, names in any language work, bytes stay raw, and every
// conversion gives exactly the bytes and messages of the Linux build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_support.hpp"
#include "support/test_support.hpp"

namespace {

// The Windows text of an error number, as the files layer gives it.
std::string windowsText(int error)
{
    std::vector<std::string> command = wrapperWords();
    command.emplace_back(GLYPHARO_DESCRIBE_ERROR);
    command.push_back(std::to_string(error));
    const Result r = runInFolder(command, "/tmp");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.out.empty()) << error;
    return r.out;
}

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;

class WindowsCli : public ScratchFolderTest {
protected:
    WindowsCli() : ScratchFolderTest("glypharo-wine") {}

    // glypharo.exe under the wrapper, started in the scratch folder.
    Result run(const std::vector<std::string>& operands) const
    {
        std::vector<std::string> command = wrapperWords();
        command.emplace_back(GLYPHARO_BINARY);
        command.insert(command.end(), operands.begin(), operands.end());
        return runInFolder(command, dir_);
    }

    // The Linux build, in the same folder.
    Result runLinux(const std::vector<std::string>& operands) const
    {
        std::vector<std::string> command{GLYPHARO_LINUX_BINARY};
        command.insert(command.end(), operands.begin(), operands.end());
        return runInFolder(command, dir_);
    }
};

// A pattern file of pseudo-random bytes in which 0x0A, 0x0D and 0x1A (the
// bytes a text-mode stream changes or stops at) are frequent.
Bytes awkwardPatterns(size_t length)
{
    Bytes bytes(length);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245U + 12345U;
        const uint32_t pick = state >> 16U;
        const uint8_t awkward[] = {0x0A, 0x0D, 0x1A};
        byte = pick % 4 == 0 ? awkward[(pick >> 4U) % 3] : static_cast<uint8_t>(pick >> 8U);
    }
    return bytes;
}

TEST_F(WindowsCli, FilesThatCannotBeOpenedAreNamedAsTyped)
{
    writeBytes(path("in.pat"), Bytes(6144, 0));
    writeBytes(path("out.bin"), hexBytes("AA BB"));
    mkdir(path("sub").c_str(), 0755);
    const std::string notFound = windowsText(kFileNotFound);
    const std::string noPath = windowsText(kPathNotFound);
    const std::string denied = windowsText(kAccessDenied);

    struct Case {
        std::vector<std::string> operands;
        std::string err;
    };
    for (const Case& c : std::vector<Case>{
             {{"missing.pat", "out.bin", "0", "1", "0"}, "missing.pat: " + notFound},
             {{path("missing.pat"), "out.bin", "0", "1", "0", "-x"},
              path("missing.pat") + ": " + notFound},
             {{"no\\such.pat", "out.bin", "0", "1", "0"}, "no\\such.pat: " + noPath},
             {{"in.pat", "no/dir/out.bin", "0", "1", "0", "-x"}, "no/dir/out.bin: " + noPath},
             {{"", "out.bin", "0", "1", "0"}, noPath},
             {{"in.pat", "", "0", "1", "0"}, noPath},
             {{"sub", "out.bin", "0", "1", "0"}, "sub: " + denied},
             {{"in.pat", "sub", "0", "1", "0"}, "sub: " + denied},
             {{"in.pat", dir_, "0", "1", "0"}, dir_ + ": " + denied},
         }) {
        EXPECT_RUN(run(c.operands), 1, c.err + "\n");
        EXPECT_EQ(readBytes(path("out.bin")), hexBytes("AA BB"));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "out.bin", "sub"}));
}

TEST_F(WindowsCli, ReadOnlyOutfileRefusesTheReplaceAndKeepsItsBytes)
{
    writeBytes(path("in.pat"), Bytes(6144, 0));
    writeBytes(path("out.bin"), hexBytes("0B 0C 0A"));
    // Wine shows a file without write permission as read-only; its
    // ReplaceFileW refuses that even for root.
    chmod(path("out.bin").c_str(), 0444);
    const std::string denied = "out.bin: " + windowsText(kAccessDenied) + "\n";
    EXPECT_RUN(run({"in.pat", "out.bin", "3", "65", "0", "-b"}), 1, denied);
    EXPECT_RUN(run({"in.pat", "out.bin", "0", "1", "0", "-x"}), 1, "Illigal option\n" + denied);
    EXPECT_EQ(readBytes(path("out.bin")), hexBytes("0B 0C 0A"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "out.bin"}));

    // Writable again, it is replaced whole.
    chmod(path("out.bin").c_str(), 0644);
    EXPECT_RUN(run({"in.pat", "out.bin", "0", "1", "256"}), 0, "");
    EXPECT_EQ(readBytes(path("out.bin")), hexBytes("38 38 38 FE 7C 38 10 00"));
}

TEST_F(WindowsCli, NamesInAnyLanguage)
{
    const std::string greek = "\xce\xbc\xce\xbf\xcf\x84\xce\xaf\xce\xb2\xce\xbf.pat";  // μοτίβο
    const std::string japanese = "\xe5\x87\xba\xe5\x8a\x9b.bin";                       // 出力
    const std::string cyrillic = "\xd0\xbd\xd0\xb5\xd1\x82.pat";                       // нет
    PatternFile file;
    file.fillPattern(0, 6);
    writeBytes(path(greek), file.bytes);
    EXPECT_RUN(run({greek, japanese, "0", "1", "0"}), 0, "");
    EXPECT_EQ(readBytes(path(japanese)), Bytes(8, 0xFF));
    EXPECT_RUN(run({path(greek), path(japanese), "0", "2", "260"}), 0, "");
    EXPECT_EQ(readBytes(path(japanese)),
              hexBytes("00 44 00 00 00 44 00 00 6C FE FE FE 7C 38 10 00"));
    EXPECT_EQ(entries(), (std::vector<std::string>{greek, japanese}));

    // A message names the file byte for byte as it was typed.
    EXPECT_RUN(run({cyrillic, japanese, "0", "1", "0"}), 1,
               cyrillic + ": " + windowsText(kFileNotFound) + "\n");
    EXPECT_RUN(run({greek, "./" + greek, "0", "1", "0"}), 1,
               "infile and outfile are the same file\n");
}

TEST_F(WindowsCli, LongNamesAndPathsAreReplacedWholeAsShortOnesAre)
{
    // A name of up to 255 characters, or of 255 bytes of UTF-8 where Wine
    // keeps it on a Linux file system, whose ".<name>.XXXXXX" would be
    // longer than a name may be; and a full path of 259 characters, the
    // longest that fits MAX_PATH, whose temporary's path would not.
    const std::string folder = "deep";
    mkdir(path(folder).c_str(), 0755);
    std::string mu;
    for (int i = 0; i < 122; ++i)
        mu += "\xce\xbc";            // μ
    const size_t windowsPrefix = 2;  // "Z:" before the Linux path
    const size_t room = 259 - windowsPrefix - path(folder + "/").size();
    ASSERT_LE(room, 255U);
    const std::string deepest = folder + "/" + std::string(room, 'p');
    writeBytes(path("in.pat"), awkwardPatterns(6144));
    const std::vector<std::string> conversion{"3", "65", "0", "-b"};
    ASSERT_EQ(runLinux({"in.pat", "linux.bin", "3", "65", "0", "-b"}).status, 0);
    const Bytes expected = readBytes(path("linux.bin"));
    unlink(path("linux.bin").c_str());

    for (const std::string& name :
         {std::string(247, 'a'), std::string(248, 'b'), std::string(251, 'c'),
          std::string(255, 'd'), mu + ".bin", deepest}) {
        const std::string what = std::to_string(name.size()) + " bytes: " + name.substr(0, 8);
        for (const bool existing : {true, false}) {
            struct stat before {};
            if (existing) {
                writeBytes(path(name), hexBytes("AA BB CC"));
                ASSERT_EQ(stat(path(name).c_str(), &before), 0);
            }
            std::vector<std::string> operands{"in.pat", name};
            operands.insert(operands.end(), conversion.begin(), conversion.end());
            EXPECT_EQ(run(operands), (Result{0, "", ""})) << what;
            EXPECT_EQ(readBytes(path(name)), expected) << what;
            struct stat after {};
            EXPECT_EQ(stat(path(name).c_str(), &after), 0) << what;
            if (existing) {
                EXPECT_NE(after.st_ino, before.st_ino) << what << ": written in place";
            }
            const std::string inFolder = name.substr(0, name.rfind('/') + 1);
            const std::string base = name.substr(inFolder.size());
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(path(inFolder)))
                left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            std::vector<std::string> wanted{base};
            if (inFolder.empty()) {
                wanted = {base, folder, "in.pat"};
                std::sort(wanted.begin(), wanted.end());
            }
            EXPECT_EQ(left, wanted) << what;
            unlink(path(name).c_str());
        }
    }
}

TEST_F(WindowsCli, NoByteIsTranslated)
{
    // Rows of 0x0A in the second plane: colour 2 on colour 0, pen 3 on pen
    // 0, so both planes of every output row are 0x0A again.
    Bytes bytes(6144, 0);
    std::fill(bytes.begin() + 2048, bytes.begin() + 4096, 0x0A);
    writeBytes(path("lf.pat"), bytes);
    EXPECT_RUN(run({"lf.pat", "lf.bin", "1", "256", "0"}), 0, "");
    const Bytes out = readBytes(path("lf.bin"));
    EXPECT_EQ(out, Bytes(4096, 0x0A));
    EXPECT_EQ(runLinux({"lf.pat", "linux.bin", "1", "256", "0"}).status, 0);
    EXPECT_EQ(out, readBytes(path("linux.bin")));

    // Standard output and standard error carry bare line feeds as well.
    // --help is the Linux text but for its last line, which names the
    // manual beside the program instead of the man page.
    const Result help = run({"--help"});
    Result linuxHelp = runLinux({"--help"});
    const std::string manPage = "See glypharo(1) for the formats and every message.\n";
    ASSERT_TRUE(linuxHelp.out.ends_with("\n\n" + manPage)) << linuxHelp.out;
    linuxHelp.out.replace(linuxHelp.out.size() - manPage.size(), manPage.size(),
                          "See glypharo.txt beside glypharo.exe for the formats and every "
                          "message.\n");
    EXPECT_EQ(help, linuxHelp);
    EXPECT_EQ(help.out.find('\r'), std::string::npos);
    const Result version = run({"--version"});
    EXPECT_EQ(version, runLinux({"--version"}));
    const Result usage = run({"lf.pat"});
    EXPECT_EQ(usage.err, "Usage: glypharo infile outfile size patnum offset [-b]\n"
                         "size=0:8x8x1 size=1:8x8x3 size=2:16x8x3 size=3:16x16x3\n");
}

TEST_F(WindowsCli, EveryConversionMatchesTheLinuxBuild)
{
    writeBytes(path("awkward.pat"), awkwardPatterns(6144));
    writeBytes(path("short.pat"), awkwardPatterns(1000));
    writeBytes(path("sample.pat"), readBytes(GLYPHARO_SAMPLE));
    struct Size {
        const char* code;
        const char* patnum;  // the most characters the sheet and bank hold
    };
    for (const char* input : {"awkward.pat", "short.pat", "sample.pat"}) {
        for (const Size size : {Size{"0", "256"}, Size{"1", "256"}, Size{"2", "131"},
                                Size{"3", "65"}, Size{"7", "65"}, Size{"-1", "65"}}) {
            for (const bool bmp : {false, true}) {
                std::vector<std::string> operands{input, "win.out", size.code, size.patnum, "0"};
                if (bmp)
                    operands.emplace_back("-b");
                const std::string what =
                    std::string(input) + " size " + size.code + (bmp ? " -b" : "");
                const Result windows = run(operands);
                operands[1] = "linux.out";
                const Result linux = runLinux(operands);
                EXPECT_EQ(windows, linux) << what;
                EXPECT_EQ(windows.status, 0) << what;
                const Bytes expected = readBytes(path("linux.out"));
                EXPECT_FALSE(expected.empty()) << what;
                EXPECT_EQ(readBytes(path("win.out")), expected) << what;
            }
        }
    }
}

TEST_F(WindowsCli, EveryFixedMessageAndStatusMatchesTheLinuxBuild)
{
    writeBytes(path("in.pat"), Bytes(6144, 0));
    for (const std::vector<std::string>& operands : std::vector<std::vector<std::string>>{
             {},
             {"in.pat"},
             {"in.pat", "a.out", "0", "1", "0", "-b", "x"},
             {"in.pat", "a.out", "3", "1", "256", "-B"},
             {"in.pat", "a.out", "3", "1", "256", ""},
             {"in.pat", "a.out", "3", "1", "256", "-b "},
             {"in.pat", "a.out", " 2", "+1", "-0"},
             {"in.pat", "a.out", "4294967298", "2", "0"},
             {"in.pat", "a.out", "0", "7", "256"},
             {"in.pat", "a.out", "0", "1", "-1", "-x"},
             {"in.pat", "a.out", "3", "1073741824", "0"},
             {"in.pat", "a.out", "0", "257", "0"},
             {"in.pat", "a.out", "1", "262", "0", "-b"},
             {"in.pat", "a.out", "0", "2147483648", "-2147483648"},
             {"in.pat", "in.pat", "0", "1", "0"},
             {"in.pat", "./in.pat", "0", "1", "0", "-b"},
             {"in.pat", "a.out", "--help"},
         }) {
        std::string what;
        for (const std::string& operand : operands)
            what += '"' + operand + "\" ";
        const Result windows = run(operands);
        const Bytes written = readBytes(path("a.out"));
        unlink(path("a.out").c_str());
        const Result linux = runLinux(operands);
        EXPECT_EQ(windows, linux) << what;
        EXPECT_EQ(written, readBytes(path("a.out"))) << what;
        unlink(path("a.out").c_str());
    }
    EXPECT_EQ(readBytes(path("in.pat")), Bytes(6144, 0));
}

TEST_F(WindowsCli, SameFileByAnyWindowsPath)
{
    PatternFile file;
    file.fillPattern(1, 5);
    writeBytes(path("in.pat"), file.bytes);
    ASSERT_EQ(link(path("in.pat").c_str(), path("hard.pat").c_str()), 0);
    const std::string same = "infile and outfile are the same file\n";
    for (const std::string& out :
         {std::string("in.pat"), std::string(".\\in.pat"), std::string("IN.PAT"), path("in.pat"),
          std::string("hard.pat")}) {
        EXPECT_RUN(run({"in.pat", out, "0", "1", "0"}), 1, same);
        EXPECT_RUN(run({out, "in.pat", "3", "1", "0", "-b"}), 1, same);
    }
    EXPECT_EQ(readBytes(path("in.pat")), file.bytes);
    // NUL is a device, on both sides a plain run.
    EXPECT_RUN(run({"NUL", "NUL", "3", "1", "0", "-b"}), 0, "");
}

TEST_F(WindowsCli, StreamNamesAreRefusedBeforeAnythingIsWritten)
{
    PatternFile file;
    file.fillPattern(1, 5);
    writeBytes(path("in.pat"), file.bytes);
    writeBytes(path("out.bin"), hexBytes("AA BB"));
    mkdir(path("sub").c_str(), 0755);
    const std::string stream = ": names a stream of a file, not a file\n";
    // Wine has Z: for the root, so that dir_ is a drive path there too.
    std::string windowsDir = "Z:" + dir_;
    std::replace(windowsDir.begin(), windowsDir.end(), '/', '\\');
    for (const std::vector<std::string>& operands : std::vector<std::vector<std::string>>{
             {"in.pat", "out.bin:stream", "0", "1", "0"},
             {"in.pat", "out.bin::$DATA", "0", "1", "0", "-b"},
             {"in.pat", "new.bin:zone:$DATA", "3", "1", "0"},
             {"in.pat", "sub\\out.bin:s", "0", "1", "0", "-x"},
             {"in.pat", "sub/new.bin:", "0", "1", "0"},
             {"in.pat", windowsDir + "\\out.bin:s", "0", "1", "0"},
             {"in.pat", "\\\\?\\" + windowsDir + "\\out.bin:s", "0", "1", "0"},
             {"in.pat", "out.bin:s", "0", "300", "0"},  // told before the operands
             {"in.pat:Zone.Identifier", "out.bin", "0", "1", "0"},
             {"in.pat::$DATA", "out.bin", "0", "1", "0"},
             {"in.pat:s", "out.bin:s", "0", "1", "0"},  // infile first
         }) {
        const std::string& refused = operands[0].find(':') != std::string::npos &&
                                             operands[0].find("Z:") == std::string::npos
                                         ? operands[0]
                                         : operands[1];
        EXPECT_RUN(run(operands), 1, refused + stream);
        EXPECT_EQ(readBytes(path("out.bin")), hexBytes("AA BB"));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "out.bin", "sub"}));

    // "::$DATA" is the file itself: infile by that name is the same file.
    const std::string same = "infile and outfile are the same file\n";
    for (const std::string& out :
         std::vector<std::string>{"in.pat::$DATA", "IN.PAT::$data", ".\\in.pat::$DATA",
                                  windowsDir + "\\in.pat::$DATA"}) {
        EXPECT_RUN(run({"in.pat", out, "0", "1", "0"}), 1, same);
    }
    EXPECT_EQ(readBytes(path("in.pat")), file.bytes);

    // A drive letter and the \\?\ prefix are no stream.
    EXPECT_RUN(run({windowsDir + "\\in.pat", windowsDir + "\\drive.bin", "0", "1", "256"}), 0, "");
    EXPECT_RUN(run({"\\\\?\\" + windowsDir + "\\in.pat", "\\\\?\\" + windowsDir + "\\long.bin", "0",
                    "1", "256"}),
               0, "");
    EXPECT_EQ(readBytes(path("drive.bin")), hexBytes("38 38 38 FE 7C 38 10 00"));
    EXPECT_EQ(readBytes(path("long.bin")), hexBytes("38 38 38 FE 7C 38 10 00"));
}

TEST_F(WindowsCli, DeviceNamesWithAnExtensionAreTheDevices)
{
    writeBytes(path("in.pat"), Bytes(6144, 0));
    mkdir(path("sub").c_str(), 0755);
    // As outfile, and NUL and CON as infile too (a serial or printer port
    // would wait for input), each spelling runs as its device does by its
    // plain name: the same status and message, the name as typed, and no
    // file of that name.
    struct Case {
        std::string spelling;
        std::string device;
    };
    for (const Case& c : std::vector<Case>{
             {"nul.txt", "NUL"},
             {"NUL.PAT", "NUL"},
             {"Nul .bin", "NUL"},
             {"nul. ", "NUL"},
             {"nul...", "NUL"},
             {"nul.tar.gz", "NUL"},
             {"nul:", "NUL"},
             {"sub\\nul.chr", "NUL"},
             {"con.pat", "CON"},
             {"CON .txt", "CON"},
             {"aux.chr", "AUX"},
             {"com1.bin", "COM1"},
             {"Lpt9.out", "LPT9"},
         }) {
        for (const bool asInfile : {false, true}) {
            if (asInfile && c.device != "NUL" && c.device != "CON") {
                continue;
            }
            const auto operands = [&](const std::string& name) {
                return asInfile ? std::vector<std::string>{name, "out.bin", "0", "1", "0"}
                                : std::vector<std::string>{"in.pat", name, "0", "1", "0"};
            };
            Result plain = run(operands(c.device));
            const std::string deviceWritten = readBytes(path("out.bin")).empty() ? "" : "out";
            unlink(path("out.bin").c_str());
            if (plain.err.starts_with(c.device + ":")) {
                plain.err.replace(0, c.device.size(), c.spelling);
            }
            EXPECT_EQ(run(operands(c.spelling)), plain) << c.spelling << (asInfile ? " in" : "");
            EXPECT_EQ(readBytes(path("out.bin")).empty() ? "" : "out", deviceWritten);
            unlink(path("out.bin").c_str());
        }
    }
    // A superscript digit makes a device too, where Wine knows none: no
    // file is made, the run fails, and the message names it as typed.
    for (const std::string& name : {std::string("COM\xc2\xb9.bin"), std::string("lpt\xc2\xb3")}) {
        const Result r = run({"in.pat", name, "0", "1", "0"});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(r.err.starts_with(name + ": ")) << r.err;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "sub"}));

    // Names that only look like one are files.
    const std::vector<std::string> files{"COM0.bin", "com10.bin", "con1.pat",
                                         "lpt.txt",  "nulx",      "x.nul"};
    for (const std::string& name : files) {
        EXPECT_RUN(run({"in.pat", name, "0", "1", "256"}), 0, "");
        EXPECT_EQ(readBytes(path(name)), hexBytes("38 38 38 FE 7C 38 10 00")) << name;
    }
}

TEST_F(WindowsCli, ControlCharactersInANameAreShownEscaped)
{
    writeBytes(path("in.pat"), Bytes(6144, 0));
    // Windows takes no such name; whatever its reason, the message is one
    // line that shows the name escaped.
    struct Case {
        std::string name;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {"new\nline.pat", "new\\x0Aline.pat"},
             {"a\tb\rc.pat", "a\\x09b\\x0Dc.pat"},
             {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
             {"sub\\x41\x01", "sub\\x5Cx41\\x01"},
         }) {
        for (const bool asInfile : {true, false}) {
            const Result r = asInfile ? run({c.name, "out.bin", "0", "1", "0"})
                                      : run({"in.pat", "no\\" + c.name, "0", "1", "0"});
            const std::string shown = asInfile ? c.shown : "no\\" + c.shown;
            EXPECT_EQ(r.status, 1) << shown;
            EXPECT_TRUE(r.err.starts_with(shown + ": ")) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
        }
    }
    // A Windows path keeps its backslashes.
    EXPECT_RUN(run({"C:\\no\\table.pat", "out.bin", "0", "1", "0"}), 1,
               "C:\\no\\table.pat: " + windowsText(kPathNotFound) + "\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat"}));
}

// A terminal under script(1) is what Wine makes a console of, one of the
// program's own as Explorer gives it: standard error is that console, and
// standard input too when wine-run keeps the terminal.
class WindowsConsole : public WindowsCli {
protected:
    // Runs glypharo.exe on a terminal whose keyboard is the output of the
    // shell command typing (printf x types a key at once, and a key typed
    // before the question counts), ended after seconds. The output is what
    // the terminal shows, without the console's escape sequences.
    Result onTerminal(const std::string& operands, const std::string& typing, int seconds) const
    {
        std::string line = "GLYPHARO_WINE_TERMINAL_INPUT=1";
        for (const std::string& word : wrapperWords()) {
            line += " " + word;
        }
        line += std::string(" ") + GLYPHARO_BINARY + " " + operands;
        Result r = runInFolder({"sh", "-c",
                                "{ " + typing + "; } | timeout " + std::to_string(seconds) +
                                    " script -qec '" + line + "' /dev/null"},
                               dir_);
        r.out = std::regex_replace(r.out, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|\r"), "");
        return r;
    }
};

TEST_F(WindowsConsole, NamesAreShownAsTyped)
{
    // Written as UTF-16 to the console, the name comes out of the terminal
    // in UTF-8 again, not as the UTF-8 bytes read in the console's code page.
    const std::string greek = "\xce\xbc\xce\xbf\xcf\x84\xce\xaf\xce\xb2\xce\xbf.pat";  // μοτίβο
    const Result r = onTerminal(greek + " out.bin 0 1 0", "true", 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(greek + ": " + windowsText(kFileNotFound)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Press a key"), std::string::npos) << r.out;
}

TEST_F(WindowsConsole, OnlyARunWithNoOperandsWaitsForAKey)
{
    const std::string prompt = "Press a key to close this window.";
    const std::string usage = "Usage: glypharo infile outfile size patnum offset [-b]";
    // No operands: the usage, the question, and the run ends with the key
    // (status 1, for the usage).
    Result r = onTerminal("", "printf x", 20);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(prompt), std::string::npos) << r.out;
    // Without a key it waits until it is ended.
    r = onTerminal("", "sleep 4", 3);
    EXPECT_EQ(r.status, 124) << r.out;
    EXPECT_NE(r.out.find(prompt), std::string::npos) << r.out;
    // With operands, right or wrong, it ends without a question.
    for (const char* operands : {"--version", "in.pat", "missing.pat out.bin 0 1 0"}) {
        r = onTerminal(operands, "true", 15);
        EXPECT_NE(r.status, 124) << operands;
        EXPECT_EQ(r.out.find(prompt), std::string::npos) << operands << r.out;
    }
}

}  // namespace
