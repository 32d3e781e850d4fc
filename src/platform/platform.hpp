#pragma once

// The only code that talks to the operating system: the process set-up and
// entry point, and the files of a run. It has a POSIX form and a Windows
// form, chosen when the program is built; nothing above it knows which:
// - platform_posix_process.cpp: the process (entry point, messages,
//   signals);
// - platform_posix_files.cpp: the files (input, the whole-or-nothing
//   outfile, the resolution of its name);
// - platform_windows_process.cpp and platform_windows_files.cpp: the same
//   two parts for Windows;
// platform_posix.hpp and platform_windows.hpp hold what each pair shares.
// It reads a pattern file whole, and writes an outfile whole or not at
// all: through a temporary file that a rename puts in its place, and in
// place only where no rename can. docs/design.md ("Whole or nothing") tells
// how, step by step, and the manual page (FILES) what a user is promised.

#include <cstddef>
#include <cstdint>

// Gets the process ready for a run before anything else happens. POSIX:
// makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were
// closed), so that no file the run opens can take one of their numbers and
// receive a message meant for standard error (an outfile naming a closed
// standard output is then refused with EBADF), and ignores SIGXFSZ and
// SIGPIPE, so that a write beyond the file-size limit or into a pipe nobody
// reads fails (EFBIG, EPIPE) and is handled instead of killing the process,
// which would leave a temporary outfile behind. Windows: puts the standard
// streams in binary mode, so that no 0x0A byte becomes 0x0D 0x0A. False
// when the process cannot be made ready (/dev/null cannot be opened).
bool prepareProcess();

// A program's entry point is GLYPHARO_ENTRY_POINT(int argc, ArgumentChar**
// argv), and it hands its arguments to runProgram, which prepares the
// process and runs run on the operands after the program name: as given on
// POSIX, and as UTF-8 on Windows, where wmain (linked with -municode)
// receives them as UTF-16, so that a name in any language arrives whole
// (the files are opened with the wide-character calls again). Returns
// run's exit status, or 1 when the process cannot be made ready.
#if defined(_WIN32)
using ArgumentChar = wchar_t;
#define GLYPHARO_ENTRY_POINT wmain
#else
using ArgumentChar = char;
#define GLYPHARO_ENTRY_POINT main
#endif
using ProgramRun = int (*)(int operandCount, char* const* operands);
int runProgram(int argc, ArgumentChar** argv, ProgramRun run);

// Writes one message, whole lines of UTF-8, to standard error. Windows:
// when standard error is a console, as UTF-16 with WriteConsoleW, so that
// a name in any language shows as typed whatever the console's code page;
// redirected to a file or a pipe, the UTF-8 bytes as they are.
void writeMessage(const char* line);

// True when name, as the system would take it, names a stream of a file
// rather than a file: on Windows a colon in its last component
// ("name:stream", "name::$DATA"), where a drive letter ("C:"), the "\\?\"
// and "\\.\" prefixes and a device name ("NUL:") are not one. Never on
// POSIX, where a colon is a character of a name like any other.
bool namesStream(const char* name);

#if defined(_WIN32)
// True when a run of operandCount operands, whose standard input is a
// console or not, in a console that consoleProcesses processes share, was
// started from Explorer with no operands: the console was made for this
// process alone (GetConsoleProcessList gives 1), so it would close the
// moment the usage is written. runProgram then asks for a key first.
bool closesItsOwnWindow(int operandCount, bool inputIsConsole, unsigned long consoleProcesses);
#endif

// A platform error number (errno, or the Windows error code); 0 is none.
using FileError = int;

// The platform's own text for an error, without a line break.
const char* describeFileError(FileError error);

struct FileIdentity {
    bool comparable;  // a plain file or a block device, which can be named twice: only these
                      // are compared
    uint64_t volume;
    uint64_t index;
};

struct InputFile {
    intptr_t handle;
    FileIdentity identity;
};

// Opens a pattern file for reading raw bytes. Names are UTF-8 on Windows and
// the bytes as given on POSIX. A directory is refused with the platform's
// error for it (EISDIR; on Windows
// ERROR_ACCESS_DENIED, as a plain open of a directory gives).
FileError openInput(const char* name, InputFile& file);

// True when name is, by any path or link, the same plain file as the open
// input.
bool namesInputFile(const InputFile& in, const char* name);

// Reads from the input until capacity bytes are read or the file ends;
// length tells how many were read.
FileError readInput(const InputFile& file, uint8_t* buffer, size_t capacity, size_t& length);

void closeInput(InputFile& file);

// Room for a path: the temporary's (outfile's directory, a dot, its name
// and a unique suffix), or that of a file the run created in place.
constexpr size_t kTemporaryPathBytes = 4096 + 32;

struct OutputFile {
    intptr_t handle;
    const char* name;                     // outfile as the user named it
    bool replacing;                       // writing a temporary that replaces name on commit
    bool plainInPlace;                    // written in place, a plain file: locked, its room
                                          // reserved, written over and cut to length
    intptr_t directory;                   // replacing: outfile's directory, where the temporary is
                                          // (POSIX: also where created is)
    char temporary[kTemporaryPathBytes];  // the temporary's name in directory
    char replaced[kTemporaryPathBytes];   // the name in directory the temporary takes (Windows:
                                          // outfile's long name in its folder)
    char created[kTemporaryPathBytes];    // in place: a file the run created, removed on failure
                                          // (POSIX: its name in directory)
};

enum class OutputOpen {
    opened,
    sameFile,  // outfile turned out to be the input itself; nothing was changed
    failed,
};

// Opens where outfile's bytes go. Nothing is visible under outfile's name
// until commitOutput.
OutputOpen openOutput(const char* name, const InputFile& in, OutputFile& file, FileError& error);

// Writes all bytes and closes; a replacing output then takes outfile's name.
// On any failure the temporary is removed, so outfile is as it was.
FileError commitOutput(OutputFile& file, const uint8_t* bytes, size_t length);

// Removes the temporary of an output that will not be committed.
void abandonOutput(OutputFile& file);
