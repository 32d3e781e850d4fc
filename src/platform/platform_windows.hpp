#pragma once

// What the two files of the Windows platform share. The files part
// (platform_windows_files.cpp) converts text between UTF-8 and UTF-16, for
// the process part's messages too, and removes a run's temporary for the
// process part's Ctrl-C handler (platform_windows_process.cpp).
#include <cstddef>
#include <string>

#include "platform/platform.hpp"

namespace windows_platform {

// UTF-8 text as UTF-16. False (ERROR_NO_UNICODE_TRANSLATION) when it is no
// valid UTF-8.
bool toUtf16(const char* name, std::wstring& wide, FileError& error);

// Where the UTF-8 form fits into size bytes with its terminator.
bool narrow(const wchar_t* wide, char* text, size_t size);

// Removes the temporary that a run is writing, if there is one, and keeps
// the run from making or renaming one after it: for the Ctrl-C handler,
// which ends the process next. It may run before the C runtime has started.
void removeTemporaryForGood();

}  // namespace windows_platform
