#include "main/process.hpp"

#include <csignal>
#include <cstdio>

#include <fcntl.h>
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

bool prepareProcess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    signal(SIGXFSZ, SIG_IGN);
    return true;
}
