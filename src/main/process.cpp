/*
 * Words the file failures for standard error and answers the help and version operands on standard
 * output. Both failure reporters share one line format, and opening the output turns its three
 * outcomes into a bool, with a message for the two that fail.
 */
#include "main/process.hpp"

#include <cstdio>
#include <cstring>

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
    // Buffered text may fail only when flushed, so the status is decided after fflush; ferror also
    // catches a write that failed earlier.
    status = fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
    return true;
}
