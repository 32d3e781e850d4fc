#pragma once

// The fixture of the tests of the built glypharo (GLYPHARO_BINARY, started
// under GLYPHARO_WRAPPER when that is set): a scratch folder per test, and
// runs of the program in it as a user starts it, with the standard
// streams, file-size limit, umask and user that a test asks for. The
// command line's tests (cli_test.cpp) and the outfile's (outfile_test.cpp)
// share it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/program_support.hpp"
#include "support/test_support.hpp"

inline bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline std::string platformText(int error)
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
