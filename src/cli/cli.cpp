#include "cli/cli.hpp"

#include <cstdio>
#include <cstring>

#ifndef GLYPHARO_VERSION
#define GLYPHARO_VERSION "unknown"
#endif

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

namespace {

void reportSameFile()
{
    fputs("infile and outfile are the same file\n", stderr);
}

}  // namespace

bool openInfile(const char* infile, const char* outfile, InputFile& in)
{
    if (const FileError error = openInput(infile, in)) {
        reportOpenFailure(infile, error);
        return false;
    }
    if (namesInputFile(in, outfile)) {
        reportSameFile();
        closeInput(in);
        return false;
    }
    return true;
}

bool readInfile(InputFile& in, const char* name, uint8_t* buffer, size_t capacity, size_t& length)
{
    const FileError error = readInput(in, buffer, capacity, length);
    closeInput(in);
    if (error != 0) {
        reportFileFailure(name, error);
        return false;
    }
    return true;
}

bool readPatternFile(InputFile& in, const char* name,
                     std::span<uint8_t, kPatternFileBytes> patterns)
{
    size_t length = 0;
    if (!readInfile(in, name, patterns.data(), patterns.size(), length)) {
        return false;
    }
    padPatternFile(patterns, length);
    return true;
}

bool openOutfile(const char* name, const InputFile& in, OutputFile& out)
{
    FileError error = 0;
    switch (openOutput(name, in, out, error)) {
    case OutputOpen::opened:
        return true;
    case OutputOpen::sameFile:
        reportSameFile();
        return false;
    case OutputOpen::failed:
        reportOpenFailure(name, error);
        return false;
    }
    return false;
}

bool commitOutfile(OutputFile& out, const uint8_t* bytes, size_t length)
{
    if (const FileError failed = commitOutput(out, bytes, length)) {
        reportFileFailure(out.name, failed);
        return false;
    }
    return true;
}

bool writeOutfile(const char* name, const InputFile& in, const uint8_t* bytes, size_t length)
{
    OutputFile out;  // every field is set by openOutput
    return openOutfile(name, in, out) && commitOutfile(out, bytes, length);
}

bool answerHelpOrVersion(int operandCount, char* const* operands, const char* help,
                         const char* program, int& status)
{
    if (operandCount != 1) {
        return false;
    }
    if (strcmp(operands[0], "--help") == 0) {
        fputs(help, stdout);
    } else if (strcmp(operands[0], "--version") == 0) {
        printf("%s %s", program, GLYPHARO_VERSION);
        putchar('\n');
    } else {
        return false;
    }
    status = fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
    return true;
}
