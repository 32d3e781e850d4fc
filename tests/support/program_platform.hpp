#pragma once

#include <gtest/gtest.h>

// Whether the program under test is a Windows build, started under Wine
// (GLYPHARO_WINDOWS_PROGRAM, set by tests/program_tests_elsewhere.cmake).
inline bool windowsProgram()
{
#ifdef GLYPHARO_WINDOWS_PROGRAM
    return true;
#else
    return false;
#endif
}

// Skips a test of what only the POSIX form has, with the reason.
#define SKIP_FOR_WINDOWS_PROGRAM(reason)                                                           \
    do {                                                                                           \
        if (windowsProgram())                                                                      \
            GTEST_SKIP() << "Windows build: " << (reason);                                         \
    } while (0)
