#pragma once

// What both command lines need from the process: their messages about files
// and standard descriptors that no opened file can take.

#include "main/file_io.hpp"

// Writes "name: <the platform's text for error>\n", or only the text when
// name is empty, for a file that cannot be opened.
void reportOpenFailure(const char* name, FileError error);

// The same line for a file that cannot be read, written or closed.
void reportFileFailure(const char* name, FileError error);

// Gets the process ready for a run before anything else happens; the
// platform layer's (file_io_posix.cpp, file_io_windows.cpp). POSIX: makes
// sure descriptors 0, 1 and 2 are open (on /dev/null where they were
// closed), so that no file the run opens can take one of their numbers and
// receive a message meant for standard error, and ignores SIGXFSZ and
// SIGPIPE, so that a write beyond the file-size limit or into a pipe nobody
// reads fails (EFBIG, EPIPE) and is handled instead of killing the process,
// which would leave a temporary outfile behind. Windows: puts the standard
// streams in binary mode, so that no 0x0A byte becomes 0x0D 0x0A. False
// when the process cannot be made ready (/dev/null cannot be opened).
bool prepareProcess();

// openOutput, saying on standard error why it failed: "infile and outfile
// are the same file", or "name: reason". True when out is open.
bool openOutputSaying(const char* name, const InputFile& in, OutputFile& out);

// --help or --version as the only operand: writes help, or version and a
// line break, on standard output. True when it answered; status is then the
// exit status (1 when standard output could not take the text).
bool answerHelpOrVersion(int operandCount, char* const* operands, const char* help,
                         const char* version, int& status);
