/*
 * Wraps each step a command line takes with its two files in a call that reports its own failure
 * and returns false, so that a caller only has to stop. The input goes from openInfile to
 * readInfile or readPatternFile, which closes it; the output then goes through openOutfile and
 * commitOutfile, or writeOutfile for both. Messages are built in reportLine, with file names
 * passed through shownName first. Both keep their text in one static buffer, so two threads must
 * not report at once, and one message can hold only one shown name.
 */
#include "cli/cli.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifndef GLYPHARO_VERSION
#define GLYPHARO_VERSION "unknown"
#endif

const char* shownName(const char* name)
{
    // Four bytes for each byte of the longest path, and the terminator.
    static char shown[4 * kTemporaryPathBytes + 1];
    static const char kHex[] = "0123456789ABCDEF";
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    size_t length = 0;
    // Stops while a whole four-byte escape and the terminator still fit, so a long name is never
    // cut inside an escape.
    for (const char* c = name; *c != '\0' && length + 4 < sizeof shown; ++c) {
        // Unsigned, because a byte from 0x80 up may be negative as a char and would then pass for
        // a control character.
        const auto code = static_cast<unsigned char>(*c);
        // The tests run left to right and stop at the terminator, so nothing beyond the name's end
        // is read.
        const bool startsEscape = *c == '\\' && c[1] == 'x' && isHex(c[2]) && isHex(c[3]);
        if (code < 0x20 || code == 0x7F || startsEscape) {
            shown[length++] = '\\';
            shown[length++] = 'x';
            // The high digit, then the low one: 0x0A gives kHex[0] and kHex[10], "0A".
            shown[length++] = kHex[code >> 4U];
            shown[length++] = kHex[code & 0xFU];
        } else {
            shown[length++] = *c;
        }
    }
    shown[length] = '\0';
    return shown;
}

void reportLine(const char* format, ...)
{
    static char line[4 * kTemporaryPathBytes + 1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // A negative length means that formatting failed, and line may then hold no usable text.
    if (length < 0) {
        return;
    }
    // vsnprintf returns the length the full text would have had. When it cuts, the terminator
    // takes the last byte, so the line feed replaces the byte before it.
    if (static_cast<size_t>(length) >= sizeof line) {
        // Cut, but still one line.
        line[sizeof line - 2] = '\n';
    }
    writeMessage(line);
}

void reportAbout(const char* name, const char* reason)
{
    reportLine("%s: %s\n", shownName(name), reason);
}

void reportFileFailure(const char* name, FileError error)
{
    const char* text = describeFileError(error);
    if (*name == '\0') {
        reportLine("%s\n", text);
    } else {
        reportAbout(name, text);
    }
}

namespace {

// Why a name is refused that the system would take for a stream of a file.
constexpr const char* kStreamRefusal = "names a stream of a file, not a file";

void reportSameFile()
{
    reportLine("infile and outfile are the same file\n");
}

// Refuses a name that the system would take for a stream of a file.
bool refusedAsStream(const char* name)
{
    if (!namesStream(name)) {
        return false;
    }
    reportAbout(name, kStreamRefusal);
    return true;
}

}  // namespace

bool openInfile(const char* infile, const char* outfile, InputFile& in)
{
    if (refusedAsStream(infile)) {
        return false;
    }
    if (const FileError error = openInput(infile, in)) {
        reportFileFailure(infile, error);
        return false;
    }
    // This check needs the opened input, so from here on each refusal has to close it.
    if (namesInputFile(in, outfile)) {
        reportSameFile();
        closeInput(in);
        return false;
    }
    if (refusedAsStream(outfile)) {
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
    // length is what the read delivered; the bytes after it are still unset until this call.
    padPatternFile(patterns, length);
    return true;
}

bool openOutfile(const char* name, const InputFile& in, OutputFile& out)
{
    if (refusedAsStream(name)) {
        return false;
    }
    FileError error = 0;
    switch (openOutput(name, in, out, error)) {
    case OutputOpen::opened:
        return true;
    case OutputOpen::sameFile:
        reportSameFile();
        return false;
    case OutputOpen::failed:
        reportFileFailure(name, error);
        return false;
    }
    // Reached only for a value outside the three enumerators; it counts as a failure.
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
    // The commit runs only when the open succeeded, so it never sees unset fields.
    return openOutfile(name, in, out) && commitOutfile(out, bytes, length);
}

bool answerHelpOrVersion(int operandCount, char* const* operands, const char* help,
                         const char* program, int& status)
{
    // With more operands, "--help" is left to the caller as an ordinary operand.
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
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    status = fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
    return true;
}
