#pragma once

// What the tests of the built programs share: whole files read and
// written as bytes, the command GLYPHARO_WRAPPER names (split at spaces;
// valgrind or wine, say) to run the program under, what a run gave, and a
// scratch folder per test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.hpp"

inline std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline Bytes readBytes(const std::string& path)
{
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The words of GLYPHARO_WRAPPER, none when it is not set.
inline std::vector<std::string> wrapperWords()
{
    std::vector<std::string> words;
    const char* wrapper = getenv("GLYPHARO_WRAPPER");
    std::string word;
    for (const char* s = wrapper != nullptr ? wrapper : "";; ++s) {
        if (*s == ' ' || *s == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*s == '\0')
                break;
        } else {
            word += *s;
        }
    }
    return words;
}

// What a run of a program gave.
struct Result {
    int status = -1;
    std::string err;
    std::string out;

    bool operator==(const Result& other) const
    {
        return status == other.status && err == other.err && out == other.out;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Result& r)
{
    return os << "status " << r.status << ", stderr \"" << r.err << "\", " << r.out.size()
              << " bytes on stdout";
}

// A run that ended with this status and exactly this text on standard
// error, and wrote nothing on standard output.
#define EXPECT_RUN(result, status_, err_)                                                          \
    do {                                                                                           \
        const Result r_ = (result);                                                                \
        EXPECT_EQ(r_.status, status_);                                                             \
        EXPECT_EQ(r_.err, err_);                                                                   \
        EXPECT_EQ(r_.out, "");                                                                     \
    } while (0)

// The argument vector of execvp over words, which must outlive it.
inline std::vector<char*> argvOf(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// The exit status of a program that ended, 128 + the signal of one killed.
inline int exitStatus(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Reads the standard output of the started program pid from outFd until
// its end, waits for it, and takes its standard error from the file
// errPath, which is removed.
inline Result collectRun(pid_t pid, int outFd, const std::string& errPath)
{
    Result result;
    char buffer[4096];
    for (ssize_t n; (n = read(outFd, buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<size_t>(n));
    close(outFd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = exitStatus(status);
    result.err = readText(errPath);
    unlink(errPath.c_str());
    return result;
}

// A program started in a folder, its standard input and output on pipes,
// its standard error in a file of the folder.
struct Started {
    pid_t pid = -1;
    int in = -1;   // its standard input, or -1 where it has /dev/null
    int out = -1;  // its standard output
};

// Starts command (a program found on PATH, or by its path) in folder dir,
// standard input /dev/null (or a pipe, with feedInput), standard output
// through a pipe, standard error in the file errPath.
inline Started startInFolder(std::vector<std::string> command, const std::string& dir,
                             const std::string& errPath, bool feedInput = false)
{
    std::vector<char*> argv = argvOf(command);
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || (feedInput && pipe(inPipe) != 0))
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int input = feedInput ? inPipe[0] : open("/dev/null", O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(input, 0);
        dup2(outPipe[1], 1);
        dup2(err, 2);
        closefrom(3);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    if (feedInput)
        close(inPipe[0]);
    return {pid, feedInput ? inPipe[1] : -1, outPipe[0]};
}

// Runs command in folder dir as startInFolder does, standard error in the
// file dir/.stderr, which collectRun removes again.
inline Result runInFolder(std::vector<std::string> command, const std::string& dir)
{
    const std::string errPath = dir + "/.stderr";
    const Started run = startInFolder(std::move(command), dir, errPath);
    if (run.pid < 0)
        return {};
    return collectRun(run.pid, run.out, errPath);
}

// A fresh folder /tmp/<prefix>-XXXXXX per test, removed with all it holds
// (made writable again first) after it.
class ScratchFolderTest : public testing::Test {
protected:
    explicit ScratchFolderTest(const char* prefix) : prefix_(prefix) {}

    void SetUp() override
    {
        std::string pattern = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override
    {
        std::error_code error;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(dir_, error);
        EXPECT_FALSE(error) << error.message();
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The names in the folder, sorted, so that a test sees any temporary
    // file a run left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;

private:
    std::string prefix_;
};
