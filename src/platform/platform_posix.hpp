#pragma once

// What the two files of the POSIX platform share: the process part
// (platform_posix_process.cpp) keeps the ending signals, the one temporary
// their handler removes, and what the standard streams were at start, for
// the files part (platform_posix_files.cpp). For these two files only, not
// for the layers above.

#include <csignal>

namespace posix_platform {

// Holds every ending signal (one that may be caught and whose default
// action ends the process), so that none is handled until
// releaseEndingSignals; returns the mask to put back.
sigset_t holdEndingSignals();
void releaseEndingSignals(const sigset_t& before);

// From now until disarmTemporary, an ending signal removes name (at most
// NAME_MAX bytes) in the open directory dir, then ends the process by
// that signal. Installs the handler the first time. Called while the
// signals are held, right after the file was created.
void armTemporary(int dir, const char* name);

// No ending signal removes the temporary from now on: called once it was
// renamed or removed, before its directory is closed. After a rename the
// signals stay held until the process ends: the run has succeeded, and a
// signal then would only report it as failed.
void disarmTemporary();

// Whether standard descriptor fd (0, 1 or 2) was closed when the run
// started (prepareProcess then put /dev/null there).
bool standardStreamWasClosedAtStart(int fd);

}  // namespace posix_platform
