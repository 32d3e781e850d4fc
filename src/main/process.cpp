#include "main/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

void reportFileFailure(const char* name, FileError error)
{
    const char* text = describeFileError(error);
    if (*name == '\0') {
        fprintf(stderr, "%s\n", text);
    } else {
        fprintf(stderr, "%s: %s\n", name, text);
    }
}

void reportOpenFailure(const char* name, FileError error)
{
    reportFileFailure(name, error);
}

bool openOutputSaying(const char* name, const InputFile& in, OutputFile& out)
{
    FileError error = 0;
    switch (openOutput(name, in, out, error)) {
    case OutputOpen::opened:
        return true;
    case OutputOpen::sameFile:
        fputs("infile and outfile are the same file\n", stderr);
        return false;
    case OutputOpen::failed:
        reportOpenFailure(name, error);
        return false;
    }
    return false;
}

bool answerHelpOrVersion(int operandCount, char* const* operands, const char* help,
                         const char* version, int& status)
{
    if (operandCount != 1) {
        return false;
    }
    if (strcmp(operands[0], "--help") == 0) {
        fputs(help, stdout);
    } else if (strcmp(operands[0], "--version") == 0) {
        fputs(version, stdout);
        fputc('\n', stdout);
    } else {
        return false;
    }
    status = fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
    return true;
}

bool prepareProcess()
{
    // One poll tells which of the three are closed (POLLNVAL); open takes
    // the lowest free number, so they are reopened in order.
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    while (poll(standard, 3, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if ((standard[fd].revents & POLLNVAL) != 0 && open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    return true;
}
