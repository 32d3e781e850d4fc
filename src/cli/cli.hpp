#pragma once

// What both command lines share: infile opened, read whole and closed;
// outfile opened and committed; the messages about files; --help and
// --version. Messages go to standard error, one line each.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pattern_bank/pattern_bank.hpp"
#include "platform/platform.hpp"

// A file name as messages show it, so that a message stays one line: each
// control character (codes below 0x20, and 0x7F) becomes \xHH, two
// upper-case hexadecimal digits ("\x0A" for a line feed, "\x09" for a
// tab), and a backslash that the text "xHH" follows becomes \x5C, so that
// every \xHH shown is an escape and every other backslash is the name's
// own (a Windows path keeps its backslashes as they are). The text is kept
// until the next call; a name too long for it is cut.
const char* shownName(const char* name);

// Writes one message line to standard error (writeMessage): format as
// printf's, each name in it shown by shownName.
void reportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message line "name: reason" about a file, the name shown by
// shownName.
void reportAbout(const char* name, const char* reason);

// Writes "name: <the platform's text for error>" (reportAbout), or only the
// text when name is empty, for a file that cannot be opened, read, written
// or closed.
void reportFileFailure(const char* name, FileError error);

// Opens infile and makes sure outfile names another file. False after the
// message ("name: reason", "infile and outfile are the same file", or
// "name: names a stream of a file, not a file"), with nothing left open.
// A stream name is refused before anything is opened for infile, and
// after the same-file check for outfile, so that "infile::$DATA", which is
// infile itself, is told as the same file.
bool openInfile(const char* infile, const char* outfile, InputFile& in);

// Reads the open infile until capacity bytes or its end, and closes it,
// whether or not the read fails. False after the message.
bool readInfile(InputFile& in, const char* name, uint8_t* buffer, size_t capacity, size_t& length);

// readInfile of a pattern file: its first 6144 bytes, every byte it does
// not have counted as 0xFF. False after the message.
bool readPatternFile(InputFile& in, const char* name,
                     std::span<uint8_t, kPatternFileBytes> patterns);

// Opens where outfile's bytes go (see openOutput). False after the message
// ("infile and outfile are the same file", "name: names a stream of a
// file, not a file", or "name: reason").
bool openOutfile(const char* name, const InputFile& in, OutputFile& out);

// Writes the bytes to the opened outfile and commits it. False after the
// message; outfile is then as it was, or (written in place) short.
bool commitOutfile(OutputFile& out, const uint8_t* bytes, size_t length);

// openOutfile and commitOutfile in one.
bool writeOutfile(const char* name, const InputFile& in, const uint8_t* bytes, size_t length);

// --help or --version as the only operand: writes help, or the program's
// name, its version and a line break, on standard output. True when it
// answered; status is then the exit status (1 when standard output could
// not take the text).
bool answerHelpOrVersion(int operandCount, char* const* operands, const char* help,
                         const char* program, int& status);
