// --help and --version of the built program: the two single operands that
// answer on standard output with status 0. Every other single operand is
// a wrong operand count.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/program_support.hpp"

namespace {

const char* const kUsage = "Usage: glypharo infile outfile size patnum offset [-b]\n"
                           "size=0:8x8x1 size=1:8x8x3 size=2:16x8x3 size=3:16x16x3\n";

const char* const kHelp =
    "Usage: glypharo infile outfile size patnum offset [-b]\n"
    "Converts 8x8 character patterns into planar pattern bytes, or a BMP picture.\n"
    "\n"
    "  infile   pattern file: three planes of 2048 bytes, patterns 0..255\n"
    "  outfile  file to write, replaced whole; a failed run leaves it as it was\n"
    "  size     0: 8x8 characters, 1 plane     1: 8x8 characters, 2 planes\n"
    "           2: 16x8 characters, 2 planes   3 or any other: 16x16, 2 planes\n"
    "  patnum   number of characters\n"
    "  offset   pattern of the first character; 256..261 are built in\n"
    "  -b       write a 16-colour BMP picture instead of pattern bytes\n"
    "\n"
    "See glypharo(1) for the formats and every message.\n";

// Runs the program (under GLYPHARO_WRAPPER, a command split at spaces, when
// set) in a scratch folder with standard output and error caught in files.
class Options : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glypharo-options-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void TearDown() override
    {
        unlink((dir_ + "/out").c_str());
        unlink((dir_ + "/err").c_str());
        EXPECT_EQ(rmdir(dir_.c_str()), 0) << "the run left a file in " << dir_;
    }

    Result run(const std::vector<std::string>& operands) const
    {
        std::vector<std::string> words = wrapperWords();
        words.emplace_back(GLYPHARO_BINARY);
        words.insert(words.end(), operands.begin(), operands.end());
        std::vector<char*> argv = argvOf(words);

        const std::string outPath = dir_ + "/out";
        const std::string errPath = dir_ + "/err";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0 || freopen(outPath.c_str(), "w", stdout) == nullptr ||
                freopen(errPath.c_str(), "w", stderr) == nullptr)
                _exit(126);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Result result;
        result.status = exitStatus(status);
        result.out = readText(outPath);
        result.err = readText(errPath);
        return result;
    }

    std::string dir_;
};

TEST_F(Options, HelpPrintsTheSummaryOnStandardOutput)
{
    const Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHelp);
    EXPECT_EQ(r.err, "");
}

TEST_F(Options, VersionPrintsTheProjectVersion)
{
    const Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "glypharo " GLYPHARO_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// Only the exact single operands answer; anything else, alone or with
// company, is a wrong operand count, and writes no file.
TEST_F(Options, OtherOperandsStillGetTheUsageOnStandardError)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--help", "x"},
        {"x", "--version"},
        {"--version", "--help"},
        {"-h"},
        {"--HELP"},
        {"--help="},
        {" --help"},
        {"--versions"},
        {"x"},
        {"--version", "x", "0"},
    };
    for (const auto& operands : cases) {
        std::string shown;
        for (const std::string& operand : operands)
            shown += "[" + operand + "]";
        SCOPED_TRACE(shown);
        const Result r = run(operands);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kUsage);
    }
}

// A summary the program cannot deliver is a failure, not a success.
TEST_F(Options, HelpIntoAFullDeviceFails)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const pid_t pid = fork();
        if (pid == 0) {
            if (freopen("/dev/full", "w", stdout) == nullptr ||
                freopen("/dev/null", "w", stderr) == nullptr)
                _exit(126);
            execl(GLYPHARO_BINARY, GLYPHARO_BINARY, option, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

}  // namespace
